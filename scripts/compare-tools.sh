#!/usr/bin/env bash
# Compares what two builds of the tools print about the same computed plants: the report (text, the three
# CSV files and the HTML page, under a few option sets), the summary and the person-day pick, on SQLite
# and on PostgreSQL. Each plant is made by the demo and computed once by the baseline's batch; then both
# builds' tools read that one database, and every output must be identical.
#   bash scripts/compare-tools.sh BASELINE_BUILD_DIR [NEW_BUILD_DIR]
# COMPARE_PLANTS="persons:days:seed ..." (default "12:9:1 40:20:2 25:14:7"), COMPARE_BACKENDS.
# PostgreSQL: QUINDREL_BENCH_PG, or a throwaway cluster. Exit code 1 when anything differs.
set -euo pipefail
base=$(cd "${1:?usage: compare-tools.sh BASELINE_BUILD_DIR [NEW_BUILD_DIR]}" && pwd)
new=${2:+$(cd "$2" && pwd)}
cd "$(dirname "$0")/.."
repo=$PWD
new=${new:-$repo/build}
# Each build's pick comes with its own script: the baseline's beside its build directory when it is there.
base_pick=$base/../scripts/pick-day.sh
[ -f "$base_pick" ] || base_pick=$repo/scripts/pick-day.sh
backends=${COMPARE_BACKENDS:-sqlite postgresql}
from=20261001
work=$(mktemp -d "${TMPDIR:-/tmp}/quindrel-compare-tools-XXXXXX")
pgdir=""
cleanup() { [ -n "$pgdir" ] && bash "$repo/scripts/pg-cluster.sh" stop "$pgdir"; rm -rf "$work"; }
trap cleanup EXIT
source scripts/plant-db.sh
if [[ " $backends " == *" postgresql "* ]]; then plant_pg_start "$work"; fi

# Everything one build prints about the database into the folder out: one file per output.
tools_output() {
  local bin=$1 pick=$2 db=$3 out=$4 to=$5 mid=$6
  mkdir -p "$out"
  local -a sets=(
    "full|--from $from --to $to"
    "persons|--from $from --to $to --persons 00000003 00000009 --margin 5"
    "part|--from $mid --to $to --margin 0"
    "one|--from $mid --to $mid --persons 00000001 00000002"
  )
  local s name opts
  for s in "${sets[@]}"; do
    name=${s%%|*}
    opts=${s#*|}
    # shellcheck disable=SC2086
    "$bin/quindrel-admin" report "$db" $opts --csv "$out/$name.csv" --html "$out/$name.html" \
      >"$out/$name.txt" 2>"$out/$name.err" || echo "exit $?" >>"$out/$name.err"
  done
  "$bin/quindrel-admin" summary "$db" >"$out/summary.txt" 2>&1 || echo "exit $?" >>"$out/summary.txt"
  bash "$pick" "$bin/quindrel-admin" "$db" >"$out/pick.txt" 2>&1 || echo "exit $?" >>"$out/pick.txt"
}

failed=0
for plant in ${COMPARE_PLANTS:-12:9:1 40:20:2 25:14:7}; do
  IFS=: read -r persons days seed <<<"$plant"
  to=$(date -d "$from + $((days - 1)) days" +%Y%m%d)
  mid=$(date -d "$from + $((days / 2)) days" +%Y%m%d)
  for backend in $backends; do
    name=qt${persons}x${days}s$seed
    d=$work/$backend-$name
    mkdir -p "$d/files" "$d/run/a/b/c"
    if [ $backend = sqlite ]; then
      db=$d/plant.db
      "$base/quindrel-admin" demo "$db" --persons "$persons" --days "$days" --from "$from" --seed "$seed" >/dev/null
      "$base/quindrel-admin" ini demo "" ../../../../plant.db >"$d/files/korvane.ini" 2>/dev/null
    else
      pgsql "DROP DATABASE IF EXISTS $name" >/dev/null
      pgsql "CREATE DATABASE $name" >/dev/null
      db="host=$pghost port=$pgport user=$pguser dbname=$name"
      "$base/quindrel-admin" demo "$db" --persons "$persons" --days "$days" --from "$from" --seed "$seed" >/dev/null
      "$base/quindrel-admin" ini "$pguser" "" "dbname=$name" >"$d/files/korvane.ini" 2>/dev/null
    fi
    (cd "$d/run/a/b/c" && "$base/quindrel" "$from" "$to" 00000001 99999999 RUN1 >/dev/null 2>&1) || true
    tools_output "$base" "$base_pick" "$db" "$d/base" "$to" "$mid"
    tools_output "$new" "$repo/scripts/pick-day.sh" "$db" "$d/new" "$to" "$mid"
    [ $backend = postgresql ] && pgsql "DROP DATABASE IF EXISTS $name" >/dev/null
    files=$(ls "$d/base" | wc -l)
    # A report that failed in both builds would compare equal: a refusal counts as a difference.
    for f in "$d"/base/*.err "$d"/new/*.err; do
      if [ -s "$f" ]; then echo "$backend $name: ${f#$d/} not empty: $(head -c 200 "$f")"; failed=1; fi
    done
    if diff -r "$d/base" "$d/new" >"$d/diff"; then
      echo "$backend $persons persons x $days days, seed $seed: identical ($files outputs, pick: $(head -c 40 "$d/base/pick.txt"))"
    else
      echo "$backend $persons persons x $days days, seed $seed: DIFFERENT"
      head -n 20 "$d/diff"
      failed=1
    fi
  done
done
exit $failed
