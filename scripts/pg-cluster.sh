#!/usr/bin/env bash
# A throwaway PostgreSQL cluster in a temporary folder, on a loopback port.
#   pg-cluster.sh start   prints the connection string of the new cluster's "postgres" database
#   pg-cluster.sh stop DIR
#   pg-cluster.sh halt DATADIR    stops the server of a data folder at once, leaving the folder
set -euo pipefail
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n1)
[ -x "$bindir/initdb" ] || { echo "PostgreSQL server binaries not found" >&2; exit 1; }

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

case "${1:-}" in
start)
  dir=$(mktemp -d "${TMPDIR:-/tmp}/quindrel-pg-XXXXXX")
  [ "$(id -u)" -eq 0 ] && chown postgres: "$dir"
  as_owner "$bindir/initdb" -D "$dir/data" -U postgres --auth=trust -E UTF8 --locale=C >"$dir/initdb.log" 2>&1 \
    || { cat "$dir/initdb.log" >&2; exit 1; }
  for port in $(shuf -i 41000-48999 -n 20); do
    if as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start \
         -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c max_connections=200 -c fsync=off -c full_page_writes=off" \
         >/dev/null 2>&1; then
      echo "host=127.0.0.1 port=$port user=postgres dbname=postgres"
      echo "$dir" >&2
      exit 0
    fi
  done
  cat "$dir/server.log" >&2
  exit 1
  ;;
halt)
  # A server's data folder, stopped at once (a test's leftover); the folder stays.
  data=${2:?usage: pg-cluster.sh halt DATADIR}
  as_owner "$bindir/pg_ctl" -D "$data" -m immediate -w stop >/dev/null 2>&1 || true
  ;;
stop)
  dir=${2:?usage: pg-cluster.sh stop DIR}
  as_owner "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$dir"
  ;;
*)
  echo "usage: pg-cluster.sh start | stop DIR | halt DATADIR" >&2
  exit 2
  ;;
esac
