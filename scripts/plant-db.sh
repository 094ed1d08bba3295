# Sourced by the benchmark and the comparison: the PostgreSQL server their plants live on, and the
# result tables both read back to compare two runs.
#
# plant_pg_start WORK: the server named by QUINDREL_BENCH_PG, or a throwaway cluster (stopped by the
# caller through $pgdir); sets pghost, pgport, pguser and exports PGHOST and PGPORT for the batch.
plant_pg_start() {
  local pgbase=${QUINDREL_BENCH_PG:-}
  pgdir=""
  if [ -z "$pgbase" ]; then
    pgbase=$(bash "$repo/scripts/pg-cluster.sh" start 2>"$1/pg.dir")
    pgdir=$(tail -n1 "$1/pg.dir")
  fi
  pghost=$(sed -n 's/.*host=\([^ ]*\).*/\1/p' <<<"$pgbase"); pghost=${pghost:-127.0.0.1}
  [ -n "$pgdir" ] && pghost=$pgdir  # the throwaway cluster's Unix socket: the local connection of a plant
  pgport=$(sed -n 's/.*port=\([^ ]*\).*/\1/p' <<<"$pgbase"); pgport=${pgport:-5432}
  pguser=$(sed -n 's/.*user=\([^ ]*\).*/\1/p' <<<"$pgbase"); pguser=${pguser:-postgres}
  export PGHOST=$pghost PGPORT=$pgport
}

# pgsql STATEMENT [DATABASE]: one statement on that server, rows as plain text.
pgsql() {
  PGOPTIONS="-c client_min_messages=warning" psql "host=$pghost port=$pgport user=$pguser dbname=${2:-postgres}" -qAtc "$1"
}

# The result tables without their clock columns; each caller adds how it looks at the work list.
result_queries=(
  "select NzaSa, NzaApl, NzaApk, NzaApp, NzaPnr, NzaDtm, NzaBeg, NzaBbn, NzaBln, NzaBmk, NzaEdt, NzaEnd, NzaEbn,
   NzaEln, NzaEmk, NzaUbg, NzaRau, NzaVar, Nza00A, Nza00U, Nza00S, NzaEmo, NzaWtg, NzaJtg, NzaTtp, NzaJwo, NzaWoc,
   NzaPzm, NzaMaz, NzaNzr, NzaBzr, NzaUzr, NzaPzr, NzaRbz, NzaNza, NzaBzA, NzaUza, NzaPza, NzaAbz, NzaNzu, NzaBzu,
   NzaPzu, NzaUbz, NzaSol, NzaIst, NzaPau, NzaRf1, NzaRf2, NzaRf3, NzaFnr, NzaErf, NzaGum, NzaAum, NzaTnr
   from Kvs590Nza"
  "select ErrErf, ErrEdt, ErrBer, ErrPnr, ErrApl, ErrApk, ErrApp, ErrFnr, ErrBnr, ErrPgm, ErrFun, ErrObj from Kvs554Err"
  "select MrkKng, MrkApl, MrkApk, MrkApp, MrkPnr, MrkMdt, MrkObj, MrkBnr, MrkEsb from Kvs563Mrk"
  "select NzpAkz, NzpGvn, NzpGbi, NzpAak, NzpAan, NzpVfh, NzpNfh, NzpAus from Kvs591Nzp"
)
