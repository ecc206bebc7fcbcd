/*
 * Counts nested switch-ons, so that inner pairs leave the cursor alone.
 */
#include "base/wait_cursor.h"

#include "base/errors.h"
#include "platform/ui.h"

namespace {

i16 g_count = 0;
int g_kept = vorlan::platform::kCursorArrow;

}  // namespace

void ap_SetHourGlass(i16 on) {
  auto& ui = vorlan::platform::GetUi();
  if (on != 0) {
    // The kept cursor is taken only at zero; a nested call would keep the wait cursor itself.
    if (g_count == 0) g_kept = ui.SetCursor(vorlan::platform::kCursorWait);
    ++g_count;
  } else {
    --g_count;
    if (g_count == 0) ui.SetCursor(g_kept);
  }
  if (g_count < 0) ReportError(kInternalError, "ap_SetHourGlass stts=%d sw=%d", g_count, on);
}
