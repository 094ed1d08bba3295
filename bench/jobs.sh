#!/usr/bin/env bash
# The benchmark of parallel workers (not part of the tests): `quindrel-admin run --jobs 1` against
# `--jobs 2` over one demo plant, on PostgreSQL and on SQLite, each on fresh copies of the plant, taken
# in turns so that both see the same load. Prints the medians of person-days per second side by side and
# the machine's load average seen before the runs.
#   BENCH_PERSONS=500 BENCH_DAYS=20 BENCH_BACKENDS="postgresql sqlite" BENCH_REPEAT=3 bash bench/jobs.sh
# BENCH_VERBOSE=1 also prints every single figure to standard error.
# PostgreSQL: the server named by QUINDREL_BENCH_PG (host=... port=... user=...), or a throwaway cluster.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
bash scripts/setup-deps.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUINDREL_BENCH=ON -DQUINDREL_TESTS=OFF >/dev/null
cmake --build build-bench -j2 --target quindrel quindrel-admin >/dev/null
bin=$repo/build-bench

persons=${BENCH_PERSONS:-500}
days=${BENCH_DAYS:-20}
repeat=${BENCH_REPEAT:-3}
from=20261001
to=$(date -d "$from + $((days - 1)) days" +%Y%m%d)
work=$(mktemp -d "${TMPDIR:-/tmp}/quindrel-jobs-XXXXXX")
pgdir=""
cleanup() { [ -n "$pgdir" ] && bash "$repo/scripts/pg-cluster.sh" stop "$pgdir"; rm -rf "$work"; }
trap cleanup EXIT
pgbase=${QUINDREL_BENCH_PG:-}
if [[ " ${BENCH_BACKENDS:-postgresql sqlite} " == *" postgresql "* && -z "$pgbase" ]]; then
  pgbase=$(bash scripts/pg-cluster.sh start 2>"$work/pg.dir")
  pgdir=$(tail -n1 "$work/pg.dir")
fi
pghost=$(sed -n 's/.*host=\([^ ]*\).*/\1/p' <<<"$pgbase"); pghost=${pghost:-127.0.0.1}
[ -n "$pgdir" ] && pghost=$pgdir  # the throwaway cluster's Unix socket
pgport=$(sed -n 's/.*port=\([^ ]*\).*/\1/p' <<<"$pgbase"); pgport=${pgport:-5432}
pguser=$(sed -n 's/.*user=\([^ ]*\).*/\1/p' <<<"$pgbase"); pguser=${pguser:-postgres}
export PGHOST=$pghost PGPORT=$pgport
pgsql() {
  PGOPTIONS="-c client_min_messages=warning" psql "host=$pghost port=$pgport user=$pguser dbname=postgres" -qAtc "$1" >/dev/null
}
median() { tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{v[NR] = $1} END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-10s %7s %8s %12s %12s %7s %10s %s\n' backend persons p-days "1 worker/s" "2 workers/s" ratio pair-ratio \
  "load seen"
for backend in ${BENCH_BACKENDS:-postgresql sqlite}; do
  d=$work/$backend
  mkdir -p "$d/files" "$d/run/a/b/c"
  login=$([ $backend = sqlite ] && echo demo || echo "$pguser")
  # A fresh copy of the pristine plant, named by the deployment's configuration.
  fresh() {
    if [ $backend = sqlite ]; then
      rm -f "$d/timed.db" "$d/timed.db-wal" "$d/timed.db-shm"
      cp "$d/base.db" "$d/timed.db"
      svc=../../../../timed.db
    else
      pgsql "DROP DATABASE IF EXISTS qjtimed"
      pgsql "CREATE DATABASE qjtimed TEMPLATE qjbase"
      svc=dbname=qjtimed
    fi
    "$bin/quindrel-admin" ini "$login" "" "$svc" >"$d/files/korvane.ini"
  }
  if [ $backend = sqlite ]; then
    "$bin/quindrel-admin" demo "$d/base.db" --persons "$persons" --days "$days" --from "$from" >/dev/null
  else
    pgsql "DROP DATABASE IF EXISTS qjbase"
    pgsql "CREATE DATABASE qjbase"
    "$bin/quindrel-admin" demo "host=$pghost port=$pgport user=$pguser dbname=qjbase" \
      --persons "$persons" --days "$days" --from "$from" >/dev/null
  fi
  one="" two="" pairs="" loads="" pdays=""
  for ((r = 1; r <= repeat; r++)); do
    for jobs in 1 2; do
      fresh
      loads="$loads $(cut -d' ' -f1 /proc/loadavg)"
      line=$(cd "$d/run/a/b/c" && "$bin/quindrel-admin" run "$from" "$to" 00000001 99999999 BENCH --jobs $jobs | grep '^run: ')
      read -r n rate < <(sed -n 's/^run: \([0-9]*\) person-days computed, .* s, \([0-9.]*\) person-days\/s.*/\1 \2/p' <<<"$line")
      pdays=$n
      [ -n "${BENCH_VERBOSE:-}" ] && echo "  $backend --jobs $jobs: $line" >&2
      if [ $jobs = 1 ]; then one="$one $rate"; else two="$two $rate"; pairs="$pairs $(awk -v a=$last -v b=$rate 'BEGIN { print b / a }')"; fi
      last=$rate
    done
  done
  m1=$(median <<<"$one")
  m2=$(median <<<"$two")
  lo=$(tr ' ' '\n' <<<"$loads" | sed '/^$/d' | sort -g | head -n1)
  hi=$(tr ' ' '\n' <<<"$loads" | sed '/^$/d' | sort -g | tail -n1)
  pr=$(median <<<"$pairs")
  awk -v b=$backend -v p=$persons -v pd=$pdays -v a=$m1 -v c=$m2 -v pr=$pr -v lo=$lo -v hi=$hi \
    'BEGIN { printf "%-10s %7d %8d %12.1f %12.1f %7.2f %10.2f %s to %s\n", b, p, pd, a, c, c / a, pr, lo, hi }'
  [ $backend = postgresql ] && { pgsql "DROP DATABASE IF EXISTS qjtimed"; pgsql "DROP DATABASE IF EXISTS qjbase"; }
  rm -f "$d"/*.db*
done
echo "person-days/s are medians of $repeat runs each, from the start of the workers to the end of the last;"
echo "ratio is the median of 2 workers over that of 1; pair-ratio the median of each 2-worker run over the"
echo "1-worker run just before it; load seen is the 1-minute load average before each run (2 cores, shared)."
