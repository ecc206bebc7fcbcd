// An image record with its own pixels, for tests of image operations that
// need no data list.
#pragma once
#include <cstring>
#include <memory>
#include <vector>

#include "base/image_header.h"

struct TestImage {
  std::unique_ptr<ImageHeaderType> header = std::make_unique<ImageHeaderType>();
  std::vector<u16> pixels;
  TestImage(int nx, int ny) : pixels(static_cast<size_t>(nx) * ny) {
    std::memset(header.get(), 0, sizeof(ImageHeaderType));
    InitImageHeader(header.get(), nx, ny);
    header->pixelData = pixels.data();
    header->pixelAllocated = 1;
  }
  ImageHeaderType* operator->() { return header.get(); }
  ImageHeaderType* get() { return header.get(); }
};
