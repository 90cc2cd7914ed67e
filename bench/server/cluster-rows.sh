# Sourced by run-load.sh with --cluster LIST: for each N in LIST and each player count,
# a fresh cluster from scripts/cluster-up (N servers, ranks in Redis, each server reading
# from a replica of its own unless CLUSTER_REPLICAS=0, HAProxy in front),
# seeded while its first server is stopped, driven through the balancer with the same
# scenarios, appended to the same tables; then the Redis rank lookup against the
# in-memory index (rank_compare) on the last cluster's Redis.
# Not under $work: PostgreSQL runs as its own user and must reach its folder.
cluster_dir=$(mktemp -u /tmp/qm-load-cluster.XXXXXX)
cluster_up=""
stop_cluster() {
  if [ -n "$cluster_up" ]; then
    QM_CLUSTER_DIR="$cluster_dir" "$root/scripts/cluster-down" >/dev/null 2>&1 || true
    cluster_up=""
  fi
}
trap 'stop_cluster; stop_server; rm -rf "$work"' EXIT
compare="$work/rank-compare.md"

for n in ${CLUSTERS//,/ }; do
  for players in $PLAYERS; do
    name="redis-x$n-$players"
    echo "== $name: cluster of $n servers, seeding $players players" >&2
    seed_start=$(date +%s.%N)
    start_ns=$(date +%s%N)
    url=$(QM_CLUSTER_DIR="$cluster_dir" QM_SERVER_BINARY="$server" \
      CLUSTER_SETTINGS="\"rateLimitPerSecond\": 1e9, \"rateLimitBurst\": 1e9${EXTRA_SETTINGS:+, $EXTRA_SETTINGS}" \
      CLUSTER_PREPARE="'$load' seed --db \"\$QM_CLUSTER_DB\" --players $players >&2" \
      "$root/scripts/cluster-up" "$n" | tail -n 1)
    cluster_up=1
    ready_ms=$(( ($(date +%s%N) - start_ns) / 1000000 ))
    db=$(grep '^QM_CLUSTER_DB=' "$cluster_dir/cluster.env" | cut -d= -f2-)
    ranks=$(grep '^QM_CLUSTER_RANKS=' "$cluster_dir/cluster.env" | cut -d= -f2-)
    tournament=$("$load" tournament --db "$db")
    # As for one server: the seeding's checkpoint runs before the measured window.
    psql "$db" -qc CHECKPOINT >/dev/null
    rebuild_ms=$(grep -ho 'ranked in [0-9]* ms' "$cluster_dir"/logs/server-*.log | grep -o '[0-9]\+ ms' | grep -o '[0-9]\+' | sort -n | tail -n 1 || true)
    printf '| %s | %s | (in cluster-up) | %s (cluster-up, seeding included) | %s (Redis rebuild) |\n' \
      "$name" "$players" "$ready_ms" "${rebuild_ms:-?}" >>"$startup"
    echo "== $name: driving $SCENARIOS at $CONCURRENCY connections through HAProxy, $SECONDS_EACH s each" >&2
    groups="servers=$(cat "$cluster_dir"/pids/server-*.pid | paste -sd,) redis=$(cat "$cluster_dir/pids/redis.pid")"
    groups+=" haproxy=$(cat "$cluster_dir/pids/haproxy.pid") postgres=+$(head -n 1 "$cluster_dir/pg/data/postmaster.pid")"
    if ls "$cluster_dir"/pids/replica-*.pid >/dev/null 2>&1; then
      groups+=" replicas=$(cat "$cluster_dir"/pids/replica-*.pid | paste -sd,)"
    fi
    drive "$name" "$groups" --url "$url" --players "$players" --tournament "$tournament" --scenarios "$SCENARIOS" \
      --concurrency "$CONCURRENCY" --seconds "$SECONDS_EACH"
    # Each server's counters: reads sent to its replica, to the primary, and writes whose
    # WAIT for the replicas ended short.
    sums=$(for f in "$cluster_dir"/server-*.port; do curl -fsS "http://127.0.0.1:$(cat "$f")/metrics" 2>/dev/null; done |
      awk '$1 == "quillmere_redis_replica_reads" {r += $2} $1 == "quillmere_redis_primary_reads" {p += $2}
           $1 == "quillmere_redis_short_waits" {w += $2} END {printf "%.0f %.0f %.0f", r, p, w}')
    [ -s "$work/replica-reads.md" ] || printf '| setup | reads on replicas | reads on the primary | short WAITs |\n|---|---|---|---|\n' >"$work/replica-reads.md"
    read -r rr pr sw <<<"$sums"
    printf '| %s | %s | %s | %s |\n' "$name" "$rr" "$pr" "$sw" >>"$work/replica-reads.md"
    if [ -x "$build/bench/server/rank_compare" ] && [ ! -s "$compare" ]; then
      "$build/bench/server/rank_compare" --redis "$ranks" --players "$players" | tee "$compare" >&2 || true
    fi
    stop_cluster
  done
done

if [ -s "$compare" ]; then
  echo
  echo "One rank lookup, in-memory index against Redis (rank_compare):"
  cat "$compare"
fi
