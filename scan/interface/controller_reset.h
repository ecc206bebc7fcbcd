// The controller reset the host asks for: after the person confirms, the
// controller is closed and opened again with its start-up defaults, the
// user settings are applied again and the feedback hold is kept as it was.
#pragma once
#include <cstdint>

#include "base/types.h"
#include "vorlan/scanlib_instrument.h"

// 1 when the reset was done, 0 without a controller or when declined.
i16 stm_resetController();
