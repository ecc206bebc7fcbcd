#!/usr/bin/env python3
"""Prints one table of every comparison with a peer from the JSON results of
the benchmark programs (written with --benchmark_out). Every ratio is the
peer's time divided by ours: above 1, ours is faster."""
import json
import sys


def load(path):
    try:
        with open(path) as f:
            return json.load(f).get("benchmarks", [])
    except (OSError, ValueError):
        return []


def rows(folder):
    out = []
    # Gwyddion beside ours: pairs of runs named Vorlan/<case> and Gwyddion/<case>
    # (the particle program names its two sides apart).
    for program, peer in (("filters_bench", "Gwyddion"), ("levelling_bench", "Gwyddion"),
                          ("particles_bench", "Gwyddion")):
        runs = {b["name"]: b for b in load(f"{folder}/{program}.json")
                if b.get("run_type") == "iteration"}
        for name, ours in runs.items():
            if not name.startswith("Vorlan/"):
                continue
            case = name[len("Vorlan/"):]
            theirs = runs.get("Gwyddion/" + case)
            if theirs is None and program == "particles_bench":
                theirs = runs.get("Gwyddion/GrainStatistics/1024")
            if theirs and ours["cpu_time"] > 0:
                out.append((peer, case.replace("/", " "), theirs["cpu_time"] / ours["cpu_time"]))
    # FFTW: our time over FFTW's is reported per size and instruction set.
    isas = {0: "baseline", 1: "AVX2", 2: "AVX-512"}
    for b in load(f"{folder}/fft2d_bench.json"):
        if b.get("run_type") != "iteration" or "vs_measure" not in b:
            continue
        parts = dict(p.split(":") for p in b["name"].split("/")[1:] if ":" in p)
        n = 1 << int(parts.get("log2n", 0))
        isa = isas.get(int(parts.get("isa", 0)), "?")
        for plan in ("measure", "estimate"):
            ratio = b.get("vs_" + plan)
            if ratio:
                out.append(("FFTW " + plan.upper(), f"2-D FFT {n} x {n} ({isa})", 1 / ratio))
    # Plain system calls and libtiff: our time over theirs per file operation.
    for b in load(f"{folder}/image_file_bench.json"):
        if b.get("run_type") != "iteration":
            continue
        what = "save" if "Save" in b["name"] else "load"
        for key, peer in (("vs_write", "write()"), ("vs_read", "read()"), ("vs_libtiff", "libtiff")):
            if b.get(key):
                out.append((peer, f"image file {what} 1024 x 1024", 1 / b[key]))
    return out


def main():
    table = rows(sys.argv[1] if len(sys.argv) > 1 else ".")
    if not table:
        print("no benchmark results found")
        return 1
    print(f"{'peer':<16} {'operation':<44} {'peer time / ours':>16}")
    for peer, case, ratio in table:
        print(f"{peer:<16} {case:<44} {ratio:>16.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
