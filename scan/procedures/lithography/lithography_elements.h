// The element lists of vector and pulse lithography: the length and point
// count of one element, and new elements linked after a given one.
#pragma once
#include "base/types.h"
#include "vorlan/scanlib_lithography.h"

// Length (nm, stored in the element) of the element at a scan size of
// `scan_size` nm over the 1024 spot units, and its point count: the length
// in spot units, truncated, for an element that is written (point time not
// 0), else 0.
void CalcVectorPoints(wint_VectorDataType* element, f64 scan_size);
void CalcPulsePoints(wint_PulseDataType* element, f64 scan_size);

// A new element linked after `element`: its values, enabled (pulse on),
// starting and ending at its end point. Null without an element.
wint_VectorDataType* MakeNewVectorData(wint_VectorDataType* element);
wint_PulseDataType* MakeNewPulseData(wint_PulseDataType* element);

// Unlinks an element the library made and frees it.
void FreeVectorData(wint_VectorDataType* element);
void FreePulseData(wint_PulseDataType* element);

// Calls fn(element) for each element from `first` along the next links
// until it returns false or the list ends; a list that comes back on itself
// (the host's list is outside input) ends where that is seen.
template <typename Element, typename Fn>
void ForEachElement(Element* first, Fn fn) {
  Element* slow = first;
  bool step_slow = false;
  for (Element* e = first; e; e = e->next) {
    if (!fn(*e)) return;
    if (step_slow) slow = slow->next;
    step_slow = !step_slow;
    if (e->next == slow || e->next == first) return;
  }
}
