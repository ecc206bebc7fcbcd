#include "base/item_services.h"

#include <cstring>

__attribute__((weak)) void ReadOutputTable0(u8* red, u8* green, u8* blue) {
  std::memset(red, 0, 256);
  std::memset(green, 0, 256);
  std::memset(blue, 0, 256);
}
