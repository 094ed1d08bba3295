#!/usr/bin/env bash
# README command 2: every test, on SQLite and on PostgreSQL, then the unit tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer, then every fuzz target for a short bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"

# A PostgreSQL server for the tests: the one named in QUINDREL_TEST_PG, or a throwaway cluster.
pgdir=""
cleanup() { [ -n "$pgdir" ] && bash scripts/pg-cluster.sh stop "$pgdir"; }
trap cleanup EXIT
if [ -z "${QUINDREL_TEST_PG:-}" ]; then
  out=$(bash scripts/pg-cluster.sh start 2>/tmp/quindrel-pg-start.$$)
  pgdir=$(tail -n1 /tmp/quindrel-pg-start.$$); rm -f /tmp/quindrel-pg-start.$$
  export QUINDREL_TEST_PG="$out"
fi
echo "PostgreSQL for the tests: $QUINDREL_TEST_PG"

status=0
ctest --test-dir build -j"$jobs" --output-on-failure --timeout 600 || status=1

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQUINDREL_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -j"$jobs" --output-on-failure --timeout 900 || status=1

# Each libFuzzer target from its seed corpus, FUZZ_SECONDS (20) each; a finding fails the script.
# scripts/fuzz.sh runs them for longer.
bash scripts/fuzz.sh "${FUZZ_SECONDS:-20}" || status=1

[ $status -eq 0 ] && echo "All tests passed." || echo "Some tests failed."
exit $status
