#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz/) and runs each for a bounded time, starting from
# its seed corpus in fuzz/corpus/<target>. Fails when a target finds a crash, undefined behaviour, a
# leak or a broken property; the input that found it is kept in <tree>/artifacts/<target>/.
#
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]     SECONDS per target, 180 by default; every target
#
# FUZZ_TREE names another build tree configured with -DQUINDREL_FUZZ=ON to take the targets from
# (scripts/test.sh passes its sanitizer tree, which builds them beside the tests); by default the
# script configures build-fuzz/ itself.
# New inputs a run finds go to <tree>/corpus/<target>, not into the repository's seeds.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-180}
shift || true
bash scripts/setup-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
tree=${FUZZ_TREE:-build-fuzz}
if [ -z "${FUZZ_TREE:-}" ]; then
  generator=()
  if [ ! -f build-fuzz/CMakeCache.txt ] && command -v ninja >/dev/null; then generator=(-G Ninja); fi
  CC=clang CXX=clang++ cmake -S . -B build-fuzz "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUINDREL_FUZZ=ON -DQUINDREL_TESTS=OFF >/dev/null
elif ! grep -q '^QUINDREL_FUZZ:BOOL=ON' "$tree/CMakeCache.txt" 2>/dev/null; then
  echo "FUZZ_TREE=$tree is not a build tree configured with -DQUINDREL_FUZZ=ON." >&2
  exit 1
fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
cmake --build "$tree" -j"$jobs" --target "${targets[@]}"

root=$(pwd)
case "$tree" in /*) out=$tree ;; *) out="$root/$tree" ;; esac
# One target per core at a time: a target is one process on one core. Each writes its verdict to a file,
# printed in the targets' order once all have ended.
run_target() {
  local t=$1 work="$out/corpus/$1" artifacts="$out/artifacts/$1"
  local log="$out/$1.log" verdict="$out/$1.verdict"
  mkdir -p "$work" "$artifacts"
  local scratch
  scratch=$( [ -w /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}" )/quindrel-fuzz-$t-$$
  # Leaks are checked for every input; an input runs at most 60 s; the report names the input's file.
  if QUINDREL_FUZZ_DIR="$scratch" "$out/$t" "$work" "$root/fuzz/corpus/$t" -max_total_time="$seconds" \
       -timeout=60 -rss_limit_mb=2048 -artifact_prefix="$artifacts/" -print_final_stats=1 >"$log" 2>&1; then
    local runs cov
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | awk '{s += $2} END {print s + 0}')
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n1 | awk '{print $2}')
    echo "   $runs executions, coverage ${cov:-?}, no findings" >"$verdict"
  else
    { echo "   FOUND A PROBLEM (log: $log; input: $(ls -t "$artifacts" | head -n1))"
      grep -E 'ERROR|runtime error|broken:|SUMMARY' "$log" | head -n 10 | sed 's/^/   /' || true; } >"$verdict"
  fi
  rm -rf "$scratch"  # what a target that crashed left behind
}

echo "Fuzzing ${#targets[@]} targets, ${seconds} s each, $jobs at a time."
pids=()
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  rm -f "$out/$t.verdict"
  run_target "$t" &
  pids+=($!)
done
wait "${pids[@]}" || true

status=0
for t in "${targets[@]}"; do
  echo "== $t: ${seconds} s"
  if [ -f "$out/$t.verdict" ]; then
    cat "$out/$t.verdict"
    grep -q 'no findings' "$out/$t.verdict" || status=1
  else
    echo "   the run gave no verdict"; status=1
  fi
done
exit $status
