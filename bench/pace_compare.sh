#!/usr/bin/env bash
# pace_compare.sh: the paced quarlow game beside its floor.
#
# Plays RUNS games of the real program, its answers piped to standard input, and after each
# game runs quarlow_floor with the same threads, turns and pauses: what the game would cost if
# a turn cost nothing. For both programs it prints
#   - the thread ratio, thread time / (turns x 10 ms), median and worst over every thread of
#     every run; thread times come from the "--- Thread Timing ___" report;
#   - the CPU share, user + system time over wall time, median and worst over the runs;
#   - the peak resident memory, worst of a few separate runs (needs /usr/bin/time).
# Turns are counted from the game's log: every turn played logs exactly one of
# "NAME mined ...", "NAME is blocked and can't mine ..." and "[DEAD] NAME killed by  effect ...".
# The last one ends the thread inside its turn, before the pause, so the floor is told to skip
# that pause too. Robots of one type share a name, so the log cannot tell their turns apart:
# their threads are counted together as one group (summed times over summed turns), in both
# programs alike, and the floor's threads get the group's turns in proportion to the game
# threads' run times.
#
# Usage: bench/pace_compare.sh [-b BUILD_DIR] [-r RUNS] [-e ARG]... [TYPE...]
#   BUILD_DIR  the build directory with quarlow and bench/quarlow_floor (default: build)
#   RUNS       how many games to play (default: 7)
#   ARG        an argument for quarlow, in order (for example -e --record -e FILE to compare
#              the recorded game with the floor)
#   TYPE...    the robot types, 5 to 10 numbers from 1 to 5 (default: 1 2 3 4 5)
# Exit status: 0 when every target is met, 3 when one is missed, 1 on a usage error.
set -euo pipefail
export LC_ALL=C

usage() { sed -n 's/^# \{0,1\}//; /^Usage:/,/^Exit/p' "$0" >&2; }

build=build
runs=7
extra=()
while getopts "b:r:e:h" opt; do
    case $opt in
        b) build=$OPTARG ;;
        r) runs=$OPTARG ;;
        e) extra+=("$OPTARG") ;;
        *) usage; exit 1 ;;
    esac
