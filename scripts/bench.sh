#!/usr/bin/env bash
# The benchmark (not part of the tests): the batch over demo plants of two sizes, on SQLite and on
# PostgreSQL. For each it prints person-days per second, the statements per person-day, the peak memory,
# and the bare cost of the run's own statements replayed through the database's C interface; then the
# figures side by side: PostgreSQL over SQLite per person-day, the growth from the smallest to the
# largest plant, and, with a baseline build, the baseline's time over this build's.
#   BENCH_SIZES="50 500" BENCH_DAYS=20 BENCH_BACKENDS="sqlite postgresql" BENCH_REPEAT=3 bash scripts/bench.sh
# BENCH_BASELINE=DIR      a build directory of an earlier version (its quindrel); every timed run is then
#                         made with both builds in turn on fresh copies of one plant (baseline, this,
#                         baseline, this, ...), so that a machine shared with other work slows both alike,
#                         and the two builds' result tables and message logs are compared
# BENCH_BASELINE_REF=REV  builds REV (a commit of this repository) as the baseline, in build-bench-base
# BENCH_REPLAY=0          leaves out the bare replay
# BENCH_CALLGRIND=N       also counts the instructions of both builds on SQLite with N persons (valgrind's
#                         callgrind): a figure that does not depend on the machine's load
# BENCH_REPORT=0          leaves out the report's benchmark (scripts/bench-report.sh), run last
# BENCH_VERBOSE=1 also prints every single time to standard error.
# PostgreSQL: the server named by QUINDREL_BENCH_PG (host=... port=... user=...), or a throwaway cluster.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
bash scripts/setup-deps.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUINDREL_BENCH=ON -DQUINDREL_TESTS=OFF >/dev/null
cmake --build build-bench -j"$(nproc 2>/dev/null || echo 2)" --target quindrel quindrel-admin replay >/dev/null
bin=$repo/build-bench

base=${BENCH_BASELINE:-}
if [ -z "$base" ] && [ -n "${BENCH_BASELINE_REF:-}" ]; then
  src=$repo/build-bench-base/src
  rm -rf "$src" && mkdir -p "$src"
  git archive "$BENCH_BASELINE_REF" | tar -x -C "$src"
  cmake -S "$src" -B "$repo/build-bench-base/build" -DCMAKE_BUILD_TYPE=Release -DQUINDREL_TESTS=OFF >/dev/null
  cmake --build "$repo/build-bench-base/build" -j"$(nproc 2>/dev/null || echo 2)" --target quindrel >/dev/null
  base=$repo/build-bench-base/build
fi
builds="new"
[ -n "$base" ] && builds="base new"
binof() { [ "$1" = base ] && echo "$base" || echo "$bin"; }

sizes=${BENCH_SIZES:-50 500}
days=${BENCH_DAYS:-20}
backends=${BENCH_BACKENDS:-sqlite postgresql}
from=20261001
to=$(date -d "$from + $((days - 1)) days" +%Y%m%d)
work=$(mktemp -d "${TMPDIR:-/tmp}/quindrel-bench-XXXXXX")
pgdir=""
cleanup() { [ -n "$pgdir" ] && bash "$repo/scripts/pg-cluster.sh" stop "$pgdir"; rm -rf "$work"; }
trap cleanup EXIT
source scripts/plant-db.sh
if [[ " $backends " == *" postgresql "* ]]; then plant_pg_start "$work"; fi

