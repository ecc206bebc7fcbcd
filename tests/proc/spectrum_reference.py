"""Checks the spectrum kernels' results against scipy and numpy.

Reads the case file the spectrum reference test writes: per case a line
"kind parameters...", then a line of inputs (x values and y values, or y
values only) and a line of the library's results. Prints the worst case of
each kind and exits 1 when any result differs beyond its tolerance.
"""
import sys

import numpy as np
from scipy import ndimage, signal


def floats(line):
    return np.array([float(v) for v in line.split()], dtype=np.float64)


def main(path):
    lines = open(path).read().splitlines()
    worst = {}
    failed = False
    for k in range(0, len(lines), 3):
        head = lines[k].split()
        kind, params = head[0], [float(v) for v in head[1:]]
        inputs, ours = floats(lines[k + 1]), floats(lines[k + 2])
        if kind == "smooth":
            ref = ndimage.uniform_filter1d(inputs, int(params[0]), mode="nearest")
            tol = 1e-5 * max(1.0, np.abs(inputs).max())
        elif kind == "median":
            ref = ndimage.median_filter(inputs, size=int(params[0]), mode="nearest")
            tol = 0.0
        elif kind == "savgol":
            half, order, step = int(params[0]), int(params[1]), params[2]
            full = signal.savgol_filter(inputs, 2 * half + 1, 2, deriv=order, delta=step,
                                        mode="interp")
            ref = full[half:len(inputs) - half]
            tol = 1e-4 * max(1.0, np.abs(ref).max())
        elif kind == "polyfit":
            n = len(inputs) // 2
            ref = np.polyfit(inputs[:n], inputs[n:], int(params[0]))[::-1]
            tol = 1e-3 * max(1.0, np.abs(ref).max())
        else:
            print("unknown case", kind)
            return 1
        err = float(np.abs(ref - ours).max())
        worst[kind] = max(worst.get(kind, 0.0), err)
        if err > tol:
            print(f"{kind} {params}: difference {err} beyond {tol}")
            failed = True
    for kind, err in sorted(worst.items()):
        print(f"{kind}: largest difference {err:.3g}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
