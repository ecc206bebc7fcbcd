#!/usr/bin/env bash
# Runs the house checks, builds the libraries and the host optimised, then
# builds everything with the address and undefined-behaviour sanitizers and
# runs every test there (VORLAN_SKIP_ASAN=1: on the optimised build instead);
# then the thread-checker build of the tests that start worker threads unless
# VORLAN_SKIP_TSAN=1; then each reader's fuzz program, built by the sanitizer
# build, runs for a short while (VORLAN_FUZZ_SECONDS, 20 by default; 0 skips
# them).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)

# The house checks: format, includes that point up a layer, error codes
# written as numbers, an export the host calls without an end-to-end test.
bash scripts/check_format.sh
bash scripts/check_layers.sh
bash scripts/check_codes.sh
bash scripts/check_export_tests.sh

# The optimised build is the one the demo runs, and only the optimiser sees
# some faults (clobbered locals, truncated formats): the libraries and the
# host are built optimised first, with warnings as errors. The tests run once,
# on the sanitizer build below (a debug build, with its assertions): running
# them again on this build took a third of the time on two cores.
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target scanlib proclib vorlan-host

# The sanitizer build is clang's: its undefined-behaviour checker also
# catches out-of-range float conversions, and the same build, with the
# fuzzer's coverage hooks, makes the fuzz programs run below (one build
# instead of two). Its function-type check is off: the libraries' hidden
# type information makes every call through a bound export look mismatched.
fuzz_seconds=${VORLAN_FUZZ_SECONDS:-20}
if [ "${VORLAN_SKIP_ASAN:-0}" != "1" ] || [ "$fuzz_seconds" != "0" ]; then
  bash scripts/deps.sh clang-14 libclang-rt-14-dev
  cmake --preset asan >/dev/null
  cmake --build --preset asan -j "$jobs"
fi
# A suite that hangs fails after 20 minutes instead of holding the run.
if [ "${VORLAN_SKIP_ASAN:-0}" != "1" ]; then
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --preset asan -j "$jobs" --timeout 1200
else
  cmake --build --preset release -j "$jobs"
  ctest --preset release -j "$jobs" --timeout 1200
fi

if [ "${VORLAN_SKIP_TSAN:-0}" != "1" ]; then
  cmake --preset tsan >/dev/null
  cmake --build --preset tsan -j "$jobs" --target test_scan_workers
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --preset tsan -j "$jobs" -R '^workers\.'
fi

if [ "$fuzz_seconds" != "0" ]; then
  # As many programs run at a time as there are cores (each run is one
  # process).
  mkdir -p build/fuzz
  fuzz_one() {
    local target=$1 log=build/fuzz/$1.log
    if VORLAN_FUZZ_BUILT=1 VORLAN_FUZZ_BUILD=build/asan bash scripts/fuzz.sh "$target" "$fuzz_seconds" >"$log" 2>&1; then
      echo "== fuzz $target for ${fuzz_seconds}s: $(grep -E '^stat::number_of_executed' "$log" || true)"
    else
      echo "== fuzz $target for ${fuzz_seconds}s FAILED"
      tail -n 80 "$log"
      return 1
    fi
  }
  export -f fuzz_one
  export fuzz_seconds
  ls fuzz/*_fuzz.cpp | sed 's|fuzz/||; s|_fuzz.cpp$||' |
    xargs -P "$jobs" -I{} bash -c 'fuzz_one {}'
fi
