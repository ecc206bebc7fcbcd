// proclib's exports of the operations on a picked area of the current
// image: lattice averaging over a picked unit cell, and the extraction of a
// picked rectangle and its replacement into another image. Each traces its
// name; a pick's operation runs when the pick ends.
#pragma once
#include "vorlan/export.h"

// Starts the pick of three points: the origin and the ends of the two
// lattice vectors.
VORLAN_EXPORT void dl_LatticeAverage();
// Starts the pick of a rectangle.
VORLAN_EXPORT void dl_ExtractArea();
VORLAN_EXPORT void dl_ReplaceArea();
