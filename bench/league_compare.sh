#!/usr/bin/env bash
# Times a league of built-ins against the arena on the same cores: RUNS times each, in turn,
# `quarlow-league run` of one candidate (SmartBot's play against the five built-ins, blocks of
# 5 games, the cap BLOCKS) in a fresh league, and `quarlow-arena` playing as many games of the
# same line-up (4,1,2,3,5). Prints each run's games per second, the medians and the league's
# share of the arena's rate. The database is written where TMPDIR says (the disk it is on sets
# the cost of each block's commit).
# Usage: bench/league_compare.sh [-r RUNS] [-c CPUS] [-b BLOCKS] BUILD
set -euo pipefail

runs=5
cpus=0,1
blocks=1000
while [[ $# -ge 2 && ($1 == -r || $1 == -c || $1 == -b) ]]; do
    case $1 in -r) runs=$2 ;; -c) cpus=$2 ;; -b) blocks=$2 ;; esac
    shift 2
done
[[ $# -eq 1 ]] || { echo "usage: $0 [-r RUNS] [-c CPUS] [-b BLOCKS] BUILD" >&2; exit 2; }
league=$1/league/quarlow-league
arena=$1/arena/quarlow-arena
for program in "$league" "$arena"; do [[ -x $program ]] || { echo "no $program: build first" >&2; exit 1; }; done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seconds() { local start=$EPOCHREALTIME; "$@" > /dev/null; awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { print b - a }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print a / b }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

league_rates=()
arena_rates=()
for ((run = 1; run <= runs; ++run)); do
    db=$work/league$run.db
    "$league" init --db "$db" --seed 11 --max-blocks "$blocks" > /dev/null
    "$league" add C --db "$db" --strategy SmartBot > /dev/null
    t=$(seconds taskset -c "$cpus" "$league" run --db "$db" --jobs 2)
    # The games it played: an evaluation may settle before its cap.
    games=$(( $(python3 -c "import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute('SELECT count(*) FROM games').fetchone()[0])" "$db") ))
    league_rates+=("$(ratio "$games" "$t")")
    t=$(seconds taskset -c "$cpus" "$arena" --games "$games" --jobs 2 --seed 11 --robots 4,1,2,3,5)
    arena_rates+=("$(ratio "$games" "$t")")
    printf 'run %d: %d games, league %.0f games/s, arena %.0f games/s\n' "$run" "$games" \
        "${league_rates[-1]}" "${arena_rates[-1]}"
done
l=$(printf '%s\n' "${league_rates[@]}" | median)
a=$(printf '%s\n' "${arena_rates[@]}" | median)
printf 'median: league %.0f games/s, arena %.0f games/s, the league at %.0f%% of the arena\n' "$l" "$a" \
    "$(ratio "$((100))" 1 | awk -v l="$l" -v a="$a" '{ print 100 * l / a }')"
