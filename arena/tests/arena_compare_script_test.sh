#!/usr/bin/env bash
# bench/arena_compare.sh against two builds that play the same games but print different
# reports (the second adds a section, as a newer build may): it must time every run. Against a
# build that plays other games it must stop and say so.
# Usage: arena_compare_script_test.sh COMPARE_SCRIPT QUARLOW_ARENA
# Exits 77 (skipped) without taskset or bc, which the comparison needs.
set -euo pipefail
compare=$1
arena=$2
for tool in taskset bc; do
    command -v "$tool" >/dev/null || { echo "SKIP: no $tool, which $compare needs"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A build is a directory with arena/quarlow-arena in it.
mkdir -p "$work/same/arena" "$work/wordier/arena" "$work/other/arena"
ln -s "$arena" "$work/same/arena/quarlow-arena"
cat >"$work/wordier/arena/quarlow-arena" <<SCRIPT
#!/usr/bin/env bash
"$arena" "\$@"
printf '\nA section the other build does not print: 1.0 [0.5, 1.5] yes\n'
SCRIPT
# Plays with another seed than the one asked for: other games.
cat >"$work/other/arena/quarlow-arena" <<SCRIPT
#!/usr/bin/env bash
args=("\$@")
for ((i = 0; i < \${#args[@]}; ++i)); do [[ \${args[i]} == --seed ]] && args[i + 1]=8; done
exec "$arena" "\${args[@]}"
SCRIPT
# Writes the same rows in another order, as the games of several jobs end in any order.
mkdir -p "$work/reordered/arena"
cat >"$work/reordered/arena/quarlow-arena" <<SCRIPT
#!/usr/bin/env bash
"$arena" "\$@"
args=("\$@")
for ((i = 0; i < \${#args[@]} - 1; ++i)); do
    if [[ \${args[i]} == --csv ]]; then
        csv=\${args[i + 1]}
        { head -n 1 "\$csv"; tail -n +2 "\$csv" | tac; } >"\$csv.reordered"
        mv "\$csv.reordered" "\$csv"
    fi
done
SCRIPT
chmod +x "$work/wordier/arena/quarlow-arena" "$work/other/arena/quarlow-arena" \
    "$work/reordered/arena/quarlow-arena"

cpu=$(taskset -cp $$ | sed 's/.*: //; s/[,-].*//')
games=(--games 60 --seed 7 --jobs 1)
if ! out=$(bash "$compare" -r 2 -c "$cpu" "$work/same" "$work/wordier" "${games[@]}" 2>&1); then
    echo "FAIL: the same games with different reports stopped the comparison:" >&2
    echo "$out" >&2
    exit 1
fi
for line in "run 1: " "run 2: " "B over A in games/s: "; do
    grep -q "^$line" <<<"$out" || { echo "FAIL: no '$line' in:" >&2; echo "$out" >&2; exit 1; }
done
if ! out=$(bash "$compare" -r 2 -c "$cpu" "$work/same" "$work/reordered" "${games[@]}" 2>&1); then
    echo "FAIL: the same games with their CSV rows in another order stopped the comparison:" >&2
    echo "$out" >&2
    exit 1
fi
status=0
out=$(bash "$compare" -r 2 -c "$cpu" "$work/same" "$work/other" "${games[@]}" 2>&1) || status=$?
if [[ $status -ne 4 ]] || ! grep -q "played different games" <<<"$out"; then
    echo "FAIL: other games were not caught (status $status):" >&2
    echo "$out" >&2
    exit 1
fi
echo "arena_compare.sh: same games timed, other games caught"
