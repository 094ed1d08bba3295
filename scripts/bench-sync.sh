#!/usr/bin/env bash
# What the server's own synchronous_commit costs the batch against QUINDREL_SYNCHRONOUS_COMMIT=off (not
# part of the tests): a demo plant on a throwaway cluster that flushes its WAL to disk as a plant's
# server does (fsync on, unlike the test clusters), the batch over all of it on fresh copies of the
# plant, the two settings interleaved (default, off, default, off, ...) so that a machine shared with
# other work slows both alike. Prints each run and the medians of wall and CPU time (the batch's user +
# system seconds).
#   SYNC_PERSONS=100 SYNC_DAYS=20 SYNC_REPEAT=3 bash scripts/bench-sync.sh
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
persons=${SYNC_PERSONS:-100}
days=${SYNC_DAYS:-20}
repeat=${SYNC_REPEAT:-3}
bin=${SYNC_BUILD:-$repo/build}
[ -x "$bin/quindrel" ] || { echo "no $bin/quindrel: build first" >&2; exit 1; }
bindir=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n1)
as_owner() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quindrel-sync-XXXXXX")
[ "$(id -u)" -eq 0 ] && chown postgres: "$work"
cleanup() {
  as_owner "$bindir/pg_ctl" -D "$work/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
as_owner "$bindir/initdb" -D "$work/data" -U postgres --auth=trust -E UTF8 --locale=C >"$work/initdb.log" 2>&1
port=""
for p in $(shuf -i 41000-48999 -n 20); do
  if as_owner "$bindir/pg_ctl" -D "$work/data" -l "$work/server.log" -w -t 60 start \
       -o "-p $p -k $work -c listen_addresses=127.0.0.1 -c max_connections=50" >/dev/null 2>&1; then
    port=$p
    break
  fi
done
[ -n "$port" ] || { cat "$work/server.log" >&2; exit 1; }
conn="host=127.0.0.1 port=$port user=postgres"
export PGOPTIONS="-c client_min_messages=warning"
psql "$conn dbname=postgres" -qAtc "create database plant" >/dev/null
from=20261001
to=$(date -d "$from + $((days - 1)) days" +%Y%m%d)
"$bin/quindrel-admin" demo "postgresql://postgres@127.0.0.1:$port/plant" --persons "$persons" --days "$days" \
  --from $from >/dev/null
mkdir -p "$work/deploy/files" "$work/deploy/run/a/b/c"
"$bin/quindrel-admin" ini postgres "" "host=127.0.0.1 port=$port dbname=run" >"$work/deploy/files/korvane.ini"

median() { sort -g | awk '{v[NR] = $1} END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
: >"$work/default.txt"
: >"$work/off.txt"
for i in $(seq "$repeat"); do
  for mode in default off; do
    psql "$conn dbname=postgres" -qAtc "drop database if exists run" -c "create database run template plant" >/dev/null
    psql "$conn dbname=postgres" -qAtc "checkpoint" >/dev/null
    sync_env=(QUINDREL_SUMMARY=1)
    [ $mode = off ] && sync_env+=(QUINDREL_SYNCHRONOUS_COMMIT=off)
    # wall, user and system seconds of the batch alone
    (cd "$work/deploy/run/a/b/c" && env "${sync_env[@]}" /usr/bin/time -f "%e %U %S" -o "$work/time.txt" \
       "$bin/quindrel" $from "$to" 00000001 99999999 SYNC >/dev/null 2>"$work/err.txt") \
      || { cat "$work/err.txt" >&2; exit 1; }
    # A run that failed a write measured something else.
    grep -q "person-days computed, 0 writes failed" "$work/err.txt" || { cat "$work/err.txt" >&2; exit 1; }
    read -r wall user sys <"$work/time.txt"
    cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
    echo "$wall $cpu" >>"$work/$mode.txt"
    echo "run $i, synchronous_commit $mode: wall $wall s, CPU $cpu s"
  done
done
for mode in default off; do
  wall=$(cut -d' ' -f1 "$work/$mode.txt" | median)
  cpu=$(cut -d' ' -f2 "$work/$mode.txt" | median)
  echo "$mode: median wall $wall s, median CPU $cpu s ($repeat runs, $persons persons x $days days)"
done
