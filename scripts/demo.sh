#!/usr/bin/env bash
# The main job on the simulated instrument: installs what is missing, builds
# the release, scans a topography image with scanlib, levels and rotates it
# with proclib, and leaves everything in ./demo-out (or the folder given).
# Usage: scripts/demo.sh [DIR [--force]]
# The default folder is the script's own and is replaced on each run; a
# folder given that already holds anything is refused unless --force follows.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(realpath -m "${1:-demo-out}")"
force=()
if [ $# -eq 0 ] || [ "${2:-}" = "--force" ]; then force=(--force); fi
bash "$root/scripts/deps.sh"
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target vorlan-host scanlib proclib
mkdir -p "$out"
VORLAN_DAQ=sim "$root/build/release/vorlan-host" demo --out "$out" "${force[@]}"
echo
echo "Results are in $out:"
echo "  Vorlan/               the product folder of the run (data, settings, logs)"
echo "  scan-window-*.png     scanlib's display windows after the scan"
echo "  scan-live.png         the live line view (oscilloscope trace) and gauges of the scan"
echo "  proc-*.png            proclib's windows: opened, levelled, rotated, full view,"
echo "                       the I-V curves' group plot and multi-spectra plot"
echo "  processed.tif         the levelled and rotated image"
echo "  host-echo.txt         every text and question the libraries showed"
