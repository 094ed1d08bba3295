#!/usr/bin/env bash
# Makes the README's pictures from one demo plant (20 persons, 10 days from 2026-11-02, seed 1) in a
# scratch SQLite file, computed by the batch, each rendered by the headless browser:
#   docs/explain-day.png  one interesting person-day explained, at the picture's own size
#   docs/report.png       the report of two persons over two days as its HTML page, at the width of an
#                         A4 page (794 pixels)
#   docs/serve-*.png      the pages of `quindrel-admin serve` on that plant, the top of each at 1280 x
#                         1100 pixels: the period (period), the order of the most persons its link
#                         leads to (order), the explained day (day) and its link to the person (person)
# DOCS_BIN=DIR takes quindrel and quindrel-admin from a build there instead of building build/.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
if [ -z "${DOCS_BIN:-}" ]; then
  bash scripts/setup-deps.sh
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j"$(nproc 2>/dev/null || echo 2)" --target quindrel quindrel-admin >/dev/null
fi
bin=$(cd "${DOCS_BIN:-$repo/build}" && pwd)
admin=$bin/quindrel-admin
scratch=$(mktemp -d)
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$scratch"' EXIT
mkdir -p "$scratch/files" "$scratch/run/a/b/c"
"$admin" demo "$scratch/plant.db" --persons 20 --days 10 --from 20261102 --seed 1 >/dev/null
"$admin" ini docs "" ../../../../plant.db >"$scratch/files/korvane.ini" 2>/dev/null
(cd "$scratch/run/a/b/c" && "$bin/quindrel" 20261102 20261111 00000001 99999999 DOCS)
shot() {  # shot SIZE PICTURE PAGE
  chromium-headless-shell --no-sandbox --disable-gpu --hide-scrollbars --window-size="$1" \
    --screenshot="$repo/$2" "file://$3" >/dev/null 2>&1
}
mkdir -p docs

read -r pnr day < <(bash scripts/pick-day.sh "$admin" "$scratch/plant.db")
"$admin" explain "$scratch/plant.db" "$pnr" "$day" --svg "$scratch/day.svg" >/dev/null
size=$(sed -n 's/.*<svg [^>]*width="\([0-9]*\)" height="\([0-9]*\)".*/\1,\2/p' "$scratch/day.svg" | head -n1)
shot "$size" docs/explain-day.png "$scratch/day.svg"
echo "docs/explain-day.png: person $pnr, day $day ($size pixels)"

(cd "$scratch" && "$admin" report plant.db --from 20261103 --to 20261104 --persons 00000013 00000014 \
  --html "$scratch/report.html" >/dev/null)
shot 794,1250 docs/report.png "$scratch/report.html"
echo "docs/report.png: persons 00000013 and 00000014, 2026-11-03 and 2026-11-04"

# serve on the same plant, on a free port of loopback (no token there), its pages taken by one browser.
"$admin" serve "$scratch/plant.db" --listen 127.0.0.1:0 --plant "Demo plant" >"$scratch/serve.out" 2>&1 &
server=$!
for _ in $(seq 600); do  # the address it took, printed once it listens (a minute at most)
  grep -q 'listening on' "$scratch/serve.out" && break
  kill -0 "$server" 2>/dev/null || { cat "$scratch/serve.out"; exit 1; }
  sleep 0.1
done
url=$(sed -n 's/.*listening on \(http[^ ]*\).*/\1/p' "$scratch/serve.out")
[ -n "$url" ] || { cat "$scratch/serve.out"; exit 1; }
period="from=20261102&to=20261111"
# The order with the most persons in the period's orders table, marked so that a click can follow it.
busiest="(() => { let best = null, most = -1;
  for (const row of document.querySelectorAll('table.orders tbody tr')) {
    const link = row.querySelector('a'), persons = row.lastElementChild.textContent.split(/[ ,]+/).filter(Boolean).length;
    if (link && persons > most) { best = link; most = persons; }
  }
  best.id = 'busiest'; return best.textContent; })()"
cat >"$scratch/steps.json" <<EOF
[{"do": "open", "url": "${url}?$period"}, {"do": "screenshot", "file": "$repo/docs/serve-period.png"},
 {"do": "eval", "expression": $(python3 -c 'import json, sys; print(json.dumps(sys.argv[1]))' "$busiest")},
 {"do": "click", "selector": "#busiest"}, {"do": "screenshot", "file": "$repo/docs/serve-order.png"},
 {"do": "open", "url": "${url}day?$period&pnr=$pnr&day=$day"}, {"do": "screenshot", "file": "$repo/docs/serve-day.png"},
 {"do": "click", "selector": "a.person"}, {"do": "screenshot", "file": "$repo/docs/serve-person.png"}]
EOF
python3 tests/browser/cdp.py --width 1280 --height 1100 "$scratch/steps.json" >"$scratch/steps.out" ||
  { cat "$scratch/steps.out"; exit 1; }
kill "$server"
wait "$server" || true
server=""
echo "docs/serve-{period,person,day,order}.png: 2026-11-02 to 2026-11-11, person $pnr, day $day (1280 x 1100 pixels)"
