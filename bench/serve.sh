#!/usr/bin/env bash
# serve's benchmark: a demo plant of SERVE_PERSONS (500) persons over SERVE_DAYS (30) days on SQLite and
# on PostgreSQL, computed by the batch, then `quindrel-admin serve` on it and three requests, each
# fetched by curl SERVE_RUNS (5) times after one fetch that is not counted:
#   period    the period page over all the days and persons (timesheet, orders, exceptions)
#   day       the person-day page of the busiest person-day (the first `quindrel-admin pick` names)
#   workbook  the period's three tables as one workbook (fetched once, not repeated)
# Each line gives the request's wall time from curl's connect to the last byte (min, median, max) and
# the answer's size in bytes; the database is checked unchanged by the whole session.
#   SERVE_PERSONS=500 SERVE_DAYS=30 SERVE_RUNS=5 SERVE_BACKENDS="sqlite postgresql" bash bench/serve.sh
# BENCH_BIN=DIR takes quindrel and quindrel-admin from a release build there instead of building
# build-bench. PostgreSQL: the server named by QUINDREL_BENCH_PG (host=... port=... user=...), or a
# throwaway cluster.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
if [ -z "${BENCH_BIN:-}" ]; then
  bash scripts/setup-deps.sh
  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUINDREL_BENCH=ON -DQUINDREL_TESTS=OFF >/dev/null
  cmake --build build-bench -j"$(nproc 2>/dev/null || echo 2)" --target quindrel quindrel-admin >/dev/null
fi
bin=$(cd "${BENCH_BIN:-$repo/build-bench}" && pwd)
persons=${SERVE_PERSONS:-500}
days=${SERVE_DAYS:-30}
runs=${SERVE_RUNS:-5}
backends=${SERVE_BACKENDS:-sqlite postgresql}
from=20261101
to=$(date -d "$from + $((days - 1)) days" +%Y%m%d)
work=$(mktemp -d "${TMPDIR:-/tmp}/quindrel-serve-XXXXXX")
pgdir=""
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  [ -n "$pgdir" ] && bash "$repo/scripts/pg-cluster.sh" stop "$pgdir"
  rm -rf "$work"
}
trap cleanup EXIT
source scripts/plant-db.sh
if [[ " $backends " == *" postgresql "* ]]; then plant_pg_start "$work"; fi

# fetch FILE URL: one request; appends "STATUS BYTES SECONDS" to FILE and fails on anything but 200.
fetch() {
  local line
  line=$(curl -sS -o /dev/null --max-time 600 -w '%{http_code} %{size_download} %{time_total}' "$2")
  echo "$line" >>"$1"
  [ "${line%% *}" = 200 ] || { echo "$2 answered $line" >&2; return 1; }
}

# measure NAME URL COUNT: one fetch not counted when COUNT > 1, then COUNT counted; prints the line.
measure() {
  local file=$d/$1.times
  : >"$file"
  [ "$3" -gt 1 ] && fetch /dev/null "$2"
  for _ in $(seq "$3"); do fetch "$file" "$2"; done
  sort -n -k3 "$file" | awk -v name="$1" -v n="$3" '
    { s[NR] = $3; bytes = $2 }
    END { m = (n % 2) ? s[(n + 1) / 2] : (s[n / 2] + s[n / 2 + 1]) / 2
          if (n == 1) printf "  %-9s wall s %.3f (once), %d bytes\n", name, s[1], bytes
          else printf "  %-9s wall s min %.3f, median %.3f, max %.3f (%d runs), %d bytes\n", name, s[1], m, s[n], n, bytes }'
}

for backend in $backends; do
  d=$work/$backend
  mkdir -p "$d/files" "$d/run/a/b/c"
  if [ "$backend" = sqlite ]; then
    db=$d/plant.db svc=../../../../plant.db login=demo
  else
    pgsql "DROP DATABASE IF EXISTS qserve" >/dev/null
    pgsql "CREATE DATABASE qserve" >/dev/null
    db="host=$pghost port=$pgport user=$pguser dbname=qserve" svc=dbname=qserve login=$pguser
  fi
  "$bin/quindrel-admin" demo "$db" --persons "$persons" --days "$days" --from "$from" >/dev/null
  "$bin/quindrel-admin" ini "$login" "" "$svc" >"$d/files/korvane.ini" 2>/dev/null
  (cd "$d/run/a/b/c" && "$bin/quindrel" "$from" "$to" 00000001 99999999 BENCH >/dev/null)
  read -r pnr day < <("$bin/quindrel-admin" pick "$db")
  state() {
    if [ "$backend" = sqlite ]; then sha256sum "$db" | cut -d' ' -f1
    else for q in "${result_queries[@]}"; do pgsql "$q" qserve | sort; done | sha256sum | cut -d' ' -f1; fi
  }
  before=$(state)

  "$bin/quindrel-admin" serve "$db" --listen 127.0.0.1:0 >"$d/serve.out" 2>&1 &
  server=$!
  for _ in $(seq 600); do  # the address it took, printed once it listens (a minute at most)
    grep -q 'listening on' "$d/serve.out" && break
    kill -0 "$server" 2>/dev/null || { cat "$d/serve.out"; exit 1; }
    sleep 0.1
  done
  url=$(sed -n 's/.*listening on \(http[^ ]*\).*/\1/p' "$d/serve.out")
  [ -n "$url" ] || { cat "$d/serve.out"; exit 1; }

  echo "serve, $backend, $persons persons x $days days, load average $(cut -d' ' -f1-3 /proc/loadavg) before"
  measure period "${url}?from=$from&to=$to" "$runs"
  measure day "${url}day?pnr=$pnr&day=$day&from=$from&to=$to" "$runs"
  measure workbook "${url}download?table=all&format=xlsx&from=$from&to=$to" 1
  kill "$server"
  wait "$server" || true
  server=""
  after=$(state)
  echo "  (the person-day: person $pnr on $day; database $([ "$before" = "$after" ] && echo unchanged || echo CHANGED))"
  [ "$before" = "$after" ] || exit 1
  if [ "$backend" = postgresql ]; then pgsql "DROP DATABASE IF EXISTS qserve" >/dev/null; fi
done
