// The areas between a profile and a straight reference line, the area part
// of a profile's roughness figures: above where the profile lies over the
// line, below where under it, both positive.
#pragma once
#include "base/types.h"

// Over the n samples (X ascending) against L(x) = a x + b, in single
// precision: each segment is a trapezoid against the line, split into two
// triangles where the profile crosses it.
void ProfileAreas(const f32* x, const f32* z, i32 n, f32 a, f32 b, f32* above, f32* below);
