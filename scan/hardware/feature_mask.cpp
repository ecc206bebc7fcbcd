/*
 * Picks a base mask from the unit's state, then adds the verbose bit: 0x1FBD becomes 0x41FBD.
 */
#include "scan/hardware/feature_mask.h"

#include "base/messages.h"
#include "platform/kolt_unit.h"
#include "scan/hardware/option_flags.h"

u32 GetFeatureMask() {
  u32 mask = 0x1FBD;
  if (Kolt2Flag) mask = KOLTParam.IsFMMode() ? 0x401DBD : 0x1EBD;
  if (VerboseFlag) mask |= 0x40000;
  return mask;
}
