#!/usr/bin/env bash
# Runs one reader's fuzz program for a while:
#   scripts/fuzz.sh TARGET SECONDS [LIBFUZZER-OPTION...]
# TARGET is the name of fuzz/TARGET_fuzz.cpp (for example image_file); the
# fuzz build is made when missing. New inputs go to build/fuzz/corpus/TARGET,
# the repository's seeds in fuzz/corpus/TARGET are read, never changed.
# Findings are written to build/fuzz/findings/ and end the run with status 1.
# Further options go to libFuzzer (for example -runs=10000000 to stop after
# that many executions).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 2 ]; then
  echo "usage: scripts/fuzz.sh TARGET SECONDS [LIBFUZZER-OPTION...]" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2
if [ ! -f "fuzz/${target}_fuzz.cpp" ]; then
  echo "no fuzz target '$target' (have: $(cd fuzz && ls *_fuzz.cpp | sed 's/_fuzz.cpp//' | tr '\n' ' '))" >&2
  exit 2
fi
# VORLAN_FUZZ_BUILT=1: the caller built every program already (several runs
# at once must not share one build), in VORLAN_FUZZ_BUILD (build/fuzz by
# default; the test command's sanitizer build holds them too).
build=${VORLAN_FUZZ_BUILD:-build/fuzz}
if [ "${VORLAN_FUZZ_BUILT:-0}" != "1" ]; then
  bash scripts/deps.sh clang-14 libclang-rt-14-dev >&2
  if [ ! -f build/fuzz/build.ninja ]; then
    cmake --preset fuzz >/dev/null
  fi
  cmake --build --preset fuzz --target "fuzz_$target" -j "$(nproc)" >&2
fi

work=build/fuzz/corpus/$target
findings=build/fuzz/findings
mkdir -p "$work" "$findings"
seeds=()
[ -d "fuzz/corpus/$target" ] && seeds+=("fuzz/corpus/$target")
# The programs' product folders live in memory when the machine has a
# memory file system: the settings writers sync every file they replace,
# which on a disk made the settings programs a hundred times slower.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=300000 -print_final_stats=1 -artifact_prefix="$findings/${target}-" \
  "$@" "$work" "${seeds[@]}"
