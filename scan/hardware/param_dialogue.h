// Which of the host's scan-parameter dialogues is showing, as the host last
// told the library: the active dialogue (a wint_ActiveDialogueType value,
// -1 before the first), the active-dialogue flag (while set, the scan
// record's clock travels as a clock type, and the repeat button of a titled
// scan starts single scans), and the host's scan option word that the scan
// record hands over, and which lock-in block the scan options hold. The
// parameter exports write them; the scan engine and
// the controller setters read them.
#pragma once
#include <atomic>

#include "base/types.h"

struct ParamDialogueState {
  std::atomic<i32> ActiveDialogue{-1};
  std::atomic<u8> ActiveDialogueFlag{0};
  std::atomic<u16> ScanOptionFlag{0};
  // The lock-in parameter block (LockInAmpParamIndex of the SPM scan mode)
  // whose settings the scan options hold.
  i32 ScanOptionBlockIndex = 0;
  void Reset();
};
extern ParamDialogueState ParamDialogue;
