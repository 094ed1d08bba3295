#!/usr/bin/env bash
# README command 1: builds Quindrel, lays out a deployment in demo/, creates its SQLite database and
# configuration file, runs the batch once and shows the message log.
#   scripts/run.sh [FIRST_DAY LAST_DAY FIRST_PERSON LAST_PERSON RECORDER]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc 2>/dev/null || echo 2)" --target quindrel quindrel-admin

root=$PWD/demo
work=$root/run/a/b/c          # the batch finds its configuration four levels up: ../../../../files
mkdir -p "$root/files" "$work"
build/quindrel-admin init "$root/quindrel.db"
# The database path in the configuration is relative to the batch's working directory.
build/quindrel-admin ini quindrel secret ../../../../quindrel.db >"$root/files/korvane.ini"

today=$(date +%Y%m%d)
args=("${@:-}")
[ $# -eq 5 ] || args=("$today" "$today" 00000001 99999999 DEMO)
echo "Running: quindrel ${args[*]}  (in $work)"
(cd "$work" && "$OLDPWD/build/quindrel" "${args[@]}") && echo "Exit code: 0"
echo
echo "Message log $work/Msg/Quindrel.Txt (CR LF shown as line ends, the record mark 0xFE as '<FE>'):"
sed -e 's/\xfe/<FE>/' -e 's/\r$//' "$work/Msg/Quindrel.Txt"
