#!/usr/bin/env bash
# README command 2: every test, on SQLite and on PostgreSQL, in the plain tree build/.
#
#   bash scripts/test.sh          the plain tree and its tests: what to run after every change
#   bash scripts/test.sh --deep   besides, the failover test (a primary and a synchronous standby of its
#                                 own, stopped and promoted under the batch), the unit tests again under
#                                 AddressSanitizer and UndefinedBehaviorSanitizer, then every fuzz target
#                                 for a short bounded time: before a merge, and in CI (.ci/run)
#
# The deep form builds the sanitizer tree while the plain tests run: they spend most of their time
# waiting on the databases, on the batch processes they start and on the disk, and leave the cores to
# the compiler.
set -euo pipefail
cd "$(dirname "$0")/.."
deep=0
case "${1:-}" in
  "") ;;
  --deep) deep=1 ;;
  *) echo "usage: bash scripts/test.sh [--deep]" >&2; exit 2 ;;
esac
bash scripts/setup-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)

# Configures a tree; a new one with Ninja where it is installed (less work around each compile than
# make's), an existing one with the generator it has.
configure() {
  local dir=$1
  shift
  if [ ! -f "$dir/CMakeCache.txt" ] && command -v ninja >/dev/null; then set -- -G Ninja "$@"; fi
  cmake -S . -B "$dir" "$@" >/dev/null
}

start=$SECONDS
configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
built=$SECONDS

# A PostgreSQL server for the tests: the one named in QUINDREL_TEST_PG, or a throwaway cluster.
pgdir=""
asan_build=""
failover_dir=""
cleanup() {
  if [ -n "$asan_build" ] && kill -0 "$asan_build" 2>/dev/null; then kill "$asan_build" 2>/dev/null || true; fi
  # Whatever the failover test left running in its folder is stopped, and the folder goes.
  if [ -n "$failover_dir" ]; then
    for data in "$failover_dir"/*/; do
      if [ -f "$data/postmaster.pid" ]; then
        bash scripts/pg-cluster.sh halt "$data" || true
      fi
    done
    rm -rf "$failover_dir"
  fi
  # An if, not "&&": under set -e a false test as the trap's last command made the exit code 1.
  if [ -n "$pgdir" ]; then bash scripts/pg-cluster.sh stop "$pgdir"; fi
}
trap cleanup EXIT
if [ -z "${QUINDREL_TEST_PG:-}" ]; then
  out=$(bash scripts/pg-cluster.sh start 2>/tmp/quindrel-pg-start.$$)
  pgdir=$(tail -n1 /tmp/quindrel-pg-start.$$); rm -f /tmp/quindrel-pg-start.$$
  export QUINDREL_TEST_PG="$out"
fi
echo "PostgreSQL for the tests: $QUINDREL_TEST_PG"

# The sanitizer tree, built with clang: the program's code at -O1, the level AddressSanitizer is meant to
# run at, with the assertions of a Debug build; the tests' own code at -O0, as in every tree
# (CMakeLists.txt). The same tree builds the fuzz targets, so the libraries are compiled once for both.
# A tree an older version of this script configured with GCC is started afresh.
if [ $deep -eq 1 ]; then
  if [ -f build-asan/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang++' build-asan/CMakeCache.txt; then
    rm -rf build-asan
  fi
  mkdir -p build-asan
  (CC=clang CXX=clang++ configure build-asan -DCMAKE_BUILD_TYPE=Debug -DQUINDREL_SANITIZE=ON -DQUINDREL_FUZZ=ON \
     -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" && cmake --build build-asan -j"$jobs") >build-asan/build.log 2>&1 &
  asan_build=$!
fi

# The plain tests wait on the databases and on the processes they start more than they compute: one
# more at a time than there are cores finished sooner on a shared 2-core machine, also with two other
# processes computing beside them. The sanitizer tests compute more; for them more than one per core
# was slower.
plain_jobs=$((jobs + 1))

status=0
ctest --test-dir build -j"$plain_jobs" --output-on-failure --timeout 600 || status=1
plain=$SECONDS

if [ $deep -eq 0 ]; then
  echo "Wall time: build $((built - start)) s; tests $((plain - built)) s; in all $((plain - start)) s."
  [ $status -eq 0 ] && echo "All tests passed (the sanitizer tests and the fuzzing: bash scripts/test.sh --deep)." \
    || echo "Some tests failed."
  exit $status
fi

# The failover test, beside the sanitizer build: its servers and batches mostly wait on each other. It
# bounds itself (QUINDREL_FAILOVER_TRIALS, QUINDREL_FAILOVER_SECONDS).
failover_dir=$(mktemp -d "${TMPDIR:-/tmp}/quindrel-failover-XXXXXX")
QUINDREL_FAILOVER_DIR=$failover_dir build/test_failover || status=1
failed_over=$SECONDS

asan_built=1
wait "$asan_build" || asan_built=0
asan_build=""
ready=$SECONDS
if [ $asan_built -eq 1 ]; then
  echo "Sanitizer tree built (log: build-asan/build.log)."
  # Every test but the process-level stress tests: they start the batch dozens of times over the same
  # code the other end-to-end tests run once, to find faults of kills, races and query plans, which the
  # plain pass finds as well; under the sanitizers they would take half of this pass.
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan -j"$jobs" --output-on-failure --timeout 900 \
      -E 'SafetyTest\.|PlanTest\.ResultsAreTheSameWithAndWithoutStatistics/' \
    || status=1
else
  cat build-asan/build.log
  echo "The sanitizer tree did not build."
  status=1
fi
done_at=$SECONDS

# Each libFuzzer target of the sanitizer tree from its seed corpus, FUZZ_SECONDS (4) each, one per core
# at a time; a finding fails the script. scripts/fuzz.sh runs them for longer.
if [ $asan_built -eq 1 ]; then
  FUZZ_TREE=build-asan bash scripts/fuzz.sh "${FUZZ_SECONDS:-4}" || status=1
fi
fuzzed=$SECONDS

echo "Wall time: build $((built - start)) s; plain tests $((plain - built)) s, failover test" \
     "$((failed_over - plain)) s, with the sanitizer and fuzz" \
     "build beside them until $((ready - built)) s; sanitizer tests $((done_at - ready)) s; fuzzing" \
     "$((fuzzed - done_at)) s; in all $((fuzzed - start)) s."
[ $status -eq 0 ] && echo "All tests passed." || echo "Some tests failed."
exit $status
