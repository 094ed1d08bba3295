#!/usr/bin/env bash
# The benchmark (not part of the tests): the batch over demo plants of two sizes, on SQLite and on
# PostgreSQL, and over the largest plant again with a large history. For each it prints person-days per
# second, the CPU time of the batch and of the PostgreSQL server, the statements and the round trips
# awaited per person-day, the peak memory, and the bare cost of the run's own statements replayed through
# the database's C interface; then the figures side by side: PostgreSQL over SQLite per person-day, the
# growth from the smallest to the largest plant and from the plain plant to the one with history, and,
# with a baseline build, the baseline's time over this build's.
#   BENCH_SIZES="50 500" BENCH_DAYS=20 BENCH_BACKENDS="sqlite postgresql" BENCH_REPEAT=3 bash scripts/bench.sh
# BENCH_BASELINE=DIR      a build directory of an earlier version (its quindrel); every timed run is then
#                         made with both builds in turn on fresh copies of one plant (baseline, this,
#                         baseline, this, ...), so that a machine shared with other work slows both alike,
#                         and the two builds' result tables and message logs are compared
# BENCH_BASELINE_REF=REV  builds REV (a commit of this repository) as the baseline, in build-bench-base
# BENCH_REPLAY=0          leaves out the bare replay
# BENCH_HISTORY=0         leaves out the runs over the largest plant with a history: 1,000,000 older
#                         result rows (BENCH_HISTORY_ROWS), 200,000 older work-list and protocol rows
#                         (BENCH_HISTORY_OTHER) made by SQL on a copy of the plant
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

# CPU seconds used so far by the throwaway cluster's postmaster and its children that have ended: the
# batch's server process ends with its run and is reaped, and its time is added to the postmaster's
# (a live process's time is left out: one that ended between two looks would be counted and then
# lost). 0 on SQLite or a server of its own.
clk=$(getconf CLK_TCK)
server_cpu() {
  local pm
  if [ "$1" != postgresql ] || [ -z "$pgdir" ] || ! pm=$(head -n1 "$pgdir/data/postmaster.pid" 2>/dev/null); then
    echo 0
    return
  fi
  sleep 0.2  # the postmaster reaps an ended server process at once, but not before we look
  sed 's/^.*) //' "/proc/$pm/stat" | awk -v clk=$clk '{ printf "%.2f", ($12 + $13 + $14 + $15) / clk }'
}

