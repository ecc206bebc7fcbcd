#!/usr/bin/env bash
# Builds the optimised release and runs every benchmark that compares with a
# peer (FFTW, Gwyddion, plain system calls, libtiff), installing the peers for
# the benchmarks only, then prints one table of all the ratios. Each
# program's own output and JSON results go to build/release/bench-results/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh libfftw3-single3 libgwyddion20-dev libtiff6
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
out=build/release/bench-results
mkdir -p "$out"
for program in fft2d_bench filters_bench levelling_bench particles_bench image_file_bench; do
  echo "== $program"
  "build/release/bench/$program" --benchmark_out="$out/$program.json" \
    --benchmark_out_format=json >"$out/$program.txt" 2>&1 || {
    tail -n 20 "$out/$program.txt"
    exit 1
  }
done
echo
python3 bench/peer_table.py "$out"
