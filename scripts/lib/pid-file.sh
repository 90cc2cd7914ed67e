# shellcheck shell=bash
# Sourced by cluster-up, cluster-down and the start scripts cluster-up writes.
#
# The cluster's processes are nobody's children by the time they are stopped, so they
# are found through pid files; and pids are reused (pid_max may be 32768), so a pid
# file of a process that is gone may name someone else's process by now. Each pid file
# NAME.pid therefore has a sibling NAME.start with the process's start time (field 22
# of /proc/PID/stat, clock ticks since boot), and a process is signalled only while
# that pair still names it.

# Prints the start time of the live (not zombie) process $1; fails when there is none.
proc_start() {
  local stat fields
  [[ "$1" =~ ^[1-9][0-9]*$ ]] || return 1
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  # The command name (field 2) may hold spaces and ')': count from after its last ')'.
  read -ra fields <<<"${stat##*) }"
  [ "${fields[0]:-Z}" != Z ] && [[ "${fields[19]:-}" =~ ^[0-9]+$ ]] || return 1
  echo "${fields[19]}"
}

# Records process $2 in pid file $1 with its start time. A process already gone is
# recorded without one, so nothing is ever signalled by that record.
record_pid() {
  local start
  start=$(proc_start "$2") || start=""
  echo "$start" >"${1%.pid}.start"
  echo "$2" >"$1"
}

# Prints the pid in pid file $1 while that process is alive and still the one recorded;
# fails otherwise (no record, the process gone, or its pid taken by another process).
recorded_pid() {
  local pid start
  pid=$(cat "$1" 2>/dev/null) && start=$(cat "${1%.pid}.start" 2>/dev/null) || return 1
  [ -n "$start" ] && [ "$(proc_start "$pid")" = "$start" ] || return 1
  echo "$pid"
}

# Sends signal $2 (TERM, KILL, ...) to the process of pid file $1 if it is still the
# recorded one; fails when it is not (nothing is sent).
signal_recorded() {
  local pid
  pid=$(recorded_pid "$1") || return 1
  kill -"$2" "$pid" 2>/dev/null
}
