#!/usr/bin/env bash
# Runs the house checks, builds the project (optimised) and runs every test.
# The sanitizer build runs after the normal one unless VORLAN_SKIP_ASAN=1, and
# the thread-checker build of the tests that start worker threads unless
# VORLAN_SKIP_TSAN=1; then each reader's fuzz program runs for a short while
# (VORLAN_FUZZ_SECONDS, 20 by default; 0 skips them).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)

# The house checks: format, includes that point up a layer, error codes
# written as numbers.
bash scripts/check_format.sh
bash scripts/check_layers.sh
bash scripts/check_codes.sh

# The optimised build is the one the demo runs, and only the optimiser sees
# some faults (clobbered locals, truncated formats): the first suite runs on
# it. The sanitizer build below is a debug build, with its assertions.
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs"

if [ "${VORLAN_SKIP_ASAN:-0}" != "1" ]; then
  cmake --preset asan >/dev/null
  cmake --build --preset asan -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --preset asan -j "$jobs"
fi

if [ "${VORLAN_SKIP_TSAN:-0}" != "1" ]; then
  cmake --preset tsan >/dev/null
  cmake --build --preset tsan -j "$jobs" --target test_scan_workers
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --preset tsan -j "$jobs" -R '^workers\.'
fi

fuzz_seconds=${VORLAN_FUZZ_SECONDS:-20}
if [ "$fuzz_seconds" != "0" ]; then
  for src in fuzz/*_fuzz.cpp; do
    target=$(basename "$src" _fuzz.cpp)
    echo "== fuzz $target for ${fuzz_seconds}s"
    mkdir -p build/fuzz
    log=build/fuzz/$target.log
    if ! bash scripts/fuzz.sh "$target" "$fuzz_seconds" >"$log" 2>&1; then
      tail -n 80 "$log"
      exit 1
    fi
    grep -E "^stat::number_of_executed_runs" "$log" || true
  done
fi
