// Helpers shared by the tests of the image display modules: a window
// display with current image items made from a function of the pixel
// position, and the texts the display list holds.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "base/data_items.h"
#include "base/image_header.h"
#include "display_test_support.h"

// The texts of logged internal errors without their catalogue prefix.
inline std::vector<std::string> WithoutPrefix(std::vector<std::string> errors) {
  const std::string prefix = "Program error - ";
  for (std::string& e : errors)
    if (e.rfind(prefix, 0) == 0) e.erase(0, prefix.size());
  return errors;
}

class ImageDisplay : public WindowDisplayTest {
 protected:
  // A current image item whose pixel (x, y) is value(x, y).
  ImageHeaderType* Item(int nx, int ny, const std::function<u16(int, int)>& value) {
    ImageHeaderType* im = NewDataItem(GetDataListHead());
    InitImageHeader(im, nx, ny);
    im->kind = 1;
    im->source = 1;
    im->mode = 3;
    im->scanParamsValid = 1;
    im->scanSizeX = im->scanSizeY = 1000;
    im->dataAtRaw0 = 0;
    im->dataAtRaw65535 = 100;
    EXPECT_TRUE(AllocImageData(im));
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x) im->pixelData[y * nx + x] = value(x, y);
    SetCurrentData(im);
    return im;
  }
  static u8 Grey(int level) { return static_cast<u8>(35 + level / 2); }
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const DrawItem& it : CurrentVFS()->displayList->Items())
      if (it.kind == kItemText) out.push_back(it.text);
    return out;
  }
};
