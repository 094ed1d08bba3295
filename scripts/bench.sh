#!/usr/bin/env bash
# The benchmark (not part of the tests): the batch over demo plants of two sizes, on SQLite and on
# PostgreSQL. For each it prints person-days per second, the statements per person-day, the peak memory,
# and the bare cost of the run's own statements replayed through the database's C interface.
#   BENCH_SIZES="50 500" BENCH_DAYS=20 BENCH_BACKENDS="sqlite postgresql" bash scripts/bench.sh
# PostgreSQL: the server named by QUINDREL_BENCH_PG (host=... port=... user=...), or a throwaway cluster.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
bash scripts/setup-deps.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUINDREL_BENCH=ON -DQUINDREL_TESTS=OFF >/dev/null
cmake --build build-bench -j"$(nproc 2>/dev/null || echo 2)" --target quindrel quindrel-admin replay >/dev/null
bin=$repo/build-bench

sizes=${BENCH_SIZES:-50 500}
days=${BENCH_DAYS:-20}
from=20261001
to=$(date -d "$from + $((days - 1)) days" +%Y%m%d)
work=$(mktemp -d "${TMPDIR:-/tmp}/quindrel-bench-XXXXXX")
pgdir=""
cleanup() { [ -n "$pgdir" ] && bash "$repo/scripts/pg-cluster.sh" stop "$pgdir"; rm -rf "$work"; }
trap cleanup EXIT
pgbase=${QUINDREL_BENCH_PG:-}
if [ -z "$pgbase" ]; then
  pgbase=$(bash scripts/pg-cluster.sh start 2>"$work/pg.dir")
  pgdir=$(tail -n1 "$work/pg.dir")
fi
pghost=$(sed -n 's/.*host=\([^ ]*\).*/\1/p' <<<"$pgbase"); pghost=${pghost:-127.0.0.1}
[ -n "$pgdir" ] && pghost=$pgdir  # the throwaway cluster's Unix socket: the local connection of a plant
pgport=$(sed -n 's/.*port=\([^ ]*\).*/\1/p' <<<"$pgbase"); pgport=${pgport:-5432}
pguser=$(sed -n 's/.*user=\([^ ]*\).*/\1/p' <<<"$pgbase"); pguser=${pguser:-postgres}
pgsql() {
  PGOPTIONS="-c client_min_messages=warning" psql "host=$pghost port=$pgport user=$pguser dbname=postgres" -qAtc "$1" >/dev/null
}

printf '%-10s %7s %8s %8s %10s %8s %8s %8s %9s %8s %7s\n' backend persons p-days seconds p-days/s \
  writes reads cursors peak-MiB bare-s ratio
for backend in ${BENCH_BACKENDS:-sqlite postgresql}; do
  for persons in $sizes; do
    d=$work/$backend-$persons
    mkdir -p "$d/files" "$d/run/a/b/c"
    # Three identical plants: the timed run, the traced run, and the replay.
    for copy in timed traced replay; do
      if [ $backend = sqlite ]; then
        db=$d/$copy.db
        [ $copy = timed ] && "$bin/quindrel-admin" demo "$db" --persons "$persons" --days "$days" --from "$from" >/dev/null
        [ $copy = timed ] || cp "$d/timed.db" "$db"
        eval "svc_$copy=../../../../$copy.db"
        eval "raw_$copy=$db"
      else
        name=qb${persons}${copy:0:2}
        pgsql "DROP DATABASE IF EXISTS $name"
        if [ $copy = timed ]; then
          pgsql "CREATE DATABASE $name"
          "$bin/quindrel-admin" demo "host=$pghost port=$pgport user=$pguser dbname=$name" --persons "$persons" \
            --days "$days" --from "$from" >/dev/null
        else
          pgsql "CREATE DATABASE $name TEMPLATE qb${persons}ti"
        fi
        # Host and port reach the batch through libpq's environment (PGHOST, PGPORT): a socket path would
        # not fit the 40 characters of a configuration value.
        eval "svc_$copy=dbname=$name"
        eval "raw_$copy='host=$pghost port=$pgport user=$pguser dbname=$name'"
      fi
    done
    login=$([ $backend = sqlite ] && echo demo || echo "$pguser")
    "$bin/quindrel-admin" ini "$login" "" "$svc_timed" >"$d/files/korvane.ini"
    export PGHOST=$pghost PGPORT=$pgport
    (cd "$d/run/a/b/c" && QUINDREL_STATS=1 /usr/bin/time -f "time %e %M" "$bin/quindrel" "$from" "$to" 00000001 \
      99999999 BENCH) 2>"$d/timed.err"
    "$bin/quindrel-admin" ini "$login" "" "$svc_traced" >"$d/files/korvane.ini"
    (cd "$d/run/a/b/c" && QUINDREL_TRACE="$d/trace.txt" "$bin/quindrel" "$from" "$to" 00000001 99999999 BENCH)
    bare=$("$bin/replay" "$d/trace.txt" "$raw_replay" | sed -n 's/^replay: \([0-9.]*\) s.*/\1/p')
    read -r pdays writes reads cursors < <(sed -n \
      's/^quindrel: person-days \([0-9]*\), writes \([0-9]*\), single-row reads \([0-9]*\), cursors \([0-9]*\)/\1 \2 \3 \4/p' \
      "$d/timed.err")
    read -r secs kb < <(sed -n 's/^time \([0-9.]*\) \([0-9]*\)/\1 \2/p' "$d/timed.err")
    awk -v b=$backend -v p=$persons -v pd=$pdays -v s=$secs -v w=$writes -v r=$reads -v c=$cursors -v kb=$kb \
      -v bare=$bare 'BEGIN { printf "%-10s %7d %8d %8.2f %10.1f %8.1f %8.1f %8.1f %9.1f %8.2f %7.2f\n",
        b, p, pd, s, pd / s, w / pd, r / pd, c / pd, kb / 1024, bare, s / bare }'
    if [ $backend = postgresql ]; then
      for copy in ti tr re; do pgsql "DROP DATABASE IF EXISTS qb${persons}$copy"; done
    fi
  done
done
echo "writes, reads and cursors are per person-day; ratio is the run's time over the bare replay's."