# The timed run and the replay are each repeated on fresh copies of one plant; the medians are printed
# (a shared machine's single runs vary by a third), the peak memory is the largest seen.
repeat=${BENCH_REPEAT:-3}
median() { tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{v[NR] = $1} END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The result tables as the tests compare them, and what is left of the work list, counted.
results_sql=("${result_queries[@]}" "select count(*) from Kvs561Mlt")
# dump BACKEND DB: the result tables of one copy, one row a line.
dump() {
  for q in "${results_sql[@]}"; do
    if [ "$1" = sqlite ]; then sqlite3 -separator '|' "$2" "$q"; else pgsql "$q" "$2"; fi | sort
    echo "--"
  done
}

printf '%-10s %-5s %7s %8s %8s %10s %8s %8s %8s %8s %9s %8s %7s\n' backend build persons p-days seconds p-days/s \
  ms/p-day writes reads cursors peak-MiB bare-s ratio
declare -A SECS PDAYS PEAK CALLS RESULTS
for persons in $sizes; do
  for backend in $backends; do
    d=$work/$backend-$persons
    mkdir -p "$d"
    if [ $backend = sqlite ]; then
      "$bin/quindrel-admin" demo "$d/base.db" --persons "$persons" --days "$days" --from "$from" >/dev/null
    else
      pgsql "DROP DATABASE IF EXISTS qb${persons}base" >/dev/null
      pgsql "CREATE DATABASE qb${persons}base" >/dev/null
      "$bin/quindrel-admin" demo "host=$pghost port=$pgport user=$pguser dbname=qb${persons}base" \
        --persons "$persons" --days "$days" --from "$from" >/dev/null
    fi
  done
  # fresh BACKEND COPY: a copy of the pristine plant under the name COPY, and a deployment of its own
  # (configuration, message log) in $d/COPY; sets svc (the configured service), raw (the replay's
  # connection) and db (what dump reads).
  fresh() {
    local backend=$1 copy=$2
    d=$work/$backend-$persons
    rm -rf "${d:?}/$copy"
    mkdir -p "$d/$copy/files" "$d/$copy/run/a/b/c"
    local login=$([ $backend = sqlite ] && echo demo || echo "$pguser")
    if [ $backend = sqlite ]; then
      cp "$d/base.db" "$d/$copy/plant.db"
      svc=../../../../plant.db raw=$d/$copy/plant.db db=$d/$copy/plant.db
    else
      local name=qb${persons}$copy
      pgsql "DROP DATABASE IF EXISTS $name" >/dev/null
      pgsql "CREATE DATABASE $name TEMPLATE qb${persons}base" >/dev/null
      # Host and port reach the batch through libpq's environment (PGHOST, PGPORT): a socket path would
      # not fit the 40 characters of a configuration value.
      svc=dbname=$name raw="host=$pghost port=$pgport user=$pguser dbname=$name" db=$name
    fi
    "$bin/quindrel-admin" ini "$login" "" "$svc" >"$d/$copy/files/korvane.ini"
  }
  drop() {
    if [ "$1" = postgresql ]; then pgsql "DROP DATABASE IF EXISTS qb${persons}$2" >/dev/null
    else rm -f "$work/$1-$persons/$2/plant.db"*; fi
  }
  # The statement sequence to replay, from one traced run.
  if [ "${BENCH_REPLAY:-1}" != 0 ]; then
    for backend in $backends; do
      fresh $backend traced
      (cd "$d/traced/run/a/b/c" && QUINDREL_TRACE="$d/trace.txt" "$bin/quindrel" "$from" "$to" 00000001 99999999 BENCH)
      drop $backend traced
    done
  fi
  declare -A secs_all bare_all kb_all stats
  for ((r = 1; r <= repeat; r++)); do
    for backend in $backends; do
      for b in $builds; do
        fresh $backend "t$b"
        (cd "$d/t$b/run/a/b/c" && QUINDREL_STATS=1 /usr/bin/time -f "time %e %M" "$(binof $b)/quindrel" "$from" "$to" \
          00000001 99999999 BENCH) 2>"$d/t$b.err"
        read -r secs k < <(sed -n 's/^time \([0-9.]*\) \([0-9]*\)/\1 \2/p' "$d/t$b.err")
        secs_all[$backend$b]="${secs_all[$backend$b]:-} $secs"
        [ "$k" -gt "${kb_all[$backend$b]:-0}" ] && kb_all[$backend$b]=$k
        stats[$backend$b]=$(sed -n \
          's/^quindrel: person-days \([0-9]*\), writes \([0-9]*\), single-row reads \([0-9]*\), cursors \([0-9]*\).*/\1 \2 \3 \4/p' \
          "$d/t$b.err")
        # The last repeat's copies stay for the comparison of the builds' results.
        if [ $r -eq "$repeat" ]; then
          dump $backend "$db" >"$d/t$b.results"
          grep -av '^System-' "$d/t$b/run/a/b/c/Msg/Quindrel.Txt" >"$d/t$b.log" 2>/dev/null || true
        fi
        drop $backend "t$b"
      done
      if [ "${BENCH_REPLAY:-1}" != 0 ]; then
        fresh $backend replay
        bare=$("$bin/replay" "$d/trace.txt" "$raw" | sed -n 's/^replay: \([0-9.]*\) s.*/\1/p')
        bare_all[$backend]="${bare_all[$backend]:-} $bare"
        drop $backend replay
      fi
    done
  done
  for backend in $backends; do
    d=$work/$backend-$persons
    for b in $builds; do
      read -r pdays writes reads cursors <<<"${stats[$backend$b]}"
      secs=$(median <<<"${secs_all[$backend$b]}")
      bare=$([ $b = new ] && [ -n "${bare_all[$backend]:-}" ] && median <<<"${bare_all[$backend]}" || echo 0)
      [ -n "${BENCH_VERBOSE:-}" ] && echo "  $backend $b $persons: runs${secs_all[$backend$b]}; bare${bare_all[$backend]:-}" >&2
      SECS[$backend$b$persons]=$secs PDAYS[$backend$persons]=$pdays PEAK[$backend$b$persons]=${kb_all[$backend$b]}
      CALLS[$backend$b$persons]=${secs_all[$backend$b]}
      awk -v b=$backend -v bl=$b -v p=$persons -v pd=$pdays -v s=$secs -v w=$writes -v r=$reads -v c=$cursors \
        -v kb=${kb_all[$backend$b]} -v bare=$bare 'BEGIN {
          printf "%-10s %-5s %7d %8d %8.2f %10.1f %8.3f %8.1f %8.1f %8.1f %9.1f %8s %7s\n", b, bl, p, pd, s, pd / s,
            1000 * s / pd, w / pd, r / pd, c / pd, kb / 1024, (bare > 0 ? sprintf("%.2f", bare) : "-"),
            (bare > 0 ? sprintf("%.2f", s / bare) : "-") }'
    done
    if [ -n "$base" ]; then
      if cmp -s "$d/tbase.results" "$d/tnew.results" && cmp -s "$d/tbase.log" "$d/tnew.log"; then
        RESULTS[$backend$persons]=identical
      else
        RESULTS[$backend$persons]=DIFFERENT
        diff "$d/tbase.results" "$d/tnew.results" | head -n 10 >&2 || true
        diff "$d/tbase.log" "$d/tnew.log" | head -n 10 >&2 || true
      fi
    fi
    drop $backend base
  done
  unset secs_all bare_all kb_all stats
