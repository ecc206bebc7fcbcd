// scanlib's warning box for the host's warnings that the person may switch
// off: the host's text with the check box "Disable this warning from next
// time", whose state is written into the caller's flag at each click.
#pragma once
#include <cstdint>

#include "vorlan/export.h"

// Shows the warning modally (template 361); the box starts checked when
// *flag is non-zero. A call while the warning is shown returns at once.
// `parent` is the host's window id (0 for none).
VORLAN_EXPORT void dl_ShowWarningDlg(const char* text, std::int16_t* flag, std::uint32_t parent);
