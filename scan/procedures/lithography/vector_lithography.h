// Vector, pulse and trace lithography: element lists walked point by point
// with the element's controller condition written at every point (vector),
// walked to the end point where the function generator fires one pulse
// (pulse), or one tabulated condition applied where the probe stands
// (trace).
#pragma once
#include "base/types.h"
#include "scan/procedures/lithography/manipulation.h"
#include "vorlan/scanlib_lithography.h"

// Runs the job's elements from its current one until one sees an escape or
// the list ends, between the job's start and end walks.
void DoVectorLithograph(LithoDialog& dialog, const wint_VectorLithographDataType& job);
// As the vector job; an element with its pulse on fires one pulse at its end
// point. A job that would fire with no function generator is refused before
// the probe moves.
void DoPulseLithograph(LithoDialog& dialog, const wint_PulseLithographDataType& job);
// Entry 0..kTraceLithographEntries - 1; another entry is refused.
void DoTraceLithograph(const wint_TraceLithographDataType& job, i32 entry);