# history BACKEND DB: adds a large history before the plant's first day, by SQL. Older step rows copy
# the plant's work steps (the same workplaces, orders, operations and persons, so that they share the
# result keys' leading columns), 20 days further back each time; older day rows, one per person and
# older day; work-list rows of earlier runs under other keys; protocol rows of earlier days.
history() {
  local backend=$1 db=$2 n steps days pnr stamp mdt now day dayof series big
  hrows=${BENCH_HISTORY_ROWS:-1000000} other=${BENCH_HISTORY_OTHER:-200000}
  if [ $backend = sqlite ]; then q() { sqlite3 "$db" "$1"; }; else q() { pgsql "$1" "$db"; }; fi
  steps=$(q "select count(*) from Kvs590Nza where NzaSa = 1")
  days=$(q "select count(*) from (select distinct NzaPnr, substr(cast(NzaDtm as text), 1, 10) from Kvs590Nza where NzaSa = 1) x")
  n=$(( (hrows + steps + days - 1) / (steps + days) ))
  series="with recursive s(j) as (select 1 union all select j + 1 from s where j < $n)"
  big="with recursive s(j) as (select 1 union all select j + 1 from s where j < $other)"
  if [ $backend = sqlite ]; then
    older() { echo "datetime($1, '-' || (20 * j) || ' days')"; }
    pnr="substr('00000000' || (j % $persons + 1), -8)"
    day="datetime('2026-09-30', '-' || (j / $persons) || ' days')"
    stamp="strftime('%Y%m%d%H%M%S', datetime('2026-09-01', '-' || (j / 1000) || ' days'))"
    mdt="datetime('2026-09-01 06:00:00', '-' || (j / 1000) || ' days')"
    now="datetime('now', 'localtime')"
    dayof="date(NzaDtm)"
  else
    older() { echo "$1 - 20 * j * interval '1 day'"; }
    pnr="lpad((j % $persons + 1)::text, 8, '0')"
    day="timestamp '2026-09-30' - (j / $persons) * interval '1 day'"
    stamp="to_char(timestamp '2026-09-01' - (j / 1000) * interval '1 day', 'YYYYMMDDHH24MISS')"
    mdt="timestamp '2026-09-01 06:00:00' - (j / 1000) * interval '1 day'"
    now="localtimestamp(0)"
    dayof="date_trunc('day', NzaDtm)"
  fi
  q "$series insert into Kvs590Nza (NzaSa, NzaApl, NzaApk, NzaApp, NzaPnr, NzaDtm, NzaEdt, NzaNzr, NzaBzr, NzaErf, NzaDat)
     select 6, NzaApl, NzaApk, NzaApp, NzaPnr, $(older NzaDtm), $(older NzaEdt), 100.3, 120.3, 'Nza_MPA', $now
     from Kvs590Nza, s where NzaSa = 1 and true on conflict do nothing" >/dev/null
  q "$series insert into Kvs590Nza (NzaSa, NzaPnr, NzaDtm, NzaEdt, NzaIst, NzaErf, NzaDat)
     select 7, NzaPnr, $(older "min($dayof)"), $(older "min($dayof)"), 480.0, 'Nza_MPA', $now
     from Kvs590Nza, s where NzaSa = 1 group by NzaPnr, $dayof, j on conflict do nothing" >/dev/null
  q "$big insert into Kvs561Mlt (MltErf, MltDat, MltLfn, MltObj, MltPnr, MltMdt)
     select 'HIST', $stamp, j % 1000, 'KO', $pnr, $mdt from s" >/dev/null
  q "$big insert into Kvs554Err (ErrErf, ErrEdt, ErrBer, ErrPnr, ErrFnr, ErrBnr, ErrPgm, ErrFun, ErrDat)
     select 'HIST', $day, 'BDE', $pnr, 7003, 0, 'Nza_MPA', 'NZM', $now from s" >/dev/null
  # An old plant's tables have their statistics, and on PostgreSQL their visibility map.
  if [ $backend = sqlite ]; then q "ANALYZE" >/dev/null; else q "VACUUM ANALYZE" >/dev/null; fi
  HROWS[$backend]=$(q "select count(*) from Kvs590Nza where NzaSa > 5")
}

printf '%-10s %-5s %-7s %7s %8s %8s %8s %8s %9s %9s %7s %7s %7s %7s %8s %8s %7s\n' backend build plant persons p-days \
  seconds p-days/s ms/p-day cpu-ms/pd srv-ms/pd writes reads cursors waits peak-MiB bare-s ratio
declare -A SECS PDAYS PEAK CALLS RESULTS HROWS CPU SRV
hist_persons=""
[ "${BENCH_HISTORY:-1}" != 0 ] && hist_persons=$(tr ' ' '\n' <<<"$sizes" | sed '/^$/d' | tail -n1)

