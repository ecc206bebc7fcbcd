#include "display/pick_dispatch.h"

#include <algorithm>

#include "base/key_state.h"

namespace {

constexpr int kHandlers = 16;
struct Entry {
  i16 type;
  PickHandler handler;
};
Entry g_table[kHandlers];
int g_count = 0;
bool g_busy = false;
bool g_repeat = true;
i16 g_lastButtons = 0;
i16 g_left = 0, g_top = 0, g_right = 511, g_bottom = 511;

i16 Limit(i16 v, i32 span) {
  if (v <= 0) return 0;
  return static_cast<i16>(std::min<i32>(std::min<i32>(v, span), 511));
}

}  // namespace

bool RegisterPickHandler(i16 type, PickHandler handler) {
  for (int i = 0; i < g_count; ++i) {
    if (g_table[i].type != type) continue;
    if (handler) {
      g_table[i].handler = handler;
    } else {
      g_table[i] = g_table[--g_count];
    }
    return true;
  }
  if (handler == nullptr) return true;
  if (g_count == kHandlers) return false;
  g_table[g_count++] = {type, handler};
  return true;
}

void SetPickArea(i16 left, i16 top, i16 right, i16 bottom) {
  g_left = left;
  g_top = top;
  g_right = right;
  g_bottom = bottom;
}

void SetPickRepeat(bool repeat) { g_repeat = repeat; }

i16 DispatchPick(i16 type, i16 x, i16 y, i16 buttons) {
  if (g_busy) return 0;
  if (!g_repeat && buttons != 0 && g_lastButtons != 0) return 0;
  g_busy = true;
  g_lastButtons = buttons;
  if ((buttons & 1) && GetKeyDown()) buttons = 2;
  x = Limit(x, g_right - g_left);
  y = Limit(y, g_bottom - g_top);
  i16 result = 0;
  for (int i = 0; i < g_count; ++i)
    if (g_table[i].type == type) {
      result = g_table[i].handler(buttons, x, y);
      break;
    }
  g_busy = false;
  return result;
}

void ResetPickDispatch() {
  g_count = 0;
  g_busy = false;
  g_repeat = true;
  g_lastButtons = 0;
  SetPickArea(0, 0, 511, 511);
}
