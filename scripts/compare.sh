#!/usr/bin/env bash
# Compares what two builds of the batch write: both run over copies of the same demo plants, on SQLite and
# on PostgreSQL, a first run and a rerun over the results of the first; after each, the result tables
# (step and day rows, protocol rows, markers, run control, what is left of the work list) and the message
# log, its clock lines apart, must be identical.
#   bash scripts/compare.sh BASELINE_BUILD_DIR [NEW_BUILD_DIR]
# COMPARE_PLANTS="persons:days:seed ..." (default "12:9:1 40:20:2 25:14:7"), COMPARE_BACKENDS.
# PostgreSQL: QUINDREL_BENCH_PG, or a throwaway cluster. Exit code 1 when anything differs.
set -euo pipefail
# Build directories given relative to where the script was called from.
base=$(cd "${1:?usage: compare.sh BASELINE_BUILD_DIR [NEW_BUILD_DIR]}" && pwd)
new=${2:+$(cd "$2" && pwd)}
cd "$(dirname "$0")/.."
repo=$PWD
new=${new:-$repo/build}
backends=${COMPARE_BACKENDS:-sqlite postgresql}
from=20261001
work=$(mktemp -d "${TMPDIR:-/tmp}/quindrel-compare-XXXXXX")
pgdir=""
cleanup() { [ -n "$pgdir" ] && bash "$repo/scripts/pg-cluster.sh" stop "$pgdir"; rm -rf "$work"; }
trap cleanup EXIT
source scripts/plant-db.sh
if [[ " $backends " == *" postgresql "* ]]; then plant_pg_start "$work"; fi
queries=("${result_queries[@]}" "select MltErf, MltObj, MltPnr from Kvs561Mlt")
failed=0
for plant in ${COMPARE_PLANTS:-12:9:1 40:20:2 25:14:7}; do
  IFS=: read -r persons days seed <<<"$plant"
  to=$(date -d "$from + $((days - 1)) days" +%Y%m%d)
  for backend in $backends; do
    name=qc${persons}x${days}s$seed
    if [ $backend = sqlite ]; then
      "$new/quindrel-admin" demo "$work/$name.db" --persons "$persons" --days "$days" --from "$from" --seed "$seed" >/dev/null
    else
      pgsql "DROP DATABASE IF EXISTS ${name}tpl" >/dev/null
      pgsql "CREATE DATABASE ${name}tpl" >/dev/null
      "$new/quindrel-admin" demo "host=$pghost port=$pgport user=$pguser dbname=${name}tpl" --persons "$persons" \
        --days "$days" --from "$from" --seed "$seed" >/dev/null
    fi
    for b in base new; do
      bin=$([ $b = base ] && echo "$base" || echo "$new")
      d=$work/$backend-$name-$b
      mkdir -p "$d/files" "$d/run/a/b/c"
      if [ $backend = sqlite ]; then
        cp "$work/$name.db" "$d/plant.db"
        "$new/quindrel-admin" ini demo "" ../../../../plant.db >"$d/files/korvane.ini"
      else
        pgsql "DROP DATABASE IF EXISTS $name$b" >/dev/null
        pgsql "CREATE DATABASE $name$b TEMPLATE ${name}tpl" >/dev/null
        "$new/quindrel-admin" ini "$pguser" "" "dbname=$name$b" >"$d/files/korvane.ini"
      fi
      for pass in 1 2; do
        (cd "$d/run/a/b/c" && "$bin/quindrel" "$from" "$to" 00000001 99999999 "RUN$pass" >/dev/null 2>&1) || true
        for q in "${queries[@]}"; do
          if [ $backend = sqlite ]; then sqlite3 -separator '|' "$d/plant.db" "$q"; else pgsql "$q" "$name$b"; fi | sort
          echo "--"
        done >"$d/results$pass"
        grep -av '^System-' "$d/run/a/b/c/Msg/Quindrel.Txt" >"$d/log$pass" || true
      done
      [ $backend = postgresql ] && pgsql "DROP DATABASE IF EXISTS $name$b" >/dev/null
    done
    [ $backend = postgresql ] && pgsql "DROP DATABASE IF EXISTS ${name}tpl" >/dev/null
    for pass in 1 2; do
      a=$work/$backend-$name-base b=$work/$backend-$name-new
      if cmp -s "$a/results$pass" "$b/results$pass" && cmp -s "$a/log$pass" "$b/log$pass"; then
        echo "$backend $persons persons x $days days, seed $seed, run $pass: identical ($(grep -vc -- '^--$' "$a/results$pass") rows, $(grep -ac '^Message' "$a/log$pass") messages)"
      else
        echo "$backend $persons persons x $days days, seed $seed, run $pass: DIFFERENT"
        diff "$a/results$pass" "$b/results$pass" | head -n 8 || true
        diff "$a/log$pass" "$b/log$pass" | head -n 8 || true
        failed=1
      fi
    done
  done
done
exit $failed
