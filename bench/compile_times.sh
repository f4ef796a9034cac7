#!/usr/bin/env bash
# Where the build's time goes, object by object. As a compiler launcher it runs the compiler and
# appends "seconds object" to $QUARLOW_COMPILE_LOG; with --sum LOG it adds a log up by kind of
# object (test sources, test libraries, benchmarks, the rest) and lists the slowest.
#
#   rm -f /tmp/compile.log
#   QUARLOW_COMPILE_LOG=/tmp/compile.log cmake -S . -B build-times -DCMAKE_BUILD_TYPE=Release \
#       -DCMAKE_CXX_COMPILER_LAUNCHER="$PWD/bench/compile_times.sh"
#   QUARLOW_COMPILE_LOG=/tmp/compile.log taskset -c 0,1 cmake --build build-times -j 2
#   bench/compile_times.sh --sum /tmp/compile.log
set -u

if [[ ${1:-} == --sum ]]; then
    awk '{
        kind = "programs and libraries"
        if ($2 ~ /_test\.cpp\.o$|cmake_pch/) kind = "test sources"
        else if ($2 ~ /tests\/libraries|hostile_/) kind = "test libraries"
        else if ($2 ~ /bench|benchmark|floor|order_probe|record_game/) kind = "benchmarks"
        seconds[kind] += $1; objects[kind]++; total += $1
    } END {
        for (kind in seconds)
            printf "%-24s %4d objects %8.1f s\n", kind, objects[kind], seconds[kind]
        printf "%-24s %12s %8.1f s\n", "all", "", total
    }' "$2"
    echo "slowest:"
    sort -rn "$2" | head -n 10
    exit 0
fi

start=$(date +%s%N)
"$@"
status=$?
end=$(date +%s%N)
object=""
previous=""
for argument in "$@"; do
    [[ $previous == -o ]] && object=$argument
    previous=$argument
done
elapsed=$(( (end - start) / 10000000 ))
printf '%d.%02d %s\n' $(( elapsed / 100 )) $(( elapsed % 100 )) "$object" \
    >>"${QUARLOW_COMPILE_LOG:-/dev/null}"
exit "$status"
