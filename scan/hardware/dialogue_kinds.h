// The kinds of the host's parameter dialogues (wint_ActiveDialogueType):
// the scan dialogue 1, the mode dialogues 2, 4, 8 and 32 to 512 and 4096,
// and the two measurement dialogues 1024 and 2048.
#pragma once
#include "base/types.h"

// A dialogue of one SPM mode family: its bias moves the back bias along and
// its offset sliders take the mode's flag.
inline bool IsModeDialogue(i32 dialogue) {
  switch (dialogue) {
    case 2:
    case 4:
    case 8:
    case 32:
    case 64:
    case 128:
    case 256:
    case 512:
    case 4096: return true;
    default: return false;
  }
}
