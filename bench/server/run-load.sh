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

    echo "== $name: start-up with $players ranked players" >&2
    start_ns=$(date +%s%N)
    start_server "$db" "$work/$name.log"
    "$load" wait-ready --url "$url" --timeout 600 >/dev/null || { cat "$work/$name.log" >&2; exit 1; }
    ready_ms=$(( ($(date +%s%N) - start_ns) / 1000000 ))
    rebuild_ms=$(grep -o 'rank index rebuilt in [0-9]* ms' "$work/$name.log" | grep -o '[0-9]\+' | tail -n 1 || true)
    printf '| %s | %s | %.1f | %s | %s |\n' "$backend" "$players" "$seed_s" "$ready_ms" "${rebuild_ms:-?}" >>"$startup"

    echo "== $name: driving $SCENARIOS at $CONCURRENCY connections, $SECONDS_EACH s each" >&2
    "$load" run --url "$url" --players "$players" --tournament "$tournament" --scenarios "$SCENARIOS" \
      --concurrency "$CONCURRENCY" --seconds "$SECONDS_EACH" --label "$name" $header | tee -a "$table" >&2 || true
    header=""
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
echo
echo "Requests (closed loop, one kept-alive connection per client; finish = durable write):"
cat "$table"
echo
echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load average $(cut -d' ' -f1-3 /proc/loadavg)"
