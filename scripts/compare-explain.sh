#!/usr/bin/env bash
# Compares what two builds of the companion tool write: the demo plant (its SQLite dump, for the same
# seed), explain's text, SVG and HTML for several person-days of a plant the batch computed (and its
# answers to a person or day that does not exist), and run's summary with the rows it leaves.
#   bash scripts/compare-explain.sh BASELINE_BUILD_DIR [NEW_BUILD_DIR]
# COMPARE_PLANTS="persons:days:seed ..." (default "40:20:2 12:9:1"), COMPARE_DAYS (person-days explained
# per plant besides the one scripts/pick-day.sh names, default 6; "all": every person and calendar day of
# the run's range). SQLite only. Exit code 1 when anything
# differs.
set -euo pipefail
base=$(cd "${1:?usage: compare-explain.sh BASELINE_BUILD_DIR [NEW_BUILD_DIR]}" && pwd)
new=${2:+$(cd "$2" && pwd)}
cd "$(dirname "$0")/.."
repo=$PWD
new=${new:-$repo/build}
from=20261001
work=$(mktemp -d "${TMPDIR:-/tmp}/quindrel-compare-explain-XXXXXX")
trap 'rm -rf "$work"' EXIT
source scripts/plant-db.sh
failed=0

# same WHAT FILE_A FILE_B: says whether both are identical, with the start of the difference when not.
same() {
  if cmp -s "$2" "$3"; then
    echo "$1: identical"
  else
    echo "$1: DIFFERENT"
    diff "$2" "$3" | head -n 8 || true
    failed=1
  fi
}

for plant in ${COMPARE_PLANTS:-40:20:2 12:9:1}; do
  IFS=: read -r persons days seed <<<"$plant"
  to=$(date -d "$from + $((days - 1)) days" +%Y%m%d)
  name=p${persons}x${days}s$seed
  # The demo plant, made by each build.
  for b in base new; do
    bin=$([ $b = base ] && echo "$base" || echo "$new")
    mkdir -p "$work/$b-$name/files" "$work/$b-$name/run/a/b/c"
    before=$(date +%F)
    "$bin/quindrel-admin" demo "$work/$b-$name/demo.db" --persons "$persons" --days "$days" --from "$from" \
      --seed "$seed" 2>&1 | sed "s|$work/$b-|WORK/|" >"$work/$b-$name/demo.out"
    # The demo stamps its rows with the clock's time.
    sqlite3 "$work/$b-$name/demo.db" .dump |
      sed -E "s/'($before|$(date +%F)) [0-9]{2}:[0-9]{2}:[0-9]{2}'/'NOW'/g" >"$work/$b-$name/demo.dump"
  done
  same "$name demo dump" "$work/base-$name/demo.dump" "$work/new-$name/demo.dump"
  same "$name demo output" "$work/base-$name/demo.out" "$work/new-$name/demo.out"
  # run over the baseline's plant, each build's run starting its own build's batch, with two workers.
  for b in base new; do
    bin=$([ $b = base ] && echo "$base" || echo "$new")
    d=$work/$b-$name
    cp "$work/base-$name/demo.db" "$d/plant.db"
    "$bin/quindrel-admin" ini demo "" ../../../../plant.db >"$d/files/korvane.ini" 2>/dev/null
    # The run's own timings (seconds, person-days per second) differ from run to run.
    (cd "$d/run/a/b/c" && "$bin/quindrel-admin" run "$from" "$to" 00000001 99999999 RUN1 --jobs 2 2>&1 || true) |
      sed -E 's/[0-9]+\.[0-9]+ s, [0-9]+\.[0-9]+ person-days\/s/T s, R person-days\/s/' >"$d/run.out"
    for q in "${result_queries[@]}"; do
      sqlite3 -separator '|' "$d/plant.db" "$q" | sort
      echo "--"
    done >"$d/results"
  done
  same "$name run summary" "$work/base-$name/run.out" "$work/new-$name/run.out"
  same "$name run rows" "$work/base-$name/results" "$work/new-$name/results"
  # explain over the plant the baseline's run computed (explain changes nothing).
  db=$work/base-$name/plant.db
  # The pick only names a day to explain; the build that has the pick command names it.
  picked=$(bash scripts/pick-day.sh "$new/quindrel-admin" "$db" || bash scripts/pick-day.sh "$base/quindrel-admin" "$db" || true)
  if [ "${COMPARE_DAYS:-6}" = all ]; then
    # Every person and every day of the plant's calendar in the run's range.
    others=$(sqlite3 -separator ' ' "$db" "select PrvPnr, replace(substr(BakDtm, 1, 10), '-', '') from Kvs510Prv,
             Kvs133Bak where substr(BakDtm, 1, 10) between '${from:0:4}-${from:4:2}-${from:6:2}' and
             '${to:0:4}-${to:4:2}-${to:6:2}' order by PrvPnr, BakDtm")
  else
    others=$(sqlite3 -separator ' ' "$db" "select NzaPnr, substr(replace(NzaDtm, '-', ''), 1, 8) from Kvs590Nza
             group by NzaPnr, NzaDtm order by sum(NzaSa = 6) desc, NzaPnr, NzaDtm limit ${COMPARE_DAYS:-6}")
  fi
  quiet=$(sqlite3 -separator ' ' "$db" "select PrvPnr, '$from' from Kvs510Prv order by PrvPnr desc limit 1")
  n=0
  while read -r pnr day; do
    [ -z "$pnr" ] && continue
    n=$((n + 1))
    for b in base new; do
      bin=$([ $b = base ] && echo "$base" || echo "$new")
      out=$work/$b-$name/explain$n
      code=0
      "$bin/quindrel-admin" explain "$db" "$pnr" "$day" --svg "$out.svg" --html "$out.html" >"$out.txt" \
        2>"$out.err" || code=$?
      echo "exit code $code" >>"$out.err"
    done
    for part in txt err svg html; do
      a=$work/base-$name/explain$n.$part b=$work/new-$name/explain$n.$part
      if [ -e "$a" ] || [ -e "$b" ]; then same "$name explain $pnr $day $part" "$a" "$b"; fi
    done
  done <<<"$picked
$others
$quiet
99999998 $from
00000001 20991231"
  echo "$name: $n person-days explained by both builds"
done
exit $failed
