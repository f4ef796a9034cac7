#!/usr/bin/env bash
# program_games.sh: plays many games of the real quarlow program, its answers piped to
# standard input and its log written to a file, for bench/order_probe --logs. Game k seats the
# robot types rotated left by k, as the arena seats its games, so every type sits on every
# seat equally often; its log is DIR/game-K.log with K written in six digits, so the files
# sort in game order. Games run JOBS at once, each a process of its own. The program is
# unchanged: random device, threads racing for the lock, 10 ms pause.
#
# Usage: bench/program_games.sh [-b BUILD_DIR] [-j JOBS] -n GAMES -o DIR [TYPE...]
#   BUILD_DIR  the build directory with quarlow (default: build)
#   JOBS       games played at once (default: 1)
#   GAMES      how many games to play
#   DIR        where the logs go; created if missing
#   TYPE...    the robot types, 5 to 10 numbers from 1 to 5 (default: 1 2 3 4 5)
# Exit status: 0 when every game ran and conserved its points, 1 otherwise.
set -euo pipefail
export LC_ALL=C

usage() { sed -n 's/^# \{0,1\}//; /^Usage:/,/^Exit/p' "$0" >&2; }

build=build
jobs=1
games=
dir=
while getopts "b:j:n:o:h" opt; do
    case $opt in
        b) build=$OPTARG ;;
        j) jobs=$OPTARG ;;
        n) games=$OPTARG ;;
        o) dir=$OPTARG ;;
        *) usage; exit 1 ;;
    esac
done
shift $((OPTIND - 1))
types=("$@")
((${#types[@]} > 0)) || types=(1 2 3 4 5)
if [[ -z $dir ]] || ! [[ $games =~ ^[1-9][0-9]*$ && $jobs =~ ^[1-9][0-9]*$ ]] ||
    ((${#types[@]} < 5 || ${#types[@]} > 10)) || ! [[ " ${types[*]} " =~ ^(\ [1-5])+\ $ ]]; then
    usage
    exit 1
fi
program=$build/quarlow
[[ -x $program ]] || { echo "program_games: $program is not built" >&2; exit 1; }
mkdir -p "$dir"

# play K: game K, its answers being the count and the types rotated left by K.
play() {
    local k=$1 n=${#types[@]} i answers
    answers=$n
    for ((i = 0; i < n; ++i)); do answers+=$'\n'${types[(i + k) % n]}; done
    printf '%s\n' "$answers" | "$program" >"$(printf '%s/game-%06d.log' "$dir" "$k")"
}
export -f play
export program dir
export TYPES_TEXT="${types[*]}"

# The child shell reads the types from TYPES_TEXT itself, since arrays cannot be exported.
# shellcheck disable=SC2016
if ! seq 0 $((games - 1)) |
    xargs -P "$jobs" -I{} bash -c 'read -ra types <<<"$TYPES_TEXT"; play {}'; then
    echo "program_games: a game failed or did not conserve its points" >&2
    exit 1
fi