done
shift $((OPTIND - 1))
types=("$@")
((${#types[@]} > 0)) || types=(1 2 3 4 5)
if ((${#types[@]} < 5 || ${#types[@]} > 10)) || ! [[ $runs =~ ^[1-9][0-9]*$ ]] ||
    ! [[ " ${types[*]} " =~ ^(\ [1-5])+\ $ ]]; then
    usage
    exit 1
fi

game=$build/quarlow
floor=$build/bench/quarlow_floor
for program in "$game" "$floor"; do
    [[ -x $program ]] || { echo "pace_compare: $program is not built" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%s\n' "${#types[@]}" "${types[@]}" >"$work/input"

# timed LOG PROGRAM [ARG...]: runs the program on the piped answers, its output into LOG, and
# prints "wall_seconds cpu_seconds". The subshell waits for nothing but the program, so its
# children's times are the program's own.
timed() {
    local log=$1
    shift
    (
        start=$EPOCHREALTIME
        status=0
        "$@" <"$work/input" >"$log" || status=$?
        stop=$EPOCHREALTIME
        if ((status != 0)); then
            echo "pace_compare: $1 exited with status $status" >&2
            exit 1
        fi
        times >"$work/times"
        awk -v start="$start" -v stop="$stop" '
            function seconds(t, parts) { split(t, parts, "m"); sub(/s$/, "", parts[2]);
                                         return parts[1] * 60 + parts[2] }
            NR == 2 { printf "%.6f %.6f\n", stop - start, seconds($1) + seconds($2) }
        ' "$work/times"
    )
}

# share WALL CPU: the CPU share in percent.
share() { awk -v w="$1" -v c="$2" 'BEGIN { printf "%.6f\n", 100 * c / w }'; }

# threadTimes LOG: "index milliseconds name" for every line of the timing report.
threadTimes() {
    sed -n 's/^Thread \([0-9][0-9]*\) \[\(.*\)\]: \(.*\)ms$/\1 \3 \2/p' "$1"
}

# gameThreads LOG: "index milliseconds group turns pauses" per thread. A group's counted turns
# are shared out over its threads in proportion to their run times (largest remainders get the
# odd turns), so the sums stay exact and the floor's threads run about as long as the game's;
# its deaths by effect go to its threads with the most turns.
gameThreads() {
    threadTimes "$1" | awk -v logfile="$1" '
        { idx[NR] = $1; ms[NR] = $2; group[NR] = $3; total[$3] += $2 }
        END {
            while ((getline line < logfile) > 0) {
                name = line
                if (sub(/ mined -?[0-9]+ points\.$/, "", name) ||
                    sub(/ is blocked and can.t mine this turn\.$/, "", name)) {
                    turns[name]++
                } else if (line ~ /^\[DEAD\] .* killed by  effect; score recorded\.$/) {
                    sub(/^\[DEAD\] /, "", name)
                    sub(/ killed by  effect; score recorded\.$/, "", name)
                    turns[name]++; kills[name]++
                }
            }
            for (i = 1; i <= NR; ++i) {
                g = group[i]
                quota[i] = total[g] > 0 ? turns[g] * ms[i] / total[g] : 0
                t[i] = int(quota[i]); left[g] += t[i]
            }
            for (g in left) for (odd = turns[g] - left[g]; odd > 0; --odd) bump(g, quota, t)
            for (i = 1; i <= NR; ++i) p[i] = t[i]
            for (g in kills) for (k = kills[g]; k > 0; --k) kill(g, t, p)
            for (i = 1; i <= NR; ++i) print idx[i], ms[i], group[i], t[i], p[i]
        }
        # One more turn for the thread of group g with the largest remainder of its quota.
        function bump(g, quota, t,    i, best) {
            for (i = 1; i <= NR; ++i)
                if (group[i] == g && (!best || quota[i] - t[i] > quota[best] - t[best])) best = i
            if (best) t[best]++
        }
        # One pause less for the thread of group g with the most turns that still pauses after all.
        function kill(g, t, p,    i, best) {
            for (i = 1; i <= NR; ++i)
                if (group[i] == g && p[i] == t[i] && t[i] > 0 && (!best || t[i] > t[best])) best = i
            if (best) p[best]--
        }'
}

# groupRatios: reads "index milliseconds group turns ...", prints one thread ratio per group
# that played at least one turn.
groupRatios() {
    awk '{ ms[$3] += $2; turns[$3] += $4 }
         END { for (g in ms) if (turns[g] > 0) printf "%.6f\n", ms[g] / (turns[g] * 10) }'
}

# stats FILE: "median worst" of the numbers in FILE.
stats() {
    sort -g "$1" | awk '{ v[NR] = $1 }
        END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
              printf "%.4f %.4f\n", m, v[NR] }'
}

: >"$work/game.ratios"
: >"$work/floor.ratios"
: >"$work/game.cpu"
: >"$work/floor.cpu"
for ((run = 1; run <= runs; ++run)); do
    read -r gameWall gameCpu < <(timed "$work/game.log" "$game" ${extra[@]+"${extra[@]}"})
    share "$gameWall" "$gameCpu" >>"$work/game.cpu"
    gameThreads "$work/game.log" >"$work/game.threads"
    groupRatios <"$work/game.threads" >>"$work/game.ratios"

    mapfile -t turnArgs < <(awk '{ print ($5 == $4 ? $4 : $4 "/" $5) }' "$work/game.threads")
    read -r floorWall floorCpu < <(timed "$work/floor.log" "$floor" "${turnArgs[@]}")
    share "$floorWall" "$floorCpu" >>"$work/floor.cpu"
    # The floor's threads take the turns and groups of the game's threads with their index.
    threadTimes "$work/floor.log" | awk 'NR == FNR { group[$1] = $3; turns[$1] = $4; next }
                                         { print $1, $2, group[$1], turns[$1] }' \
        "$work/game.threads" - | groupRatios >>"$work/floor.ratios"
    printf 'run %d: %d turns; quarlow %.3f s wall, %.1f ms CPU; floor %.3f s wall, %.1f ms CPU\n' \
        "$run" "$(awk '{ n += $4 } END { print n }' "$work/game.threads")" \
        "$gameWall" "$(awk -v c="$gameCpu" 'BEGIN { print 1000 * c }')" \
        "$floorWall" "$(awk -v c="$floorCpu" 'BEGIN { print 1000 * c }')" >&2
done

# peakKilobytes PROGRAM [ARG...]: the worst peak resident set of three runs, or "n/a".
peakKilobytes() {
    if [[ ! -x /usr/bin/time ]]; then
        echo n/a
        return
    fi
    local worst=0 kb
    for _ in 1 2 3; do
        /usr/bin/time -f %M -o "$work/rss" "$@" <"$work/input" >/dev/null
        kb=$(tail -n 1 "$work/rss")
        ((kb > worst)) && worst=$kb
    done
    echo "$worst"
}
gameKb=$(peakKilobytes "$game" ${extra[@]+"${extra[@]}"})
floorKb=$(peakKilobytes "$floor" "${turnArgs[@]}")

read -r gameRatio gameWorst < <(stats "$work/game.ratios")
read -r floorRatio floorWorst < <(stats "$work/floor.ratios")
read -r gameCpu gameCpuWorst < <(stats "$work/game.cpu")
read -r floorCpu floorCpuWorst < <(stats "$work/floor.cpu")

echo "robot types ${types[*]}, $runs runs${extra[*]+, quarlow ${extra[*]}}"
printf '%-8s %-28s %-28s %s\n' "" "thread ratio median/worst" "CPU share % median/worst" \
    "peak RSS KB"
printf '%-8s %-28s %-28s %s\n' quarlow "$gameRatio / $gameWorst" \
    "$gameCpu / $gameCpuWorst" "$gameKb"
printf '%-8s %-28s %-28s %s\n' floor "$floorRatio / $floorWorst" \
    "$floorCpu / $floorCpuWorst" "$floorKb"

# verdict TEXT CONDITION: prints the target with "met" or "MISSED".
missed=0
verdict() {
    if awk "BEGIN { exit !($2) }"; then
        echo "  met     $1"
    else
        echo "  MISSED  $1"
        missed=1
    fi
}
echo "targets:"
verdict "median thread ratio within 0.01 of the floor's" \
    "$gameRatio - $floorRatio <= 0.01 && $floorRatio - $gameRatio <= 0.01"
verdict "no thread ratio above 1.05" "$gameWorst <= 1.05"
verdict "median CPU share at most 1 point above the floor's" "$gameCpu <= $floorCpu + 1"
verdict "median CPU share at most 3%" "$gameCpu <= 3"
if [[ $gameKb != n/a ]]; then
    verdict "peak resident memory at most 8 MB" "$gameKb <= 8192"
fi
exit $((missed ? 3 : 0))
