#!/usr/bin/env bash
# A user's first hour on the simulated instrument: installs what is missing,
# builds the release and runs the host script examples/demo.vhs (approach,
# I-V curves, a spectroscopy mapping, a topography scan, the cantilever's
# autotune and two force maps with scanlib;
# levelling, roughness, a filter, particles, spectrum extraction, an FFT
# mask and the modulus map with proclib), then prints the summary of
# each figure against the simulated truth. Everything is left in ./demo-out
# (or the folder given); the run fails when a figure is out of tolerance.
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
status=0
VORLAN_DAQ=sim "$root/build/release/vorlan-host" demo --out "$out" "${force[@]}" || status=$?
echo
echo "Results are in $out:"
echo "  summary.txt           each step's figure against the simulated truth, pass or fail"
echo "  Vorlan/               the product folder of the run (data, settings, logs)"
echo "  Vorlan/Demo/          the saved I-V curves, the mapping, the scan, the autotune's"
echo "                       sweep (Freq*.spc) and the force maps (LMC-Mapping*.tif)"
echo "  iv-curve.png          the first I-V curve in scanlib's curve window"
echo "  scan-window-*.png     scanlib's display windows at the end"
echo "  scan-live.png         the live line view (oscilloscope trace) and gauges of the scan"
echo "  proc-*.png            proclib's window after each step: opened, levelled, filtered,"
echo "                       rotated, full view, the force map, its mean force curve,"
echo "                       the modulus map, the autotune's sweep,"
echo "                       the I-V curves' group plot and"
echo "                       multi-spectra plot, the extracted spectrum, the FFT mask"
echo "                       and the lattice it keeps"
echo "  levelled.tif          the scan levelled by a plane fit"
echo "  filtered.tif          the levelled scan after a median filter"
echo "  processed.tif         the filtered image rotated"
echo "  particles.txt         the particles' statistics"
echo "  extracted.spc         the mean spectrum of a rectangle of the mapping"
echo "  lattice.tif           the lattice kept by the FFT mask"
echo "  reference.spc         the reference force map's mean force curve"
echo "  modulus.tif           the sample's elastic-modulus map"
echo "  roughness.txt         the levelled image's roughness"
echo "  host-echo.txt         every text and question the libraries showed"
exit "$status"