done
echo "seconds and bare-s are medians of $repeat runs; writes, reads and cursors are per person-day;"
echo "ratio is the run's time over the bare replay's."
echo

# The figures side by side.
first=$(tr ' ' '\n' <<<"$sizes" | sed '/^$/d' | head -n1)
last=$(tr ' ' '\n' <<<"$sizes" | sed '/^$/d' | tail -n1)
# Per-pair ratios: the runs of a pair follow each other, so that a load that comes and goes meets both.
pairs() { paste -d' ' <(tr ' ' '\n' <<<"$1" | sed '/^$/d') <(tr ' ' '\n' <<<"$2" | sed '/^$/d') | awk '{ printf " %.4f", $1 / $2 }'; }
for persons in $sizes; do
  if [[ " $backends " == *" sqlite "* && " $backends " == *" postgresql "* ]]; then
    for b in $builds; do
      awk -v p=$persons -v b=$b -v pg=${SECS[postgresql$b$persons]} -v sq=${SECS[sqlite$b$persons]} \
        -v pdp=${PDAYS[postgresql$persons]} -v pds=${PDAYS[sqlite$persons]} 'BEGIN {
          printf "PostgreSQL / SQLite per person-day, %s, %d persons: %.3f / %.3f ms = %.2f\n", b, p,
            1000 * pg / pdp, 1000 * sq / pds, (pg / pdp) / (sq / pds) }'
    done
  fi
  if [ -n "$base" ]; then
    for backend in $backends; do
      r=$(pairs "${CALLS[$backend"base"$persons]}" "${CALLS[$backend"new"$persons]}" | median)
      awk -v p=$persons -v be=$backend -v bs=${SECS[$backend"base"$persons]} -v ns=${SECS[$backend"new"$persons]} \
        -v r=$r -v res=${RESULTS[$backend$persons]} 'BEGIN {
          printf "%s, %d persons: baseline %.2f s, this build %.2f s: %.1f %% faster (median of the pairs: %.1f %%); results %s\n",
            be, p, bs, ns, 100 * (1 - ns / bs), 100 * (1 - 1 / r), res }'
    done
  fi
