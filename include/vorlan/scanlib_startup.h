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
// Fills the first, third and fourth string; the second stays as the host set it.
VORLAN_EXPORT void dl_GetStartUpStrings(wint_StartUpStringType* strings);
// 1 the host may exit; 0 stay (the scan module is still prepared, or the
// user cancelled), nothing changed.
VORLAN_EXPORT std::int16_t dl_Finish();
