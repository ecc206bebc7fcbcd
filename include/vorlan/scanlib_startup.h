// scanlib's first and last calls and the texts of the host's start-up
// window.
#pragma once
#include <cstdint>

#include "vorlan/callbacks.h"
#include "vorlan/export.h"
#include "vorlan/startup.h"

// 0 started; 1 refused: a second call, the start-up failed, the controller
// is required but closed, or one of the 59 callback slots is null (the
// start-up has then run all the same). Writes 3 and 1 at the record's
// offsets 1036 and 1040.
VORLAN_EXPORT std::int32_t dl_Initialise(const ApCallbackFunctionTableType* table,
                                         wint_DLLInitialiseType* record);
// dl_GetStartUpStrings and dl_Finish: vorlan/startup.h.
