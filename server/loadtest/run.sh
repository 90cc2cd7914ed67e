#!/usr/bin/env bash
# Load figures for quillmere-server with wrk: seeds N players with a result in
# tournament 1 straight into the database, restarts the server (the log shows the rank
# rebuild time), then runs finish_tournament (every request a new best, so a durable
# write) and get_leaderboard. Prints wrk's rate and latency and the server's write counters.
#
#   server/loadtest/run.sh BUILD/server/quillmere-server DBURL N
#   e.g. scripts/test-env bash -c 'server/loadtest/run.sh build/server/quillmere-server "$QM_TEST_PG_URL" 1000000'
#        server/loadtest/run.sh build/server/quillmere-server sqlite:/tmp/load.db 100000   (file must not exist)
set -u
BIN=$(realpath "$1"); DB=$2; N=$3; PORT=${PORT:-18300}; CONNS=${CONNS:-64}; SECONDS_PER_RUN=${SECONDS_PER_RUN:-5}
export QM_LOADTEST_DIR=$(cd "$(dirname "$0")" && pwd)
cd "$QM_LOADTEST_DIR"
wait_up() { for _ in $(seq 600); do curl -s -o /dev/null http://127.0.0.1:$PORT/healthz && return 0; sleep 0.1; done; return 1; }
log=$(mktemp)
"$BIN" --db "$DB" --listen 127.0.0.1:$PORT --settings settings.json >"$log" 2>&1 & P=$!
wait_up; kill -TERM $P; wait $P
if [[ "$DB" == postgres* ]]; then
  psql "$DB" -q -v n=$N -f seed.sql
else
  sed "s/generate_series(1, :n) AS i/(WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM s WHERE i < $N) SELECT i FROM s)/" seed.sql |
    sqlite3 "${DB#sqlite:}"
fi
"$BIN" --db "$DB" --listen 127.0.0.1:$PORT --settings settings.json >"$log" 2>&1 & P=$!
wait_up; grep -E "rebuilt" "$log"
export QM_N=$N QM_T=1 QM_M=60000
for script in finish board; do
  echo "== $script"
  wrk -t8 -c$CONNS -d${SECONDS_PER_RUN}s -s $script.lua --latency http://127.0.0.1:$PORT | grep -E "Requests/sec|Latency  |50%|90%|99%|Non-2xx|Socket"
done
metrics=$(curl -s http://127.0.0.1:$PORT/metrics)
grep -E "^quillmere_(write|requests_total)" <<<"$metrics"
# Server-side latency quantiles from the histogram (upper bucket bound).
for endpoint in finish_tournament get_leaderboard; do
  grep "quillmere_request_duration_seconds_bucket{endpoint=\"$endpoint\"" <<<"$metrics" |
    sed -E 's/.*le="([^"]+)"} ([0-9]+)/\1 \2/' |
    awk -v e=$endpoint '{le[NR]=$1; c[NR]=$2} END {n=c[NR]; if (n==0) exit;
      split("0.5 0.99", q, " "); for (k in q) for (i=1;i<=NR;i++) if (c[i] >= q[k]*n) {printf "%s server p%d <= %ss\n", e, q[k]*100, le[i]; break}}'
done
kill -TERM $P; wait $P
rm -f "$log"
