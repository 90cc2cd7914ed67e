#!/usr/bin/env bash
# Load figures for quillmere-server on SQLite and on a throw-away PostgreSQL.
#
#   bench/server/run-load.sh [--cluster N[,N...]] [BUILD_DIR]   (default BUILD_DIR: build)
#
# --cluster 1,2,4 also measures clusters from scripts/cluster-up (N servers on one
# PostgreSQL with the ranks in Redis, behind HAProxy), seeded the same way, in the same
# table (bench/server/cluster-rows.sh); then BACKENDS defaults to "postgresql".
#
# For every backend and player count: start the server on an empty database (the
# migrations run and the first tournament is scheduled), stop it, seed the players
# straight into the tables, start it again and time the start-up (rank rebuild), then
# drive get_leaderboard, finish_tournament and a mix of both and print one table.
# Settings through the environment:
#   BACKENDS="sqlite postgresql"  PLAYERS="100000 1000000"  CONCURRENCY="32,64"
#   SCENARIOS="leaderboard,finish,mixed"  SECONDS_EACH=10  PORT=18190
#   EXTRA_SETTINGS='"httpThreads": 160'  (more settings members for the server; more
#   connections than httpThreads queue behind the busy ones)
# PostgreSQL comes from QM_TEST_PG_URL; when it is unset the script reruns itself
# under scripts/test-env, which starts a temporary cluster (fsync on).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
CLUSTERS=""
if [ "${1:-}" = "--cluster" ]; then
  CLUSTERS=${2:?"--cluster needs N or a comma list"}
  shift 2
  BACKENDS=${BACKENDS:-"postgresql"}
fi
build=$(cd "${1:-$root/build}" && pwd)
BACKENDS=${BACKENDS:-"sqlite postgresql"}
PLAYERS=${PLAYERS:-"100000 1000000"}
CONCURRENCY=${CONCURRENCY:-"32,64"}
SCENARIOS=${SCENARIOS:-"leaderboard,finish,mixed"}
SECONDS_EACH=${SECONDS_EACH:-10}
PORT=${PORT:-18190}

if [[ " $BACKENDS " == *" postgresql "* && -z "${QM_TEST_PG_URL:-}" && -z "${QM_LOAD_IN_TEST_ENV:-}" ]]; then
  export QM_LOAD_IN_TEST_ENV=1
  exec "$root/scripts/test-env" "$0" ${CLUSTERS:+--cluster "$CLUSTERS"} "$build"
fi

server="$build/server/quillmere-server"
load="$build/bench/server/server_load"
for exe in "$server" "$load"; do
  [ -x "$exe" ] || { echo "run-load: $exe is missing; build the targets quillmere-server and server_load" >&2; exit 1; }
done

work=$(mktemp -d /tmp/qm-load.XXXXXX)
server_pid=""
stop_server() {
  if [ -n "$server_pid" ]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=""
  fi
}
trap 'stop_server; rm -rf "$work"' EXIT

# The generator comes from one address: lift the per-address rate limit and connection
# cap. The access
# log stays on, as in production.
cat >"$work/settings.json" <<JSON
{"rateLimitPerSecond": 1e9, "rateLimitBurst": 1e9, "maxConnectionsPerAddress": 0${EXTRA_SETTINGS:+, $EXTRA_SETTINGS}}
JSON

url="http://127.0.0.1:$PORT"
start_server() {  # $1 = db, $2 = log file
  "$server" --settings "$work/settings.json" --listen "127.0.0.1:$PORT" --db "$1" --log-level info \
    >"$2" 2>&1 &
  server_pid=$!
}

table="$work/table.md"
startup="$work/startup.md"
cpu="$work/cpu.md"
echo "| setup | scenario, connections | servers | postgres | redis | replicas | haproxy | generator |" >"$cpu"
echo "|---|---|---|---|---|---|---|---|" >>"$cpu"

