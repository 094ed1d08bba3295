#!/usr/bin/env bash
# The benchmark (not part of the tests): the batch over demo plants of two sizes, on SQLite and on
# PostgreSQL. For each it prints person-days per second, the statements per person-day, the peak memory,
# and the bare cost of the run's own statements replayed through the database's C interface.
#   BENCH_SIZES="50 500" BENCH_DAYS=20 BENCH_BACKENDS="sqlite postgresql" BENCH_REPEAT=3 bash scripts/bench.sh
# BENCH_VERBOSE=1 also prints every single time to standard error.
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

# The timed run and the replay are each repeated on fresh copies of one plant; the medians are printed
# (a shared machine's single runs vary by a third), the peak memory is the largest seen.
repeat=${BENCH_REPEAT:-3}
median() { tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{v[NR] = $1} END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-10s %7s %8s %8s %10s %8s %8s %8s %9s %8s %7s\n' backend persons p-days seconds p-days/s \
  writes reads cursors peak-MiB bare-s ratio
for backend in ${BENCH_BACKENDS:-sqlite postgresql}; do
  for persons in $sizes; do
    d=$work/$backend-$persons
    mkdir -p "$d/files" "$d/run/a/b/c"
    login=$([ $backend = sqlite ] && echo demo || echo "$pguser")
    export PGHOST=$pghost PGPORT=$pgport
    # fresh COPY: a copy of the pristine plant under the name COPY; sets svc (the configured service) and
    # raw (the replay's connection).
    fresh() {
      if [ $backend = sqlite ]; then
        rm -f "$d/$1.db" "$d/$1.db-wal" "$d/$1.db-shm"
        cp "$d/base.db" "$d/$1.db"
        svc=../../../../$1.db raw=$d/$1.db
      else
        local name=qb${persons}$1
        pgsql "DROP DATABASE IF EXISTS $name"
        pgsql "CREATE DATABASE $name TEMPLATE qb${persons}base"
        # Host and port reach the batch through libpq's environment (PGHOST, PGPORT): a socket path would
        # not fit the 40 characters of a configuration value.
        svc=dbname=$name raw="host=$pghost port=$pgport user=$pguser dbname=$name"
      fi
      "$bin/quindrel-admin" ini "$login" "" "$svc" >"$d/files/korvane.ini"
    }
    if [ $backend = sqlite ]; then
      "$bin/quindrel-admin" demo "$d/base.db" --persons "$persons" --days "$days" --from "$from" >/dev/null
    else
      pgsql "DROP DATABASE IF EXISTS qb${persons}base"
      pgsql "CREATE DATABASE qb${persons}base"
      "$bin/quindrel-admin" demo "host=$pghost port=$pgport user=$pguser dbname=qb${persons}base" \
        --persons "$persons" --days "$days" --from "$from" >/dev/null
    fi
    # The statement sequence to replay, from one traced run.
    fresh traced
    (cd "$d/run/a/b/c" && QUINDREL_TRACE="$d/trace.txt" "$bin/quindrel" "$from" "$to" 00000001 99999999 BENCH)
    secs_all="" bare_all="" kb=0
    for ((r = 1; r <= repeat; r++)); do
      fresh timed
      (cd "$d/run/a/b/c" && QUINDREL_STATS=1 /usr/bin/time -f "time %e %M" "$bin/quindrel" "$from" "$to" \
        00000001 99999999 BENCH) 2>"$d/timed.err"
      read -r secs k < <(sed -n 's/^time \([0-9.]*\) \([0-9]*\)/\1 \2/p' "$d/timed.err")
      secs_all="$secs_all $secs"
      [ "$k" -gt "$kb" ] && kb=$k
      fresh replay
      bare=$("$bin/replay" "$d/trace.txt" "$raw" | sed -n 's/^replay: \([0-9.]*\) s.*/\1/p')
      bare_all="$bare_all $bare"
    done
    read -r pdays writes reads cursors < <(sed -n \
      's/^quindrel: person-days \([0-9]*\), writes \([0-9]*\), single-row reads \([0-9]*\), cursors \([0-9]*\)/\1 \2 \3 \4/p' \
      "$d/timed.err")
    secs=$(median <<<"$secs_all")
    bare=$(median <<<"$bare_all")
    [ -n "${BENCH_VERBOSE:-}" ] && echo "  $backend $persons: runs$secs_all; bare$bare_all" >&2
    awk -v b=$backend -v p=$persons -v pd=$pdays -v s=$secs -v w=$writes -v r=$reads -v c=$cursors -v kb=$kb \
      -v bare=$bare 'BEGIN { printf "%-10s %7d %8d %8.2f %10.1f %8.1f %8.1f %8.1f %9.1f %8.2f %7.2f\n",
        b, p, pd, s, pd / s, w / pd, r / pd, c / pd, kb / 1024, bare, s / bare }'
    if [ $backend = postgresql ]; then
      for copy in base traced timed replay; do pgsql "DROP DATABASE IF EXISTS qb${persons}$copy"; done
    else
      rm -f "$d"/*.db*
    fi
  done
done
echo "seconds and bare-s are medians of $repeat runs; writes, reads and cursors are per person-day;"
echo "ratio is the run's time over the bare replay's."
