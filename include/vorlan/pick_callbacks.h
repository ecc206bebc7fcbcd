// The host's report of a pick, in both libraries: after a library asked the
// host to let the user pick over a frame rectangle (ap_SelectPointInVFS,
// with a pick type), the host reports every mouse event in that rectangle
// here.
#pragma once
#include <cstdint>

#include "vorlan/export.h"

// type: the pick type the library gave, echoed; x, y: the pointer relative
// to the rectangle's top-left corner; buttons: 1 primary, 2 secondary, 4
// abort (Escape), 0 a move; extra: wheel steps. Returns 0 while the pick
// goes on (or when the event was dropped: a held button reports once),
// non-zero when the pick has ended.
VORLAN_EXPORT std::int16_t dl_SelectPointInVFS_Callback(std::int16_t type, std::int16_t x,
                                                        std::int16_t y, std::int16_t buttons,
                                                        std::int32_t extra);
