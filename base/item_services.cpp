/*
 * Supplies weak fallbacks that do nothing, or return 0 or false, and give way to strong
 * definitions linked elsewhere.
 */
#include "base/item_services.h"

#define VORLAN_WEAK __attribute__((weak))

VORLAN_WEAK void DisplayCurrentData() {}
VORLAN_WEAK void ClearDisplayWindow() {}
VORLAN_WEAK void DisplayImageInformation(ImageHeaderType*) {}
VORLAN_WEAK void EraseSPSRefSpec(ImageHeaderType*) {}
VORLAN_WEAK int FindSpecTurningPoint(ImageHeaderType*) { return 0; }
VORLAN_WEAK bool IsForceCurveItem(ImageHeaderType*) { return false; }
