#include "base/item_services.h"

#include <cstring>

#define VORLAN_WEAK __attribute__((weak))

VORLAN_WEAK void ReadOutputTable0(u8* red, u8* green, u8* blue) {
  std::memset(red, 0, 256);
  std::memset(green, 0, 256);
  std::memset(blue, 0, 256);
}
VORLAN_WEAK void RemoveFSContents(const ImageHeaderType*) {}
VORLAN_WEAK ImageHeaderType* GetFSContentsCoords(int, int) { return nullptr; }
VORLAN_WEAK void DisplayCurrentData() {}
VORLAN_WEAK void ClearDisplayWindow() {}
VORLAN_WEAK void DisplayImageInformation(ImageHeaderType*) {}
VORLAN_WEAK void FreeImageCITSDataSet(ImageHeaderType*) {}
VORLAN_WEAK void EraseSPSRefSpec(ImageHeaderType*) {}
VORLAN_WEAK int FindSpecTurningPoint(ImageHeaderType*) { return 0; }
VORLAN_WEAK bool IsForceCurveItem(ImageHeaderType*) { return false; }