# fresh BACKEND COPY [SOURCE]: a copy of the pristine plant (SOURCE: base, or hist with its history)
# under the name COPY, and a deployment of its own (configuration, message log) in $d/COPY; sets svc
# (the configured service), raw (the replay's connection) and db (what dump reads).
fresh() {
  local backend=$1 copy=$2 src=${3:-base}
  d=$work/$backend-$persons
  rm -rf "${d:?}/$copy"
  mkdir -p "$d/$copy/files" "$d/$copy/run/a/b/c"
  local login=$([ $backend = sqlite ] && echo demo || echo "$pguser")
  if [ $backend = sqlite ]; then
    cp "$d/$src.db" "$d/$copy/plant.db"
    svc=../../../../plant.db raw=$d/$copy/plant.db db=$d/$copy/plant.db
  else
    local name=qb${persons}$copy try
    pgsql "DROP DATABASE IF EXISTS $name" >/dev/null
    # A template must have no other session: autovacuum may have started one on a plant just loaded.
    for try in 1 2 3 4 5; do
      pgsql "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = 'qb${persons}$src'" >/dev/null
      pgsql "CREATE DATABASE $name TEMPLATE qb${persons}$src" >/dev/null 2>&1 && break
      [ $try = 5 ] && pgsql "CREATE DATABASE $name TEMPLATE qb${persons}$src" >/dev/null
      sleep 1
    done
    # Host and port reach the batch through libpq's environment (PGHOST, PGPORT): a socket path would
    # not fit the 40 characters of a configuration value.
    svc=dbname=$name raw="host=$pghost port=$pgport user=$pguser dbname=$name" db=$name
  fi
  "$bin/quindrel-admin" ini "$login" "" "$svc" >"$d/$copy/files/korvane.ini" 2>/dev/null
}
drop() {
  if [ "$1" = postgresql ]; then pgsql "DROP DATABASE IF EXISTS qb${persons}$2" >/dev/null
  else rm -f "$work/$1-$persons/$2/plant.db"* "$work/$1-$persons/$2.db"; fi
}

