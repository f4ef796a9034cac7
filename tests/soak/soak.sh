#!/usr/bin/env bash
# Soak: plays many whole games of the quarlow program, its answers piped in, and checks each
# one: it ends within its time bound, exits 0, writes nothing on standard error, sets up the
# robots it was asked for, and leaves a log that logcheck finds consistent (which includes
# "Conservation check: OK"). The games cover every robot count from 5 to 10 with all five types
# together, each type alone and random mixes from a fixed seed, with the answers one per line,
# all on one line or with CRLF line endings. Games run in parallel: they mostly sleep.
#
# Usage: soak.sh QUARLOW LOGCHECK [MIXES_PER_COUNT]   (default 28 mixes: 204 games)
# Environment: QUARLOW_SOAK_JOBS games at a time (default 16), QUARLOW_SOAK_BOUND seconds a
# game may take (default 120), QUARLOW_SOAK_FAILURES where failed games are kept (default
# ./soak-failures).
set -euo pipefail

readonly TYPE_NAMES=(none SortBot DigDeepBot RandomBot SmartBot LookaheadBot)

fail_game() {
    local id=$1 reason=$2
    echo "soak: game $id: $reason" >&2
    mkdir -p "$failures"
    cp "$work/$id".* "$failures/" 2>/dev/null || true
    echo "soak: game $id: input, output and standard error kept in $failures/$id.*" >&2
    exit 1
}

# Writes the answers in one of the formats the dialogue must accept.
write_input() {
    local format=$1
    shift
    case $format in
    lines) printf '%s\n' "$@" ;;
    packed) echo "$*" ;;
    crlf) printf '%s\r\n' "$@" ;;
    esac
}

# The robots of the world view, one name a line, must be the types asked for, in order.
check_roster() {
    local id=$1 out=$2
    shift 3 # the answers: count, then types
    local expected=""
    for type in "$@"; do expected+="${TYPE_NAMES[$type]}"$'\n'; done
    local actual
    actual=$(sed -n 's/^ \([A-Za-z]*\) @ ([0-9],[0-9]) score=0 hp=100$/\1/p' "$out")
    if [[ "$actual"$'\n' != "$expected" ]]; then
        fail_game "$id" "the world view shows robots {$(echo $actual)}, not the ones asked for"
    fi
}

# One game: ID FORMAT COUNT TYPE...
play_one() {
    local id=$1 format=$2
    shift 2
    local in="$work/$id.in" out="$work/$id.out" err="$work/$id.err"
    write_input "$format" "$@" >"$in"
    local status=0
    timeout -k 5 "$bound" "$quarlow" <"$in" >"$out" 2>"$err" || status=$?
    if ((status == 124 || status == 137)); then
        fail_game "$id" "did not end within ${bound}s"
    elif ((status != 0)); then
        fail_game "$id" "exit status $status: $(head -c 2000 "$err")"
    elif [[ -s "$err" ]]; then
        fail_game "$id" "wrote on standard error: $(head -c 2000 "$err")"
    fi
    check_roster "$id" "$out" "$@"
    if ! "$logcheck" "$id (robots $*)" "$out" 2>"$work/$id.check"; then
        fail_game "$id" "$(cat "$work/$id.check")"
    fi
    touch "$work/$id.ok"
}

# The game list, one game a line: ID FORMAT COUNT TYPE... From a fixed seed, so every run
# plays the same set of set-ups (the games themselves differ: the program seeds itself).
game_list() {
    local mixes=$1 formats=(lines packed crlf) game=0
    RANDOM=5151
    for count in 5 6 7 8 9 10; do
        local types=(1 2 3 4 5)
        while ((${#types[@]} < count)); do types+=($((RANDOM % 5 + 1))); done
        echo "all-$count ${formats[game++ % 3]} $count ${types[*]}"
        for type in 1 2 3 4 5; do
            types=()
            while ((${#types[@]} < count)); do types+=("$type"); done
            echo "only$type-$count ${formats[game++ % 3]} $count ${types[*]}"
        done
        for ((mix = 1; mix <= mixes; ++mix)); do
            types=()
            while ((${#types[@]} < count)); do types+=($((RANDOM % 5 + 1))); done
            echo "mix$mix-$count ${formats[game++ % 3]} $count ${types[*]}"
        done
    done
}

if [[ "${1:-}" == --one ]]; then
    shift
    quarlow=$1 logcheck=$2 work=$3 bound=$4 failures=$5
    shift 5
    play_one "$@"
    exit 0
fi

if (($# < 2 || $# > 3)); then
    echo "usage: soak.sh QUARLOW LOGCHECK [MIXES_PER_COUNT]" >&2
    exit 2
fi
quarlow=$1 logcheck=$2 mixes=${3:-28}
jobs=${QUARLOW_SOAK_JOBS:-16}
bound=${QUARLOW_SOAK_BOUND:-120}
failures=${QUARLOW_SOAK_FAILURES:-$PWD/soak-failures}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

game_list "$mixes" >"$work/games"
total=$(wc -l <"$work/games")
started=$SECONDS
xargs -P "$jobs" -L 1 bash "$0" --one "$quarlow" "$logcheck" "$work" "$bound" "$failures" \
    <"$work/games" || true
passed=$(find "$work" -name '*.ok' | wc -l)
echo "soak: $total games in $((SECONDS - started))s, $jobs at a time"
echo "$passed passed, $((total - passed)) failed"
((passed == total))