done
if [ "$first" != "$last" ]; then
  for backend in $backends; do
    for b in $builds; do
      awk -v be=$backend -v b=$b -v f=$first -v l=$last -v sf=${SECS[$backend$b$first]} -v sl=${SECS[$backend$b$last]} \
        -v mf=${PEAK[$backend$b$first]} -v ml=${PEAK[$backend$b$last]} 'BEGIN {
          printf "growth %s, %s: %d to %d persons (%.1f times) took %.2f times as long; peak memory %.1f to %.1f MiB\n",
            be, b, f, l, l / f, sl / sf, mf / 1024, ml / 1024 }'
    done
  done
fi

# Instructions executed, which the machine's load does not change.
if [ -n "${BENCH_CALLGRIND:-}" ] && command -v valgrind >/dev/null; then
  persons=$BENCH_CALLGRIND
  d=$work/callgrind
  mkdir -p "$d/files" "$d/run/a/b/c"
  "$bin/quindrel-admin" demo "$d/base.db" --persons "$persons" --days "$days" --from "$from" >/dev/null
  "$bin/quindrel-admin" ini demo "" ../../../../x.db >"$d/files/korvane.ini"
  for b in $builds; do
    cp "$d/base.db" "$d/x.db"
    rm -f "$d/x.db-wal" "$d/x.db-shm"
    ir=$(cd "$d/run/a/b/c" && valgrind --tool=callgrind --callgrind-out-file="$d/cg.out" "$(binof $b)/quindrel" \
      "$from" "$to" 00000001 99999999 BENCH 2>&1 | sed -n 's/.*Collected : \([0-9]*\).*/\1/p')
    echo "instructions, sqlite, $b, $persons persons: $ir"
    eval "ir_$b=$ir"
  done
  [ -n "$base" ] && awk -v a="$ir_base" -v b="$ir_new" 'BEGIN { printf "instructions: this build %.1f %% fewer than the baseline\n", 100 * (1 - b / a) }'
fi

# The report over a computed 500-person month (BENCH_REPORT=0 leaves it out).
if [ "${BENCH_REPORT:-1}" != 0 ]; then
  echo
  pg=${QUINDREL_BENCH_PG:-}
  [[ " $backends " == *" postgresql "* ]] && pg="host=$pghost port=$pgport user=$pguser"
  QUINDREL_BENCH_PG=$pg BENCH_BIN=$bin REPORT_BACKENDS="$backends" bash scripts/bench-report.sh
fi
