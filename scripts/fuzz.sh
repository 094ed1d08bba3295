#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz/) and runs each for a bounded time, starting from
# its seed corpus in fuzz/corpus/<target>. Fails when a target finds a crash, undefined behaviour, a
# leak or a broken property; the input that found it is kept in build-fuzz/artifacts/<target>/.
#
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]     SECONDS per target, 180 by default; every target
#
# New inputs a run finds go to build-fuzz/corpus/<target>, not into the repository's seeds.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-180}
shift || true
bash scripts/setup-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUINDREL_FUZZ=ON \
  -DQUINDREL_TESTS=OFF >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
cmake --build build-fuzz -j"$jobs" --target "${targets[@]}"

root=$(pwd)
status=0
for t in "${targets[@]}"; do
  work="$root/build-fuzz/corpus/$t"
  artifacts="$root/build-fuzz/artifacts/$t"
  mkdir -p "$work" "$artifacts"
  log="$root/build-fuzz/$t.log"
  scratch=$( [ -w /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}" )/quindrel-fuzz-$t-$$
  echo "== $t: ${seconds} s"
  # Leaks are checked for every input; an input runs at most 60 s; the report names the input's file.
  if QUINDREL_FUZZ_DIR="$scratch" "$root/build-fuzz/$t" "$work" "$root/fuzz/corpus/$t" -max_total_time="$seconds" -timeout=60 \
       -rss_limit_mb=2048 -artifact_prefix="$artifacts/" -print_final_stats=1 \
       >"$log" 2>&1; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | awk '{s += $2} END {print s + 0}')
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n1 | awk '{print $2}')
    echo "   $runs executions, coverage ${cov:-?}, no findings"
  else
    status=1
    echo "   FOUND A PROBLEM (log: $log; input: $(ls -t "$artifacts" | head -n1))"
    grep -E 'ERROR|runtime error|broken:|SUMMARY' "$log" | head -n 10 | sed 's/^/   /'
  fi
  rm -rf "$scratch"  # what a target that crashed left behind
done
exit $status