# timed PLANT:SOURCE ...: the timed runs of every backend, plant and build over fresh copies of SOURCE
# (base, or hist with its history), each plant and build in turn within one repeat, so that a load that
# comes and goes meets them alike; the replay (plain plant only); one line of figures each, keyed by PLANT
# (a size, or "h" and a size).
timed() {
  local r backend b pair plant src
  local -A secs_all cpu_all srv_all bare_all kb_all stats
  for ((r = 1; r <= repeat; r++)); do
    for backend in $backends; do
      for pair in "$@"; do
        plant=${pair%%:*} src=${pair#*:}
        for b in $builds; do
          local k=$backend$b$plant server0 server1
          fresh $backend "t$b" $src
          server0=$(server_cpu $backend)
          (cd "$d/t$b/run/a/b/c" && QUINDREL_STATS=1 /usr/bin/time -f "time %e %M %U %S" "$(binof $b)/quindrel" "$from" "$to" \
            00000001 99999999 BENCH) 2>"$d/t$b.err"
          server1=$(server_cpu $backend)
          read -r secs kb usr sys < <(sed -n 's/^time \([0-9.]*\) \([0-9]*\) \([0-9.]*\) \([0-9.]*\)/\1 \2 \3 \4/p' "$d/t$b.err")
          secs_all[$k]="${secs_all[$k]:-} $secs"
          cpu_all[$k]="${cpu_all[$k]:-} $(awk -v u=$usr -v s=$sys 'BEGIN { print u + s }')"
          srv_all[$k]="${srv_all[$k]:-} $(awk -v a=$server0 -v b=$server1 'BEGIN { print b - a }')"
          [ "$kb" -gt "${kb_all[$k]:-0}" ] && kb_all[$k]=$kb
          stats[$k]=$(sed -n \
            's/^quindrel: person-days \([0-9]*\), writes \([0-9]*\), single-row reads \([0-9]*\), cursors \([0-9]*\)\(, round trips awaited \([0-9]*\)\)\{0,1\}.*/\1 \2 \3 \4 \6/p' \
            "$d/t$b.err")
          # The last repeat's copies stay for the comparison of the builds' results.
          if [ $r -eq "$repeat" ]; then
            dump $backend "$db" >"$d/t$b$plant.results"
            grep -av '^System-' "$d/t$b/run/a/b/c/Msg/Quindrel.Txt" >"$d/t$b$plant.log" 2>/dev/null || true
          fi
          drop $backend "t$b"
        done
        if [ "${BENCH_REPLAY:-1}" != 0 ] && [ $src = base ]; then
          fresh $backend replay
          bare=$("$bin/replay" "$d/trace.txt" "$raw" | sed -n 's/^replay: \([0-9.]*\) s.*/\1/p')
          bare_all[$backend]="${bare_all[$backend]:-} $bare"
          drop $backend replay
        fi
      done
    done
  done
  for pair in "$@"; do
    plant=${pair%%:*} src=${pair#*:}
    for backend in $backends; do
      d=$work/$backend-$persons
      for b in $builds; do
        local k=$backend$b$plant
        read -r pdays writes reads cursors waits <<<"${stats[$k]}"
        secs=$(median <<<"${secs_all[$k]}")
        cpu=$(median <<<"${cpu_all[$k]}")
        srv=$(median <<<"${srv_all[$k]}")
        bare=$([ $b = new ] && [ $src = base ] && [ -n "${bare_all[$backend]:-}" ] && median <<<"${bare_all[$backend]}" || echo 0)
        [ -n "${BENCH_VERBOSE:-}" ] && echo "  $backend $b $plant: runs${secs_all[$k]}; cpu${cpu_all[$k]}; server${srv_all[$k]}; bare${bare_all[$backend]:-}" >&2
        SECS[$k]=$secs PDAYS[$backend$plant]=$pdays PEAK[$k]=${kb_all[$k]}
        CALLS[$k]=${secs_all[$k]} CPU[$k]=$cpu SRV[$k]=$srv
        awk -v be=$backend -v bl=$b -v pl=$([ $src = base ] && echo plain || echo history) -v p=$persons -v pd=$pdays \
          -v s=$secs -v cpu=$cpu -v srv=$srv -v w=$writes -v r=$reads -v c=$cursors -v wt="${waits:-}" -v kb=${kb_all[$k]} \
          -v bare=$bare 'BEGIN {
            printf "%-10s %-5s %-7s %7d %8d %8.2f %8.1f %8.3f %9.3f %9s %7.1f %7.1f %7.1f %7s %8.1f %8s %7s\n", be, bl, pl, p,
              pd, s, pd / s, 1000 * s / pd, 1000 * cpu / pd, (be == "postgresql" && srv > 0 ? sprintf("%.3f", 1000 * srv / pd) : "-"),
              w / pd, r / pd, c / pd, (wt != "" && be == "postgresql" ? sprintf("%.1f", wt / pd) : "-"), kb / 1024,
              (bare > 0 ? sprintf("%.2f", bare) : "-"), (bare > 0 ? sprintf("%.2f", s / bare) : "-") }'
      done
      if [ -n "$base" ]; then
        if cmp -s "$d/tbase$plant.results" "$d/tnew$plant.results" && cmp -s "$d/tbase$plant.log" "$d/tnew$plant.log"; then
          RESULTS[$backend$plant]=identical
        else
          RESULTS[$backend$plant]=DIFFERENT
          diff "$d/tbase$plant.results" "$d/tnew$plant.results" | head -n 10 >&2 || true
          diff "$d/tbase$plant.log" "$d/tnew$plant.log" | head -n 10 >&2 || true
        fi
      fi
    done
  done
}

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
  # The statement sequence to replay, from one traced run.
  if [ "${BENCH_REPLAY:-1}" != 0 ]; then
    for backend in $backends; do
      fresh $backend traced
      (cd "$d/traced/run/a/b/c" && QUINDREL_TRACE="$d/trace.txt" "$bin/quindrel" "$from" "$to" 00000001 99999999 BENCH)
      drop $backend traced
    done
  fi
  if [ "$persons" = "$hist_persons" ]; then
    for backend in $backends; do
      d=$work/$backend-$persons
      if [ $backend = sqlite ]; then cp "$d/base.db" "$d/hist.db"; history sqlite "$d/hist.db"
      else
        pgsql "DROP DATABASE IF EXISTS qb${persons}hist" >/dev/null
        pgsql "CREATE DATABASE qb${persons}hist TEMPLATE qb${persons}base" >/dev/null
        history postgresql "qb${persons}hist"
      fi
      echo "history, $backend: ${HROWS[$backend]} result rows in all, $other work-list and protocol rows" >&2
    done
    timed $persons:base h$persons:hist
    for backend in $backends; do drop $backend hist; done
  else
    timed $persons:base
  fi
  for backend in $backends; do drop $backend base; done
done
echo "seconds, cpu-ms/pd (the batch's user and system time), srv-ms/pd (the throwaway PostgreSQL cluster's)"
echo "and bare-s are medians of $repeat runs; writes, reads, cursors and waits (round trips awaited) are per"
echo "person-day; ratio is the run's time over the bare replay's."
echo

# The figures side by side.
first=$(tr ' ' '\n' <<<"$sizes" | sed '/^$/d' | head -n1)
last=$(tr ' ' '\n' <<<"$sizes" | sed '/^$/d' | tail -n1)
# Per-pair ratios: the runs of a pair follow each other, so that a load that comes and goes meets both.
pairs() { paste -d' ' <(tr ' ' '\n' <<<"$1" | sed '/^$/d') <(tr ' ' '\n' <<<"$2" | sed '/^$/d') | awk '{ printf " %.4f", $1 / $2 }'; }
for plant in $sizes ${hist_persons:+h$hist_persons}; do
  label=$([ "${plant#h}" = "$plant" ] && echo "$plant persons" || echo "${plant#h} persons with history")
  if [[ " $backends " == *" sqlite "* && " $backends " == *" postgresql "* ]]; then
    for b in $builds; do
      awk -v l="$label" -v b=$b -v pg=${SECS[postgresql$b$plant]} -v sq=${SECS[sqlite$b$plant]} \
        -v pdp=${PDAYS[postgresql$plant]} -v pds=${PDAYS[sqlite$plant]} -v pc=${CPU[postgresql$b$plant]} \
        -v ps=${SRV[postgresql$b$plant]} -v sc=${CPU[sqlite$b$plant]} 'BEGIN {
          printf "PostgreSQL / SQLite per person-day, %s, %s: %.3f / %.3f ms = %.2f; CPU (batch and server) %.3f / %.3f ms = %.2f\n",
            b, l, 1000 * pg / pdp, 1000 * sq / pds, (pg / pdp) / (sq / pds), 1000 * (pc + ps) / pdp, 1000 * sc / pds,
            ((pc + ps) / pdp) / (sc / pds) }'
    done
  fi
  if [ -n "$base" ]; then
    for backend in $backends; do
      r=$(pairs "${CALLS[$backend"base"$plant]}" "${CALLS[$backend"new"$plant]}" | median)
      awk -v l="$label" -v be=$backend -v bs=${SECS[$backend"base"$plant]} -v ns=${SECS[$backend"new"$plant]} \
        -v bc=${CPU[$backend"base"$plant]} -v nc=${CPU[$backend"new"$plant]} -v bv=${SRV[$backend"base"$plant]} \
        -v nv=${SRV[$backend"new"$plant]} -v r=$r -v res=${RESULTS[$backend$plant]} 'BEGIN {
          printf "%s, %s: baseline %.2f s, this build %.2f s: %.1f %% faster (median of the pairs: %.1f %%); CPU %.2f against %.2f s (%.1f %% less); results %s\n",
            be, l, bs, ns, 100 * (1 - ns / bs), 100 * (1 - 1 / r), nc + nv, bc + bv, 100 * (1 - (nc + nv) / (bc + bv)), res }'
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

# The history's growth: the time over the largest plant with its history over the time without.
if [ -n "$hist_persons" ]; then
  for backend in $backends; do
    for b in $builds; do
      awk -v be=$backend -v b=$b -v p=$hist_persons -v sp=${SECS[$backend$b$hist_persons]} -v sh=${SECS[$backend$b"h"$hist_persons]} \
        -v cp=${CPU[$backend$b$hist_persons]} -v ch=${CPU[$backend$b"h"$hist_persons]} \
        -v vp=${SRV[$backend$b$hist_persons]} -v vh=${SRV[$backend$b"h"$hist_persons]} 'BEGIN {
          printf "growth with history %s, %s, %d persons: %.2f times the plain time (CPU, batch and server: %.2f times)\n",
            be, b, p, sh / sp, (ch + vh) / (cp + vp) }'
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
