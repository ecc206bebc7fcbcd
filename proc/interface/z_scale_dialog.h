// The common Z scale of images, driven by the host's item dialog of kind 3:
// the dialog's current row shown full-window, or every selected image
// rescaled to one range the person enters.
#pragma once
#include "base/types.h"
#include "vorlan/proclib_select_items.h"

// Mode 1 does nothing (the start of the dialog). Mode 0 with apply 0 shows
// the list's current row full-window (its item becomes current); with
// apply 1 asks for the range and rescales every selected image in place.
void FixImageZScale(const wint_SelectItemCol* list, i16 mode, i16 apply);
