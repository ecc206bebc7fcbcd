// Where a spectrum's sweep turns: a ramp that goes up and comes back (or the
// reverse) is one spectrum of two sweeps.
#pragma once

struct ImageHeaderType;

// The index of the last point of the first sweep: with s the direction of
// the first step (+1 when X[1] > X[0], else -1), the first k from 2 whose
// step (X[k] - X[k-1]) * s is not positive gives k - 1. 0 when the X values
// never turn, and for a missing item, one that is not a spectrum or one of
// fewer than 3 points.
int FindSpecTurningPoint(const ImageHeaderType* item);
