#!/usr/bin/env bash
# A PostgreSQL server of its own for a league on this machine, in a directory of its own:
# the cluster, its log and its Unix socket (no TCP), trust for the socket alone, which only the
# server's user (and root) can reach. As root the server runs as Debian's `postgres` user,
# since PostgreSQL refuses root. Prints the league's URL.
#
#   league/postgres-local.sh start DIR   make the cluster when missing, start it, make the
#                                        database `league`; print its URL
#   league/postgres-local.sh url DIR     print the URL
#   league/postgres-local.sh stop DIR    stop the server (the cluster stays)
set -euo pipefail

usage() { echo "usage: $0 start|url|stop DIR" >&2; exit 64; }
[[ $# -eq 2 ]] || usage
action=$1
dir=$(realpath -m "$2")

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1 || true)
if [[ -z "$bin" || ! -x "$bin/initdb" ]]; then
    if command -v initdb >/dev/null; then bin=$(dirname "$(command -v initdb)"); else
        echo "$0: PostgreSQL's server is not installed (Debian: apt-get install postgresql)" >&2
        exit 1
    fi
fi

# The server's commands run as the server's user.
as_server() {
    if [[ $(id -u) -eq 0 ]]; then runuser -u postgres -- "$@"; else "$@"; fi
}

url() { printf 'postgresql:///league?host=%s&user=quarlow\n' "$dir"; }

case $action in
start)
    if [[ ! -d "$dir/data" ]]; then
        mkdir -p "$dir"
        chmod 700 "$dir"
        [[ $(id -u) -eq 0 ]] && chown postgres: "$dir"
        as_server "$bin/initdb" -D "$dir/data" -U quarlow --auth=trust -E UTF8 --locale=C \
            >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
    fi
    if ! as_server "$bin/pg_ctl" -D "$dir/data" status >/dev/null 2>&1; then
        as_server "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
            -o "-c listen_addresses='' -k $dir" start >/dev/null
    fi
    as_server "$bin/psql" -h "$dir" -U quarlow -d postgres -qAt \
        -c "SELECT 1 FROM pg_database WHERE datname = 'league'" | grep -q 1 ||
        as_server "$bin/createdb" -h "$dir" -U quarlow league
    url
    ;;
url) url ;;
stop) as_server "$bin/pg_ctl" -D "$dir/data" -m fast stop >/dev/null ;;
*) usage ;;
esac
