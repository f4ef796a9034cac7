#!/usr/bin/env bash
# Runs two builds' quarlow-arena with the same arguments in turn, RUNS times each (A, B, A, B,
# ...), pinned to the same cores, and prints each run's wall time, each build's median wall time
# and games per second, and the ratio of the medians. It also checks that both builds print the
# same report apart from what is timed (the first line and the time per call): a seeded run
# names its games.
# Usage: bench/arena_compare.sh [-r RUNS] [-c CPUS] BUILD_A BUILD_B ARENA_ARGUMENTS...
# The number of games is read from --games in the arguments (default 1000, as the arena's).
set -euo pipefail

runs=5
cpus=2,3
while [[ $# -ge 2 && ($1 == -r || $1 == -c) ]]; do
    [[ $1 == -r ]] && runs=$2 || cpus=$2
    shift 2
done
[[ $# -ge 2 ]] || { echo "usage: $0 [-r RUNS] [-c CPUS] BUILD_A BUILD_B ARGS..." >&2; exit 2; }
a=$1/arena/quarlow-arena
b=$2/arena/quarlow-arena
shift 2
for arena in "$a" "$b"; do [[ -x $arena ]] || { echo "no $arena: build first" >&2; exit 1; }; done

games=1000
args=("$@")
for ((i = 0; i < ${#args[@]} - 1; ++i)); do [[ ${args[i]} == --games ]] && games=${args[i + 1]}; done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One run: its wall time in seconds; its report kept for the comparison.
run() {
    local start end
    start=$(date +%s.%N)
    taskset -c "$cpus" "$1" "${args[@]}" >"$work/$2.txt"
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: >"$work/a.times"
: >"$work/b.times"
for ((r = 1; r <= runs; ++r)); do
    ta=$(run "$a" a)
    tb=$(run "$b" b)
    echo "run $r: A $ta s, B $tb s"
    echo "$ta" >>"$work/a.times"
    echo "$tb" >>"$work/b.times"
    if ! diff <(tail -n +2 "$work/a.txt" | grep -v ' ns ') \
        <(tail -n +2 "$work/b.txt" | grep -v ' ns ') >/dev/null; then
        echo "the reports differ beyond their times" >&2
        exit 4
    fi
done
ma=$(median <"$work/a.times")
mb=$(median <"$work/b.times")
echo "A median $ma s, $(echo "$games / $ma" | bc) games/s"
echo "B median $mb s, $(echo "$games / $mb" | bc) games/s"
echo "B over A in games/s: $(echo "scale=2; $ma / $mb" | bc)"
