"""Checks the particle labelling, erosion and dilation against scipy.ndimage.

Reads the case file the particle reference test writes: per case a line
"nx ny connectivity", then lines of the mask (0 or 1, row by row), the
labels of the library's fill (0 background, particles numbered from 1 in the
order the raster meets them), the scan's per-particle pixel counts and
bounding boxes (x0 y0 x1 y1 for each), the erosion and the dilation.
Connectivity 4 is scipy's cross structure, 8 its full 3 x 3 block; outside
the image the erosion sees particle and the dilation background (neighbours
outside are ignored). Exits 1 on any difference.
"""
import sys

import numpy as np
from scipy import ndimage


def main(path):
    lines = open(path).read().splitlines()
    failed = 0
    cases = 0
    for k in range(0, len(lines), 7):
        nx, ny, conn = (int(v) for v in lines[k].split())

        def plane(i):
            return np.array(lines[k + i].split(), dtype=np.int64).reshape(ny, nx)

        mask = plane(1).astype(bool)
        ours = plane(2)
        counts = np.array(lines[k + 3].split(), dtype=np.int64)
        boxes = np.array(lines[k + 4].split(), dtype=np.int64).reshape(-1, 4)
        eroded, dilated = plane(5).astype(bool), plane(6).astype(bool)
        structure = ndimage.generate_binary_structure(2, 1 if conn == 4 else 2)
        ref, n = ndimage.label(mask, structure)
        where = f"{nx} x {ny}, connectivity {conn}"
        cases += 1
        if not np.array_equal(ours, ref):
            print(f"{where}: labels differ")
            failed += 1
        if len(counts) != n or not np.array_equal(counts, np.bincount(ref.ravel())[1:]):
            print(f"{where}: pixel counts differ")
            failed += 1
        objects = ndimage.find_objects(ref)
        ref_boxes = np.array(
            [[s[1].start, s[0].start, s[1].stop - 1, s[0].stop - 1] for s in objects],
            dtype=np.int64).reshape(-1, 4)
        if not np.array_equal(boxes, ref_boxes):
            print(f"{where}: bounding boxes differ")
            failed += 1
        if not np.array_equal(eroded, ndimage.binary_erosion(mask, structure, border_value=1)):
            print(f"{where}: erosion differs")
            failed += 1
        if not np.array_equal(dilated, ndimage.binary_dilation(mask, structure, border_value=0)):
            print(f"{where}: dilation differs")
            failed += 1
    print(f"{cases} cases, {failed} differences")
    return 1 if failed or cases == 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
