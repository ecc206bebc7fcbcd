#!/usr/bin/env bash
# Runs one reader's fuzz program for a while:
#   scripts/fuzz.sh TARGET SECONDS [LIBFUZZER-OPTION...]
# TARGET is the name of fuzz/TARGET_fuzz.cpp (for example image_file); the
# fuzz build is made when missing. New inputs go to build/fuzz/corpus/TARGET,
# the repository's seeds in fuzz/corpus/TARGET are read, never changed.
# Findings are written to build/fuzz/findings/ and end the run with status 1.
# Further options go to libFuzzer (for example -runs=10000000 to stop after
# that many executions).
#
# A campaign of every target:
#   scripts/fuzz.sh --all SECONDS [LIBFUZZER-OPTION...]
# builds every program once, runs each target for SECONDS (as many at a time
# as this process may use cores, or VORLAN_FUZZ_JOBS), and keeps the corpus
# in fuzz/corpus/TARGET: what a run found that adds coverage is merged into
# it, nothing else (the corpus stays small enough to commit). Each target's
# log is build/fuzz/campaign/TARGET.log; the summary gives every target's
# executions and speed. The status is 1 when any target found a fault.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 2 ]; then
  echo "usage: scripts/fuzz.sh TARGET SECONDS [LIBFUZZER-OPTION...]" >&2
  echo "       scripts/fuzz.sh --all SECONDS [LIBFUZZER-OPTION...]" >&2
  exit 2
fi

# VORLAN_FUZZ_BUILT=1: the caller built the programs already, in
# VORLAN_FUZZ_BUILD (build/fuzz by default; the test command's sanitizer build
# holds them too).
build=${VORLAN_FUZZ_BUILD:-build/fuzz}
export build

build_fuzz() {
  bash scripts/deps.sh clang-14 libclang-rt-14-dev >&2
  if [ ! -f build/fuzz/build.ninja ]; then
    cmake --preset fuzz >/dev/null
  fi
  cmake --build --preset fuzz -j "$(nproc)" "$@" >&2
}

if [ "$1" = "--all" ]; then
  seconds=$2
  shift 2
  # VORLAN_FUZZ_BUILT=1: the caller built every program already.
  [ "${VORLAN_FUZZ_BUILT:-0}" = "1" ] || build_fuzz
  jobs=${VORLAN_FUZZ_JOBS:-$(nproc)}
  logs=build/fuzz/campaign
  mkdir -p "$logs"
  campaign_one() {
    local target=$1 seconds=$2
    shift 2
    local log=$logs/$target.log status=0
    mkdir -p "fuzz/corpus/$target"
    VORLAN_FUZZ_BUILT=1 bash scripts/fuzz.sh "$target" "$seconds" "$@" >"$log" 2>&1 || status=$?
    # Keep what adds coverage: the run's new inputs merged into the kept
    # corpus (the merge reads both folders, writes only the kept one).
    "$build/fuzz/fuzz_$target" -merge=1 -timeout=10 -rss_limit_mb=2048 -max_len=300000 \
      "fuzz/corpus/$target" "build/fuzz/corpus/$target" >>"$log" 2>&1 || true
    local runs speed
    runs=$(grep -E '^stat::number_of_executed_units' "$log" | tail -n 1 | awk '{print $2}')
    speed=$(grep -oE 'exec/s: [0-9]+' "$log" | tail -n 1 | awk '{print $2}')
    if [ "$status" = "0" ]; then
      printf '== %-28s %12s executions %8s /s  corpus %s\n' "$target" "${runs:-?}" "${speed:-?}" \
        "$(ls "fuzz/corpus/$target" | wc -l)"
    else
      printf '== %-28s FAILED (status %s): see %s\n' "$target" "$status" "$log"
      grep -E '^(==[0-9]+==ERROR|SUMMARY|artifact_prefix|Test unit written)' "$log" | head -n 10 || true
      return 1
    fi
  }
  export -f campaign_one
  export logs
  ls fuzz/*_fuzz.cpp | sed 's|fuzz/||; s|_fuzz.cpp$||' |
    xargs -P "$jobs" -I{} bash -c 'campaign_one "$@"' _ {} "$seconds" "$@" || exit 1
  exit 0
fi

target=$1
seconds=$2
shift 2
if [ ! -f "fuzz/${target}_fuzz.cpp" ]; then
  echo "no fuzz target '$target' (have: $(cd fuzz && ls *_fuzz.cpp | sed 's/_fuzz.cpp//' | tr '\n' ' '))" >&2
  exit 2
fi
# VORLAN_FUZZ_BUILT=1: the caller built every program already (several runs
# at once must not share one build).
[ "${VORLAN_FUZZ_BUILT:-0}" = "1" ] || build_fuzz --target "fuzz_$target"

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
