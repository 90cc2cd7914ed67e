#!/usr/bin/env bash
# CPU taken by named groups of processes over an interval, from /proc (user + system
# time of every thread), in percent of one core:
#
#   bench/server/cpu-share.sh SECONDS NAME=PID[,PID...] [NAME=+PID ...]
#
# "+PID" stands for PID and its direct children (PostgreSQL: the postmaster and its
# backends). Children that start during the interval are counted from their start;
# processes that end during it are not counted at all. Prints one Markdown row
# "| NAME | PERCENT |" per group, in the order given.
set -euo pipefail

seconds=${1:?"seconds"}
shift
ticks=$(getconf CLK_TCK)

expand() {  # $1 = list of PID and +PID, comma-separated: prints one pid per line
  local part
  for part in ${1//,/ }; do
    if [[ "$part" == +* ]]; then
      part=${part#+}
      echo "$part"
      cat "/proc/$part/task/$part/children" 2>/dev/null | tr ' ' '\n' | grep -v '^$' || true
    else
      echo "$part"
    fi
  done
}

cpu_of() {  # pids on stdin: prints "pid ticks" for each one still there
  local pid stat
  while read -r pid; do
    stat=$(cat "/proc/$pid/stat" 2>/dev/null) || continue
    # Fields after the command name (which may hold spaces): utime is field 14, stime 15.
    stat=${stat##*) }
    set -- $stat
    echo "$pid $(( ${12} + ${13} ))"
  done
}

declare -a names lists
for group in "$@"; do
  names+=("${group%%=*}")
  lists+=("${group#*=}")
done

before=$(mktemp)
after=$(mktemp)
trap 'rm -f "$before" "$after"' EXIT
for i in "${!names[@]}"; do expand "${lists[$i]}" | cpu_of | sed "s/^/$i /"; done >"$before"
start_ns=$(date +%s%N)
sleep "$seconds"
for i in "${!names[@]}"; do expand "${lists[$i]}" | cpu_of | sed "s/^/$i /"; done >"$after"
elapsed_ns=$(( $(date +%s%N) - start_ns ))

for i in "${!names[@]}"; do
  # A pid seen only at the end started during the interval: all its time counts.
  awk -v g="$i" -v hz="$ticks" -v ns="$elapsed_ns" -v name="${names[$i]}" '
    FNR == NR { if ($1 == g) was[$2] = $3; next }
    $1 == g { used += $3 - (($2 in was) ? was[$2] : 0) }
    END { printf "| %s | %.0f |\n", name, used / hz / (ns / 1e9) * 100 }' "$before" "$after"
done
