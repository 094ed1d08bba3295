#!/usr/bin/env bash
# Makes the README's two pictures from one demo plant (20 persons, 10 days from 2026-11-02, seed 1) in a
# scratch SQLite file, computed by the batch, each rendered by the headless browser:
#   docs/explain-day.png  one interesting person-day explained, at the picture's own size
#   docs/report.png       the report of two persons over two days as its HTML page, at the width of an
#                         A4 page (794 pixels)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
bash scripts/setup-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc 2>/dev/null || echo 2)" --target quindrel quindrel-admin >/dev/null
admin=$repo/build/quindrel-admin
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/files" "$scratch/run/a/b/c"
"$admin" demo "$scratch/plant.db" --persons 20 --days 10 --from 20261102 --seed 1 >/dev/null
"$admin" ini docs "" ../../../../plant.db >"$scratch/files/korvane.ini" 2>/dev/null
(cd "$scratch/run/a/b/c" && "$repo/build/quindrel" 20261102 20261111 00000001 99999999 DOCS)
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