# Runs the generator (the arguments after the label) and, inside each scenario's measured
# window, takes the CPU of each part (bench/server/cpu-share.sh, percent of one core);
# appends the requests to the table and one row per scenario to the CPU table.
#   drive LABEL "servers=PIDS postgres=+PID [redis=PID replicas=PIDS haproxy=PID]" RUN-ARGS...
drive() {
  local label=$1 groups=$2 gen
  shift 2
  "$load" run "$@" --label "$label" $header >"$work/run.out" &
  gen=$!
  (
    for conn in ${CONCURRENCY//,/ }; do
    for scenario in ${SCENARIOS//,/ }; do
      # Windows follow each other: 1 s warm-up, then SECONDS_EACH measured; keep 0.5 s
      # off each end so that setting up and joining the clients is not counted.
      sleep 1.5
      row=$("$root/bench/server/cpu-share.sh" "$(echo "$SECONDS_EACH - 1" | bc)" $groups generator="$gen" 2>/dev/null) || row=""
      sleep 0.5
      printf '| %s | %s %s |' "$label" "$scenario" "$conn"
      for part in servers postgres redis replicas haproxy generator; do
        printf ' %s |' "$(echo "$row" | awk -v p="$part" '$2 == p {print $4 "%"}' | head -n 1 | grep . || echo -)"
      done
      echo
    done
    done
  ) >>"$cpu" &
  local sampler=$!
  wait "$gen" || true
  wait "$sampler" || true
  tee -a "$table" <"$work/run.out" >&2
  header=""
}

# The postmaster's pid from the port it listens on (its backends are its children).
postmaster_of() {  # $1 = postgresql URL
  local port
  port=$(echo "$1" | sed -E 's|.*@[^:/]+:([0-9]+)/.*|\1|')
  ss -Htlnp "sport = :$port" 2>/dev/null | grep -o 'pid=[0-9]*' | head -n 1 | cut -d= -f2
}
header="--header"
commits="$work/commits.md"
echo "| setup | players | seed s | start-up ms (until /healthz) | rebuild ms (server log) |" >"$startup"
echo "|---|---|---|---|---|" >>"$startup"
echo "| setup | players | group commits | writes | writes per commit |" >"$commits"
echo "|---|---|---|---|---|" >>"$commits"

for backend in $BACKENDS; do
  for players in $PLAYERS; do
    name="$backend-$players"
    if [ "$backend" = sqlite ]; then
      db="sqlite:$work/$name.db"
    else
      pg_db="qm_load_$players"
      psql "$QM_TEST_PG_URL" -qc "DROP DATABASE IF EXISTS $pg_db" -c "CREATE DATABASE $pg_db" >/dev/null
      db="${QM_TEST_PG_URL%/*}/$pg_db"
    fi
    echo "== $name: schema and first tournament" >&2
    start_server "$db" "$work/$name-init.log"
    "$load" wait-ready --url "$url" --timeout 60 >/dev/null || { cat "$work/$name-init.log" >&2; exit 1; }
    stop_server

    echo "== $name: seeding $players players" >&2
    seed_start=$(date +%s.%N)
    "$load" seed --db "$db" --players "$players" >&2
    seed_s=$(echo "$(date +%s.%N) - $seed_start" | bc)
    tournament=$("$load" tournament --db "$db")
    # The seeding's WAL starts a checkpoint that would write the fresh tables out during the
    # measured window; run it now so the figures are of the server, not of the loading.
    [ "$backend" = postgresql ] && psql "$db" -qc CHECKPOINT >/dev/null

    echo "== $name: start-up with $players ranked players" >&2
    start_ns=$(date +%s%N)
    start_server "$db" "$work/$name.log"
    "$load" wait-ready --url "$url" --timeout 600 >/dev/null || { cat "$work/$name.log" >&2; exit 1; }
    ready_ms=$(( ($(date +%s%N) - start_ns) / 1000000 ))
    rebuild_ms=$(grep -o 'rank index rebuilt in [0-9]* ms' "$work/$name.log" | grep -o '[0-9]\+' | tail -n 1 || true)
    printf '| %s | %s | %.1f | %s | %s |\n' "$backend" "$players" "$seed_s" "$ready_ms" "${rebuild_ms:-?}" >>"$startup"

    echo "== $name: driving $SCENARIOS at $CONCURRENCY connections, $SECONDS_EACH s each" >&2
    groups="servers=$server_pid"
    [ "$backend" = postgresql ] && groups+=" postgres=+$(postmaster_of "$db")"
    drive "$name" "$groups" --url "$url" --players "$players" --tournament "$tournament" --scenarios "$SCENARIOS" \
      --concurrency "$CONCURRENCY" --seconds "$SECONDS_EACH"
    # The server's own counters tell how well group commit batched the durable writes.
    if metrics=$(curl -fsS "$url/metrics" 2>/dev/null); then
      c=$(echo "$metrics" | awk '$1 == "quillmere_write_commits" {print $2}')
      j=$(echo "$metrics" | awk '$1 == "quillmere_write_jobs" {print $2}')
      if [ -n "$c" ] && [ -n "$j" ]; then
        printf '| %s | %s | %.0f | %.0f | %s |\n' "$backend" "$players" "$c" "$j" \
          "$(awk -v c="$c" -v j="$j" 'BEGIN { if (c > 0) printf "%.1f", j / c; else print "-" }')" >>"$commits"
      fi
    fi
    stop_server
  done
done

[ -n "$CLUSTERS" ] && . "$root/bench/server/cluster-rows.sh"

echo
echo "Start-up (index rebuild) and seeding:"
cat "$startup"
echo
echo "Group commit over all the scenarios of a setup:"
cat "$commits"
if [ -s "$work/replica-reads.md" ]; then
  echo
  echo "Where the servers' rank and page reads went (their /metrics after all the scenarios):"
  cat "$work/replica-reads.md"
fi
echo
echo "Requests (closed loop, one kept-alive connection per client; finish = durable write):"
cat "$table"
echo
echo "CPU while each scenario ran (percent of one core):"
cat "$cpu"
echo
echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load average $(cut -d' ' -f1-3 /proc/loadavg)"
