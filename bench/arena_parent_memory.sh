#!/usr/bin/env bash
# Runs quarlow-arena with the given arguments on cores 0 and 1 and prints its wall time and the
# peak resident memory of the arena's own process, not of its game processes: VmHWM of
# /proc/PID/status, read every 50 ms while it runs (the figure only grows, so the last reading
# is the peak up to 50 ms before the end). /usr/bin/time and RUSAGE_CHILDREN would report the
# largest of the parent and every game process instead.
# Usage: bench/arena_parent_memory.sh [-b BUILD_DIR] [-c CPUS] ARENA_ARGUMENTS...
set -euo pipefail

build=build
cpus=0,1
while [[ $# -ge 2 && ($1 == -b || $1 == -c) ]]; do
    [[ $1 == -b ]] && build=$2 || cpus=$2
    shift 2
done

arena=$build/arena/quarlow-arena
[[ -x $arena ]] || { echo "no $arena: build first" >&2; exit 1; }

start=$(date +%s.%N)
taskset -c "$cpus" "$arena" "$@" >/dev/null &
pid=$!
peak=0
# Until it has ended: a process that has exited keeps its status file, without VmHWM, until
# it is waited for.
while hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" 2>/dev/null) && [[ -n $hwm ]]; do
    peak=$hwm
    sleep 0.05
done
status=0
wait "$pid" || status=$?
end=$(date +%s.%N)
printf 'wall %.2f s, exit status %d, parent peak resident memory %d kB (%.1f MB)\n' \
    "$(echo "$end - $start" | bc)" "$status" "$peak" "$(echo "$peak / 1024" | bc -l)"
