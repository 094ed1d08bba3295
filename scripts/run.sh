#!/usr/bin/env bash
# README command 1: builds Quindrel, lays out a demo deployment in demo/ (files/korvane.ini, a working
# directory four levels below it, a demo plant), runs a parameter run over every person and day and then
# a marker run, prints a summary read from the result tables, and writes the explanation page of one
# interesting person-day into demo/.
#   bash scripts/run.sh                 the plant in an SQLite file
#   bash scripts/run.sh --postgresql    the plant in PostgreSQL: the server named by QUINDREL_DEMO_PG
#                                       (host=... port=... user=...), or a throwaway cluster
#   DEMO_PERSONS=50 DEMO_DAYS=20 DEMO_SEED=1 size the plant
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
backend=sqlite
[ "${1:-}" = "--postgresql" ] && backend=postgresql
bash scripts/setup-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc 2>/dev/null || echo 2)" --target quindrel quindrel-admin >/dev/null
admin=$repo/build/quindrel-admin

persons=${DEMO_PERSONS:-50}
days=${DEMO_DAYS:-20}
seed=${DEMO_SEED:-1}
from=$(date -d "-$days days" +%Y%m%d)
to=$(date -d "-1 day" +%Y%m%d)
root=$repo/demo
work=$root/run/a/b/c          # the batch finds its configuration four levels up: ../../../../files
rm -rf "$root"
mkdir -p "$root/files" "$work"

pgdir=""
trap '[ -n "$pgdir" ] && bash "$repo/scripts/pg-cluster.sh" stop "$pgdir"' EXIT
if [ $backend = sqlite ]; then
  db=$root/plant.db
  service=../../../../plant.db  # relative to the working directory
  login=demo
else
  base=${QUINDREL_DEMO_PG:-}
  if [ -z "$base" ]; then
    base=$(bash scripts/pg-cluster.sh start 2>"$root/pg.dir")
    pgdir=$(tail -n1 "$root/pg.dir")
    echo "A throwaway PostgreSQL cluster for the demo: $base"
  fi
  host=$(sed -n 's/.*host=\([^ ]*\).*/\1/p' <<<"$base"); host=${host:-127.0.0.1}
  port=$(sed -n 's/.*port=\([^ ]*\).*/\1/p' <<<"$base"); port=${port:-5432}
  login=$(sed -n 's/.*user=\([^ ]*\).*/\1/p' <<<"$base"); login=${login:-postgres}
  PGOPTIONS="-c client_min_messages=warning" psql "host=$host port=$port user=$login dbname=postgres" -qAt \
    -c "DROP DATABASE IF EXISTS quindrel_demo" -c "CREATE DATABASE quindrel_demo" >/dev/null
  db="host=$host port=$port user=$login dbname=quindrel_demo"
  # Host and port reach the batch through libpq's environment: a configuration value holds 40 characters.
  service=dbname=quindrel_demo
  export PGHOST=$host PGPORT=$port
fi

"$admin" demo "$db" --persons "$persons" --days "$days" --from "$from" --seed "$seed"
"$admin" ini "$login" "" "$service" >"$root/files/korvane.ini"

cd "$work"
echo "Parameter run: quindrel $from $to 00000001 99999999 DEMO"
time "$repo/build/quindrel" "$from" "$to" 00000001 99999999 DEMO
echo "Marker run:    quindrel $from $to 00000000 00000000 DEMO"
"$repo/build/quindrel" "$from" "$to" 00000000 00000000 DEMO
# One interesting person-day (steps side by side, an interruption, a break), explained as a page.
read -r pnr day < <(bash "$repo/scripts/pick-day.sh" "$admin" "$db") || true
page=""
if [ -n "${pnr:-}" ]; then
  page=$root/explain-$pnr-$day.html
  "$admin" explain "$db" "$pnr" "$day" --html "$page" >/dev/null
fi
echo
"$admin" summary "$db"
echo "message log:              $work/Msg/Quindrel.Txt ($(grep -c $'\xfe' Msg/Quindrel.Txt) records)"
if [ -n "$page" ]; then
  echo "explained person-day:     person $pnr on $day (steps side by side, an interruption, a break)"
  echo "                          $page"
fi
echo "to browse the results:    $admin serve '$db'   (then open http://127.0.0.1:8080/)"
