#!/usr/bin/env bash
# Durable writes a second, side by side in one run on this machine: quillmere-server's
# finish_tournament (each one a new best, committed to PostgreSQL with fsync before the
# answer) at 50 connections on 1M players, between two runs of Redis with
# `appendfsync always` answering ZADD to a sorted set of 1M members at 50 connections.
#
#   bench/server/durable-vs-redis.sh [BUILD_DIR]
# Settings through the environment: PLAYERS=1000000 CONCURRENCY=50 SECONDS_EACH=10
# EXTRA_SETTINGS (more server settings, as for run-load.sh). Needs redis-server and
# redis-benchmark (scripts/install-deps); PostgreSQL comes from scripts/test-env.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
PLAYERS=${PLAYERS:-1000000}
CONCURRENCY=${CONCURRENCY:-50}
SECONDS_EACH=${SECONDS_EACH:-10}
REDIS_PORT=${REDIS_PORT:-18479}

if [ -z "${QM_TEST_PG_URL:-}" ]; then
  exec "$root/scripts/test-env" "$0" "$build"
fi
for exe in redis-server redis-benchmark redis-cli; do
  command -v "$exe" >/dev/null || { echo "durable-vs-redis: $exe is missing (scripts/install-deps)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/qm-durable.XXXXXX)
redis_pid=""
trap '[ -n "$redis_pid" ] && kill "$redis_pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT

redis_run() {  # prints ZADD requests a second
  redis-server --port "$REDIS_PORT" --bind 127.0.0.1 --dir "$work" --appendonly yes --appendfsync always \
    --save "" --daemonize no --logfile "$work/redis.log" &
  redis_pid=$!
  for _ in $(seq 100); do redis-cli -p "$REDIS_PORT" ping >/dev/null 2>&1 && break; sleep 0.05; done
  # The same number of writes the server does in its run, at most.
  local n=$(( 25000 * SECONDS_EACH ))
  redis-benchmark -p "$REDIS_PORT" -c "$CONCURRENCY" -n "$n" -r "$PLAYERS" -t zadd --csv 2>/dev/null |
    awk -F'"' '/ZADD/ {print $4}'
  kill "$redis_pid"; wait "$redis_pid" 2>/dev/null || true; redis_pid=""
  rm -f "$work"/*.aof "$work"/appendonlydir/* 2>/dev/null || true
}

echo "== Redis (appendfsync always), $CONCURRENCY connections" >&2
before=$(redis_run)
echo "== quillmere-server on PostgreSQL, $PLAYERS players, finish_tournament at $CONCURRENCY connections" >&2
server_out=$(BACKENDS=postgresql PLAYERS=$PLAYERS SCENARIOS=finish CONCURRENCY=$CONCURRENCY \
  SECONDS_EACH=$SECONDS_EACH "$root/bench/server/run-load.sh" "$build")
echo "$server_out" >&2
server=$(echo "$server_out" | awk -F'|' '$3 ~ /finish/ && $4 ~ /finish_tournament/ {gsub(/ /, "", $7); print $7}' | tail -n 1)
echo "== Redis again" >&2
after=$(redis_run)

echo
echo "| store | durable writes/s |"
echo "|---|---|"
printf '| Redis appendfsync always, ZADD, %s connections (before) | %.0f |\n' "$CONCURRENCY" "$before"
printf '| quillmere-server finish_tournament on PostgreSQL, %s players | %s |\n' "$PLAYERS" "$server"
printf '| Redis appendfsync always, ZADD, %s connections (after) | %.0f |\n' "$CONCURRENCY" "$after"
awk -v s="$server" -v a="$before" -v b="$after" 'BEGIN { printf "\nratio server / Redis (mean of the two): %.2fx\n", s / ((a + b) / 2) }'
