"""Checks the image FFT's forward transforms against numpy.fft.fft2.

Reads the case file the FFT reference test writes: per case a line "nx ny",
a line of the image's pixels (row by row) and a line of the library's
complex result (real and imaginary parts alternating), the transform of
pixel / 64 scaled by 1 / (nx ny). Prints the worst case and exits 1 when a
result differs from numpy's by more than single precision allows.
"""
import sys

import numpy as np


def main(path):
    lines = open(path).read().splitlines()
    failed = False
    worst = 0.0
    for k in range(0, len(lines), 3):
        nx, ny = (int(v) for v in lines[k].split())
        pixels = np.array(lines[k + 1].split(), dtype=np.float64).reshape(ny, nx)
        parts = np.array(lines[k + 2].split(), dtype=np.float64)
        ours = (parts[0::2] + 1j * parts[1::2]).reshape(ny, nx)
        ref = np.fft.fft2(pixels / 64) / pixels.size
        # Single precision: a few units of 2^-24 of the largest value.
        tol = 8 * 2.0**-24 * np.abs(ref).max()
        err = float(np.abs(ours - ref).max())
        worst = max(worst, err / tol)
        if err > tol:
            print(f"{nx} x {ny}: difference {err} beyond {tol}")
            failed = True
    print(f"largest difference {worst:.3g} of the tolerance")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
