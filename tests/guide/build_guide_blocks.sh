#!/usr/bin/env bash
# Builds every C++ block of docs/writing-a-robot.md as the guide tells a reader to use it, so
# that the guide cannot drift from the code: a block with TEST( is a test, built with the other
# plain blocks (the robots of bots/) against the game's library and run; a block with
# QUARLOW_ROBOT_LIBRARY is a robot library, built as the guide builds it and loaded into the
# arena for a few games. Every block compiles without a warning.
#
#   build_guide_blocks.sh GUIDE SOURCE_DIR CXX CORE_ARCHIVE GTEST GTEST_MAIN ARENA [FLAG...]
#
# FLAG... are added to every compile (the sanitizer's, in a sanitizer build).
set -euo pipefail

guide=$1 source=$2 cxx=$3 core=$4 gtest=$5 gtest_main=$6 arena=$7
shift 7
extra=("$@")

work=$(mktemp -d "${TMPDIR:-/tmp}/quarlow_guide_XXXXXX")
trap 'rm -rf "$work"' EXIT

# Each ```cpp block to a file of its own: block1.cpp, block2.cpp, ... in the guide's order.
awk -v dir="$work" '
    /^```cpp$/ { inside = 1; ++n; file = dir "/block" n ".cpp"; printf "" > file; next }
    /^```$/ && inside { inside = 0; close(file); next }
    inside { print >> file }
' "$guide"

flags=(-std=c++20 -O1 -Wall -Wextra -Wpedantic -Werror -I "$source/include" -I "$source/hosting"
       -I "$source/tests" -I "$source/tests/support" "${extra[@]}")
robots=() tests=() libraries=()
for block in "$work"/block*.cpp; do
    if grep -q 'QUARLOW_ROBOT_LIBRARY' "$block"; then
        libraries+=("$block")
    elif grep -q 'TEST(' "$block"; then
        tests+=("$block")
    else
        robots+=("$block")
    fi
done
echo "guide: ${#robots[@]} robot, ${#tests[@]} test and ${#libraries[@]} library blocks"
if [ ${#robots[@]} -eq 0 ] || [ ${#tests[@]} -eq 0 ] || [ ${#libraries[@]} -eq 0 ]; then
    echo "the guide should show a robot of bots/, its test and a robot library" >&2
    exit 1
fi

echo "building the robots of bots/ with their tests"
"$cxx" "${flags[@]}" "${robots[@]}" "${tests[@]}" -o "$work/guide_test" \
    -Wl,--whole-archive "$core" -Wl,--no-whole-archive "$gtest_main" "$gtest" -pthread -ldl
"$work/guide_test"

for library in "${libraries[@]}"; do
    name=$(basename "$library" .cpp)
    echo "building $name as a robot library and loading it"
    "$cxx" "${flags[@]}" -fPIC -shared "$library" -o "$work/lib$name.so"
    strategy=$(sed -n 's/.*QUARLOW_ROBOT_LIBRARY({"\([A-Za-z][A-Za-z0-9_-]*\)".*/\1/p' "$library")
    "$arena" --load "$work/lib$name.so" --robots "$strategy,1,2,3,4,5" --games 10 --seed 7 \
        > "$work/report" 2>&1 || { cat "$work/report"; exit 1; }
    grep -q " $strategy " "$work/report" || { cat "$work/report"; exit 1; }
done
echo "every block of the guide builds"
