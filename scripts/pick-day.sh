#!/usr/bin/env bash
# Names one interesting person-day of a computed plant, "PERSON DAY" on standard output: one with steps
# side by side, an interruption and a break, the one with the most step rows first; failing such a day,
# the first with step rows. Nothing when the plant has no step rows. The candidates come from
# quindrel-admin pick, which reads them from the result rows.
#   bash scripts/pick-day.sh ADMIN DATABASE     ADMIN the quindrel-admin binary, DATABASE as for explain
set -euo pipefail
admin=$1
db=$2
candidates=$("$admin" pick "$db")
while read -r pnr d; do
  [ -z "$pnr" ] && continue
  text=$("$admin" explain "$db" "$pnr" "$d" 2>/dev/null) || continue
  # Steps side by side share an interval ("1/2"); the interruption and the break show in the flags.
  if grep -q ' 1/[2-9]' <<<"$text" && grep -q ' interrupted' <<<"$text" && grep -Eq ' [01] 1 [01] 1  ' <<<"$text"; then
    echo "$pnr $d"
    exit 0
  fi
done <<<"$candidates"
"$admin" pick "$db" --any
