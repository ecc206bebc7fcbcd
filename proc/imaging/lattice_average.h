// Lattice averaging: the user picks one unit cell of a periodic surface by
// three points (origin and the ends of the two lattice vectors); every copy
// of the cell that lies wholly in the image is summed into one averaged
// cell, which is shown and, when the user asks, repeated over a new image
// of the source's size.
#pragma once
#include "base/types.h"

inline constexpr u8 kCodeAverageUnitCell = 80;

// P0, P1, P2 in image pixels, filled by the pick or by the mesh overlay.
extern i16 LatticePointsX[3], LatticePointsY[3];

// Starts the pick of the three points; LatticeAverage follows.
void PickLatticeCell();
// Returns 1 when the cell was too small or too large (the pick then starts
// again), else 0.
i32 LatticeAverage(i16 endFlags);

// Makes the point selection run the extraction and the lattice averaging
// when their picks end (the start-up calls it).
void InstallAreaPickOperations();
