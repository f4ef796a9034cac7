#!/usr/bin/env bash
# Times a PostgreSQL league played by 1, 2 and 4 workers at once: a server of its own
# (league/postgres-local.sh) in a scratch directory, one database per configuration, each made
# alike (seed key 20270103, the cap BLOCKS, the candidates LookaheadBot, SmartBot, CautiousBot
# and Miser against the five built-ins), then played by WORKERS `quarlow-league run --jobs
# JOBS` started together, worker i pinned by taskset to cores of its own (FIRST + i*JOBS ..,
# each with an empty --cache of its own). Prints per configuration the wall time, the blocks
# stored, blocks per second, the load average before it, and whether its rows (every game and
# seat, and each evaluation's end) are those of the first configuration.
# With -p MS the four candidates are instead copies of the Python starter (robots/python) that
# think MS milliseconds of CPU before each move, played unsandboxed.
# Usage: bench/league_workers.sh [-b BLOCKS] [-s SEATS] [-p MS] [-j JOBS] [-f FIRST] [-w "1 2 4"] BUILD
set -euo pipefail

blocks=40
seats=5
think=
jobs=2
first=0
configurations="1 2 4"
while [[ $# -ge 2 && ($1 == -b || $1 == -s || $1 == -p || $1 == -j || $1 == -f || $1 == -w) ]]; do
    case $1 in
    -b) blocks=$2 ;; -s) seats=$2 ;; -p) think=$2 ;; -j) jobs=$2 ;; -f) first=$2 ;;
    -w) configurations=$2 ;;
    esac
    shift 2
done
[[ $# -eq 1 ]] || { echo "usage: $0 [-b BLOCKS] [-s SEATS] [-p MS] [-j JOBS] [-f FIRST] [-w \"1 2 4\"] BUILD" >&2; exit 2; }
league=$1/league/quarlow-league
[[ -x $league ]] || { echo "no $league: build first" >&2; exit 1; }
here=$(dirname "$0")
psql=$(ls /usr/lib/postgresql/*/bin/psql 2>/dev/null | sort -V | tail -1 || command -v psql)

work=$(mktemp -d)
chmod 711 "$work"  # the server's user makes its directory here
server=$work/pg
cleanup() { "$here/../league/postgres-local.sh" stop "$server" >/dev/null 2>&1 || true; rm -rf "$work"; }
trap cleanup EXIT
url=$("$here/../league/postgres-local.sh" start "$server")
admin=${url/\/league\?/\/postgres?}

if [[ -n $think ]]; then
    mkdir -p "$work/bot"
    cp "$here/../robots/python/quarlow_robot.py" "$work/bot/"
    # The starter, burning `think` ms of CPU before each decision.
    sed -e "s/^def decide(request: q.Request) -> int:$/&\n    _until = time.process_time() + $think \/ 1000\n    while time.process_time() < _until:\n        pass/" \
        -e '1i import time' "$here/../robots/python/starter.py" >"$work/bot/thinker.py"
    grep -q _until "$work/bot/thinker.py" || { echo "the starter changed: no decide() to slow" >&2; exit 1; }
fi
unsandboxed=${think:+--unsandboxed}
kind=${think:+Python starters thinking $think ms a move}
kind=${kind:-copies of LookaheadBot, SmartBot, DigDeepBot and SortBot}

# Every stored result in a fixed order, as one digest: what the configurations must agree on.
rows_digest() {
    "$psql" -qAt "$1" -c "SELECT md5(coalesce(string_agg(r, E'\n' ORDER BY r), '')) FROM (
        SELECT concat_ws(' ', v.entry_id, g.block, g.candidate_seat, g.seed, g.stalled,
               g.remaining_sum, s.seat, s.entry_id, s.score, s.hp, s.alive, s.turns, s.forfeit) AS r
        FROM games g JOIN evaluations v ON v.id = g.evaluation_id
        JOIN game_seats s ON s.game_id = g.id
        UNION ALL SELECT concat_ws(' ', 'evaluation', entry_id, ended) FROM evaluations) AS rows"
}

printf 'cap %s blocks per candidate, 4 candidates (%s), %s seats, --jobs %s per worker, %s cores\n' \
    "$blocks" "$kind" "$seats" "$jobs" "$(nproc)"
printf '%-8s %-10s %-8s %-9s %-8s %-16s %-6s %s\n' workers cores seconds blocks blocks/s load rows \
    'stored by each worker'
reference=
for workers in $configurations; do
    "$psql" -qAt "$admin" -c "CREATE DATABASE w$workers" >/dev/null
    db=${url/\/league\?/\/w$workers?}
    "$league" init --db "$db" --seed 20270103 --seats "$seats" --max-blocks "$blocks" >/dev/null
    for strategy in LookaheadBot SmartBot DigDeepBot SortBot; do
        if [[ -n $think ]]; then
            "$league" add "P$strategy" --db "$db" --cache "$work/cache" --unsandboxed \
                --program "python3 $work/bot/thinker.py" >/dev/null
        else
            "$league" add "C$strategy" --db "$db" --strategy "$strategy" >/dev/null
        fi
    done
    load=$(cut -d' ' -f1-3 /proc/loadavg)
    start=$EPOCHREALTIME
    pids=()
    for ((i = 0; i < workers; ++i)); do
        low=$((first + i * jobs))
        taskset -c "$low-$((low + jobs - 1))" "$league" run --db "$db" --jobs "$jobs" $unsandboxed \
            --cache "$work/cache$workers.$i" >"$work/run$workers.$i.out" 2>"$work/run$workers.$i.err" &
        pids+=($!)
    done
    for pid in "${pids[@]}"; do
        wait "$pid" || { echo "a worker failed:" >&2; cat "$work"/run"$workers".*.err >&2; exit 1; }
    done
    seconds=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.2f", b - a }')
    stored=$("$psql" -qAt "$db" -c "SELECT count(*) FROM blocks")
    digest=$(rows_digest "$db")
    reference=${reference:-$digest}
    same=$([[ $digest == "$reference" ]] && echo same || echo DIFFERENT)
    each=$("$psql" -qAt "$db" -c "SELECT string_agg(blocks_stored::text, ' ' ORDER BY started_ms) FROM workers")
    printf '%-8s %-10s %-8s %-9s %-8s %-16s %-6s %s\n' "$workers" "$first-$((first + workers * jobs - 1))" \
        "$seconds" "$stored" "$(awk -v n="$stored" -v t="$seconds" 'BEGIN { printf "%.1f", n / t }')" \
        "$load" "$same" "$each"
    grep -h "deadlock\|conflict\|lost the connection" "$work"/run"$workers".*.err || true
done
