#include "display/pick_dispatch.h"

#include <algorithm>

#include "base/key_state.h"

namespace {

constexpr int kHandlers = 16;
struct Entry {
  i16 type;
  PickHandler handler;
};
// The handlers and the pick state; the initialisers are the load-time
// values.
struct PickDispatchState {
  Entry table[kHandlers] = {};
  int count = 0;
  bool busy = false;
  bool repeat = true;
  i16 lastButtons = 0;
  i16 left = 0, top = 0, right = 511, bottom = 511;
};
PickDispatchState g_pick;

i16 Limit(i16 v, i32 span) {
  if (v <= 0) return 0;
  return static_cast<i16>(std::min<i32>(std::min<i32>(v, span), 511));
}

}  // namespace

bool RegisterPickHandler(i16 type, PickHandler handler) {
  for (int i = 0; i < g_pick.count; ++i) {
    if (g_pick.table[i].type != type) continue;
    if (handler) {
      g_pick.table[i].handler = handler;
    } else {
      g_pick.table[i] = g_pick.table[--g_pick.count];
    }
    return true;
  }
  if (handler == nullptr) return true;
  if (g_pick.count == kHandlers) return false;
  g_pick.table[g_pick.count++] = {type, handler};
  return true;
}

void SetPickArea(i16 left, i16 top, i16 right, i16 bottom) {
  g_pick.left = left;
  g_pick.top = top;
  g_pick.right = right;
  g_pick.bottom = bottom;
}

void SetPickRepeat(bool repeat) { g_pick.repeat = repeat; }

i16 DispatchPick(i16 type, i16 x, i16 y, i16 buttons) {
  if (g_pick.busy) return 0;
  if (!g_pick.repeat && buttons != 0 && g_pick.lastButtons != 0) return 0;
  g_pick.busy = true;
  g_pick.lastButtons = buttons;
  if ((buttons & 1) && GetKeyDown()) buttons = 2;
  x = Limit(x, g_pick.right - g_pick.left);
  y = Limit(y, g_pick.bottom - g_pick.top);
  i16 result = 0;
  for (int i = 0; i < g_pick.count; ++i)
    if (g_pick.table[i].type == type) {
      result = g_pick.table[i].handler(buttons, x, y);
      break;
    }
  g_pick.busy = false;
  return result;
}

void ResetPickDispatch() { g_pick = PickDispatchState{}; }
