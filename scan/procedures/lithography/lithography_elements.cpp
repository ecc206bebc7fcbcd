/*
 * Measures elements of the vector and pulse lists and adds or removes them; templates serve both
 * element types. Coordinates are spots of a 1024-spot scan, lengths are nm. A new element starts
 * and ends where the one before it ends, so the path stays joined, and removal closes the gap
 * between neighbours.
 */
#include "scan/procedures/lithography/lithography_elements.h"

#include <cmath>
#include <cstdlib>

namespace {

// Length in nm and the points of a segment written with a point time.
template <typename Element>
void CalcPoints(Element* e, f64 scan_size) {
  if (!e) return;
  // Cast before subtracting, so the difference is formed in floating point.
  const f64 dx = std::abs(static_cast<f64>(e->Xe) - e->Xs);
  const f64 dy = std::abs(static_cast<f64>(e->Ye) - e->Ys);
  const f64 unit = scan_size / 1024.0;
  // Example: a scan size of 2048 nm gives 2 nm per spot, so dx 30 and dy 40 make 100 nm, or 50
  // spots.
  e->length = std::sqrt((dx * unit) * (dx * unit) + (dy * unit) * (dy * unit));
  // Without a usable scan size the count is the distance in spot units,
  // which is what length / unit gives for any positive unit.
  const f64 spots =
      unit > 0.0 && std::isfinite(unit) ? e->length / unit : std::sqrt(dx * dx + dy * dy);
  e->points = e->pointTime != 0.0 ? static_cast<i32>(spots) : 0;
}

template <typename Element>
void LinkAfter(Element* element, Element* made) {
  // The follower's back link is set while element->next still reaches it; overwriting that link
  // first would lose the rest of the list.
  made->previous = element;
  made->next = element->next;
  if (element->next) element->next->previous = made;
  element->next = made;
}

template <typename Element>
void StartAtEnd(const Element* element, Element* made) {
  // A zero-length element; its point count is copied, not calculated, until CalcPoints runs on it.
  made->Xs = made->Xe = element->Xe;
  made->Ys = made->Ye = element->Ye;
  made->points = element->points;
}

template <typename Element>
void Unlink(Element* element) {
  // The element keeps its own links, so callers delete it straight afterwards.
  if (element->previous) element->previous->next = element->next;
  if (element->next) element->next->previous = element->previous;
}

}  // namespace

void CalcVectorPoints(wint_VectorDataType* element, f64 scan_size) {
  CalcPoints(element, scan_size);
}

void CalcPulsePoints(wint_PulseDataType* element, f64 scan_size) { CalcPoints(element, scan_size); }

wint_VectorDataType* MakeNewVectorData(wint_VectorDataType* element) {
  if (!element) return nullptr;
  auto* made = new wint_VectorDataType{};
  made->clock = element->clock;
  made->pointTime = element->pointTime;
  made->gain = element->gain;
  made->setpoint = element->setpoint;
  made->bias = element->bias;
  made->feedbackHold = element->feedbackHold;
  made->addX = element->addX;
  made->addY = element->addY;
  made->addZ = element->addZ;
  made->addB = element->addB;
  made->enable = 1;
  // An applicable time of 0 becomes 200; other values are passed on.
  made->applicableTime = element->applicableTime != 0 ? element->applicableTime : 200;
  StartAtEnd(element, made);
  LinkAfter(element, made);
  return made;
}

wint_PulseDataType* MakeNewPulseData(wint_PulseDataType* element) {
  if (!element) return nullptr;
  auto* made = new wint_PulseDataType{};
  made->clock = element->clock;
  made->pointTime = element->pointTime;
  made->setpoint = element->setpoint;
  made->feedbackHold = element->feedbackHold;
  made->pulseOn = 1;
  made->voltage = element->voltage;
  made->width = element->width;
  made->waitTime = element->waitTime;
  StartAtEnd(element, made);
  LinkAfter(element, made);
  return made;
}

void FreeVectorData(wint_VectorDataType* element) {
  if (!element) return;
  Unlink(element);
  delete element;
}

void FreePulseData(wint_PulseDataType* element) {
  if (!element) return;
  Unlink(element);
  delete element;
}
