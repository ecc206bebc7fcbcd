/*
 * Holds the one shared dialogue record and restores its load-time values.
 */
#include "scan/hardware/param_dialogue.h"

ParamDialogueState ParamDialogue;

void ParamDialogueState::Reset() {
  ActiveDialogue = -1;
  ActiveDialogueFlag = 0;
  ScanOptionFlag = 0;
  ScanOptionBlockIndex = 0;
}
