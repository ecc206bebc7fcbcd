/*
 * Routes pointer events of a pick to the code for the pick's type. The callback drops unwanted
 * events, limits the point to the pick area and then calls a registered handler or, in the
 * collecting flavour, CollectPickPoint. A table entry holds a handler and an operation, registered
 * separately. ResetPickDispatch empties the table, so modules must register after it.
 */
#include "display/pick_dispatch.h"

#include <algorithm>

#include "base/errors.h"
#include "base/flavour.h"
#include "base/key_state.h"
#include "display/colour_table_editor.h"
#include "display/pick_state.h"
#include "display/point_pick.h"

namespace {

constexpr int kEntries = 24;
struct Entry {
  i16 type;
  PickHandler handler;
  PickOperation operation;
};
Entry g_table[kEntries];
int g_count = 0;

Entry* Find(i16 type) {
  for (int i = 0; i < g_count; ++i)
    if (g_table[i].type == type) return &g_table[i];
  return nullptr;
}

bool Register(i16 type, PickHandler handler, PickOperation operation) {
  if (Entry* e = Find(type)) {
    e->handler = handler;
    e->operation = operation;
    // An entry with neither function is removed by moving the last one into its place, so pointers
    // from Find do not outlive a registration.
    if (!handler && !operation) *e = g_table[--g_count];
    return true;
  }
  if (!handler && !operation) return true;
  // A full table refuses new types, while known ones can still be changed.
  if (g_count == kEntries) return false;
  g_table[g_count++] = {type, handler, operation};
  return true;
}

// The direct-tracking types of each library.
bool IsDirectType(i16 type) {
  if constexpr (vorlan::flavour::kCollectsPickPoints)
    return type == kPickSpecMeasure || type == kPickDefineLUT || type == kPickCITSDisplayXxY;
  return type == kPickDefineLUT || type == kPickTipPosition || type == kPickZoomScanArea ||
         type == kPickDragScanOffset || type == kPickDriftPoint;
}

i16 Limit(i16 v, i32 span) {
  if (v <= 0) return 0;
  // With a span of 255, 600 becomes 255; a wider span still stops at 511.
  return static_cast<i16>(std::min<i32>(std::min<i32>(v, span), 511));
}

i16 Track(i16 type, i16 buttons, i16 x, i16 y, i32 extra) {
  const Entry* e = Find(type);
  if (e != nullptr && e->handler != nullptr) return e->handler(buttons, x, y, extra);
  RefusePickType(type);
  return 1;
}

}  // namespace

bool RegisterPickHandler(i16 type, PickHandler handler) {
  const Entry* e = Find(type);
  return Register(type, handler, e ? e->operation : nullptr);
}

bool RegisterPickOperation(i16 type, PickOperation operation) {
  const Entry* e = Find(type);
  return Register(type, e ? e->handler : nullptr, operation);
}

PickOperation FindPickOperation(i16 type) {
  const Entry* e = Find(type);
  return e ? e->operation : nullptr;
}

void RefusePickType(i16 type) {
  ReportError(kInternalError, "SelectPointInVFS_Callback (%d)", type);
}

i16 SelectPointInVFS_Callback(i16 type, i16 x, i16 y, i16 buttons, i32 extra) {
  PointSelectionState& s = PointSelection;
  if (s.busy) return 0;
  // Without repeat events, a held button passes once; the release passes and rearms it.
  if (!s.repeatEvents && buttons != 0 && s.lastButtons != 0) return 0;
  s.busy = 1;
  s.lastButtons = buttons;
  // Done after lastButtons is stored, so the filter sees the real buttons.
  if ((buttons & kPickPrimary) && GetKeyDown()) buttons = kPickSecondary;
  x = Limit(x, s.pickRight - s.pickLeft);
  y = Limit(y, s.pickBottom - s.pickTop);
  i16 result = 0;
  if (IsDirectType(type))
    result = Track(type, buttons, x, y, extra);
  else if constexpr (vorlan::flavour::kCollectsPickPoints)
    result = CollectPickPoint(type, x, y, buttons);
  s.busy = 0;
  return result;
}

void ResetPickDispatch() {
  g_count = 0;
  // The colour-table editor is display code of both libraries.
  Register(
      kPickDefineLUT,
      [](i16 buttons, i16 x, i16 y, i32) -> i16 { return DoDefineLUT(buttons, x, y); }, nullptr);
  PointSelection.Reset();
  ResetSelection();
}
