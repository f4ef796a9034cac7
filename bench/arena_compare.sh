#!/usr/bin/env bash
# Runs two builds' quarlow-arena with the same arguments in turn, RUNS times each (A, B, A, B,
# ...), pinned to the same cores, and prints each run's wall time, each build's median wall time
# and games per second, and the ratio of the medians. It also checks that both builds played
# the same games: a seeded run names its games, so the CSV of every robot of every game (less
# its thread time) and the ranking's rows (rank, strategy and games) must be equal. The rest of
# the report may differ between builds (a new section, other wording, other timings).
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

# One run: its wall time in seconds; its report and CSV kept for the comparison.
run() {
    local start end
    start=$(date +%s.%N)
    taskset -c "$cpus" "$1" "${args[@]}" --csv "$work/$2.csv" >"$work/$2.txt"
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}

# What two builds that play the same games must agree on, from the run kept as $1: the
# CSV without its thread_ms column, and the rank, strategy and games of each ranked row (the
# lines after the table's header up to the blank line that ends it).
played() {
    cut -d, -f1-9,11- "$work/$1.csv" | sort  # with --jobs above 1 rows come as games end
    awk '/^rank  strategy  *games/ { table = 1; next }
         table && /^$/ { exit }
         table { print $1, $2, $3 }' "$work/$1.txt"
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
    if ! diff <(played a) <(played b) >/dev/null; then
        echo "the builds played different games (the CSV or the ranking's rows differ)" >&2
        exit 4
    fi
done
ma=$(median <"$work/a.times")
mb=$(median <"$work/b.times")
echo "A median $ma s, $(echo "$games / $ma" | bc) games/s"
echo "B median $mb s, $(echo "$games / $mb" | bc) games/s"
echo "B over A in games/s: $(echo "scale=2; $ma / $mb" | bc)"
