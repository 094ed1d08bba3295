#!/usr/bin/env bash
# Names one interesting person-day of a computed plant, "PERSON DAY" on standard output: one with steps
# side by side, an interruption and a break, the one with the most step rows first; failing such a day,
# the first with step rows. Nothing when the plant has no step rows.
#   bash scripts/pick-day.sh ADMIN DATABASE     ADMIN the quindrel-admin binary, DATABASE as for explain
set -euo pipefail
admin=$1
db=$2
if [[ $db == postgres://* || $db == postgresql://* || $db == *=* ]]; then
  day="to_char(NzaDtm, 'YYYYMMDD')"
  query() { PGOPTIONS="-c client_min_messages=warning" psql "$db" -qAt -F ' ' -c "$1"; }
else
  day="substr(replace(NzaDtm, '-', ''), 1, 8)"
  query() { sqlite3 -separator ' ' "${db#sqlite:}" "$1"; }
fi
steps="from Kvs590Nza where NzaSa=6 group by NzaPnr, NzaDtm"
candidates=$(query "select NzaPnr, $day $steps having count(*) >= 2 and sum(NzaUzr + NzaUza) > 0 and
                    sum(NzaPzr + NzaPza) > 0 order by count(*) desc, NzaPnr, NzaDtm limit 40")
while read -r pnr d; do
  [ -z "$pnr" ] && continue
  text=$("$admin" explain "$db" "$pnr" "$d" 2>/dev/null) || continue
  # Steps side by side share an interval ("1/2"); the interruption and the break show in the flags.
  if grep -q ' 1/[2-9]' <<<"$text" && grep -q ' interrupted' <<<"$text" && grep -Eq ' [01] 1 [01] 1  ' <<<"$text"; then
    echo "$pnr $d"
    exit 0
  fi
done <<<"$candidates"
query "select NzaPnr, $day $steps order by count(*) desc, NzaPnr, NzaDtm limit 1"
