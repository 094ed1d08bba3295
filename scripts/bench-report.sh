#!/usr/bin/env bash
# The report's benchmark (scripts/bench.sh runs it last; alone it builds what it needs): a demo plant of
# REPORT_PERSONS (500) persons over REPORT_DAYS (30) days on SQLite and on PostgreSQL, computed by the
# batch, then `quindrel-admin report` over the whole period with its CSV and HTML files, timed as a whole
# command by /usr/bin/time (min, median and max of REPORT_RUNS, 5), and the database checked unchanged by it.
#   REPORT_PERSONS=500 REPORT_DAYS=30 REPORT_BACKENDS="sqlite postgresql" bash scripts/bench-report.sh
# PostgreSQL: the server named by QUINDREL_BENCH_PG (host=... port=... user=...), or a throwaway cluster.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
if [ -z "${BENCH_BIN:-}" ]; then
  bash scripts/setup-deps.sh
  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUINDREL_BENCH=ON -DQUINDREL_TESTS=OFF >/dev/null
  cmake --build build-bench -j"$(nproc 2>/dev/null || echo 2)" --target quindrel quindrel-admin >/dev/null
fi
bin=${BENCH_BIN:-$repo/build-bench}
persons=${REPORT_PERSONS:-500}
days=${REPORT_DAYS:-30}
runs=${REPORT_RUNS:-5}
backends=${REPORT_BACKENDS:-sqlite postgresql}
from=20261101
to=$(date -d "$from + $((days - 1)) days" +%Y%m%d)
work=$(mktemp -d "${TMPDIR:-/tmp}/quindrel-report-XXXXXX")
pgdir=""
cleanup() { [ -n "$pgdir" ] && bash "$repo/scripts/pg-cluster.sh" stop "$pgdir"; rm -rf "$work"; }
trap cleanup EXIT
source scripts/plant-db.sh
if [[ " $backends " == *" postgresql "* ]]; then plant_pg_start "$work"; fi

for backend in $backends; do
  d=$work/$backend
  mkdir -p "$d/files" "$d/run/a/b/c"
  if [ "$backend" = sqlite ]; then
    db=$d/plant.db svc=../../../../plant.db login=demo
  else
    pgsql "DROP DATABASE IF EXISTS qreport" >/dev/null
    pgsql "CREATE DATABASE qreport" >/dev/null
    db="host=$pghost port=$pgport user=$pguser dbname=qreport" svc=dbname=qreport login=$pguser
  fi
  "$bin/quindrel-admin" demo "$db" --persons "$persons" --days "$days" --from "$from" >/dev/null
  "$bin/quindrel-admin" ini "$login" "" "$svc" >"$d/files/korvane.ini" 2>/dev/null
  (cd "$d/run/a/b/c" && "$bin/quindrel" "$from" "$to" 00000001 99999999 BENCH)
  state() {
    if [ "$backend" = sqlite ]; then sha256sum "$db" | cut -d' ' -f1
    else for q in "${result_queries[@]}"; do pgsql "$q" qreport | sort; done | sha256sum | cut -d' ' -f1; fi
  }
  before=$(state)
  cmd=("$bin/quindrel-admin" report "$db" --from "$from" --to "$to" --csv "$d/r.csv" --html "$d/r.html")
  "${cmd[@]}" >"$d/r.txt"
  # Each run timed as a whole process by /usr/bin/time: wall and CPU seconds, peak resident memory.
  : >"$d/times.txt"
  for ((i = 0; i < runs; i++)); do
    /usr/bin/time -f "%e %U %S %M" -a -o "$d/times.txt" "${cmd[@]}" >/dev/null || { cat "$d/times.txt"; exit 1; }
  done
  # Min, median and max of the wall seconds; the median CPU seconds; the largest peak (KiB).
  median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
  {
    printf "  wall s (min, median, max): %s, %s, %s; CPU s median %s; peak MiB %s\n" \
      "$(cut -d' ' -f1 "$d/times.txt" | sort -n | head -1)" "$(cut -d' ' -f1 "$d/times.txt" | median)" \
      "$(cut -d' ' -f1 "$d/times.txt" | sort -n | tail -1)" "$(awk '{print $2 + $3}' "$d/times.txt" | median)" \
      "$(awk '$4 > m {m = $4} END {printf "%.1f", m / 1024}' "$d/times.txt")"
  } >"$d/bench.txt"
  after=$(state)
  pdays=$(sed -n '/^Timesheet/,/^all /p' "$d/r.txt" | grep -c '^[^ ]\+ \+[0-9]\{4\}-' || true)
  echo "report, $backend, $persons persons x $days days ($pdays person-days in the timesheet," \
    "$(($(grep -c '' "$d/r-exceptions.csv") - 1)) exceptions, $(sed -n 's/.*(\([0-9]*\) s; usage.*/x/p' "$d/r.txt" | wc -l)" \
    "days with shares lost to the ten-step limit); database $([ "$before" = "$after" ] && echo unchanged || echo CHANGED)"
  cat "$d/bench.txt"
  [ "$before" = "$after" ] || exit 1
  if [ "$backend" = postgresql ]; then pgsql "DROP DATABASE IF EXISTS qreport" >/dev/null; fi
done
