// scanlib's answer to the host's pick reports: every pointer event of a pick
// in a display window goes to the display's dispatcher, which hands it to
// the module that started the pick. Not traced: it comes with every
// movement of the pointer.
#include "display/pick_dispatch.h"
#include "vorlan/pick_callbacks.h"

std::int16_t dl_SelectPointInVFS_Callback(std::int16_t type, std::int16_t x, std::int16_t y,
                                          std::int16_t buttons, std::int32_t extra) {
  return SelectPointInVFS_Callback(type, x, y, buttons, extra);
}
