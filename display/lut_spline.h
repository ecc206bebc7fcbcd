// The natural cubic spline that joins the control points of a colour-table
// channel: second derivatives zero at both ends, single precision, as the
// colour-table editor draws its curves.
#pragma once
#include "base/types.h"

// The second derivatives y2[0..n-1] of the natural spline through the n
// points (x, y); x must rise strictly. Fewer than two points, or two points
// at the same x, are refused (0x8003, y2 untouched) and false is returned:
// the spline would divide by zero. `work` holds n values.
[[nodiscard]] bool SplineSecondDerivatives(const f32* x, const f32* y, i32 n, f32* y2, f32* work);

// The spline's value at `at`: the first point's y at or before it, the last
// point's y at or beyond it; between them the cubic of the interval found by
// bisection. Needs n >= 2 and y2 from SplineSecondDerivatives.
f32 SplineEvaluate(const f32* x, const f32* y, const f32* y2, i32 n, f32 at);
