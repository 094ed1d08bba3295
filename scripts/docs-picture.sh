#!/usr/bin/env bash
# Makes docs/explain-day.png, the picture of the README: a demo plant (20 persons, 10 days from
# 2026-11-02, seed 1) in a scratch SQLite file, computed by the batch, one interesting person-day of it
# explained, and the picture rendered by the headless browser at its own size.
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
"$admin" ini docs "" ../../../../plant.db >"$scratch/files/korvane.ini"
(cd "$scratch/run/a/b/c" && "$repo/build/quindrel" 20261102 20261111 00000001 99999999 DOCS)
read -r pnr day < <(bash scripts/pick-day.sh "$admin" "$scratch/plant.db")
"$admin" explain "$scratch/plant.db" "$pnr" "$day" --svg "$scratch/day.svg" >/dev/null
size=$(sed -n 's/.*<svg [^>]*width="\([0-9]*\)" height="\([0-9]*\)".*/\1,\2/p' "$scratch/day.svg" | head -n1)
mkdir -p docs
chromium-headless-shell --no-sandbox --disable-gpu --hide-scrollbars --window-size="$size" \
  --screenshot="$repo/docs/explain-day.png" "file://$scratch/day.svg" >/dev/null 2>&1
echo "docs/explain-day.png: person $pnr, day $day ($size pixels)"
