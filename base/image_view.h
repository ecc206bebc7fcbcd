// A plane of values as the numerical kernels see it: its width and height,
// its row-major values and the rectangle a kernel works on. The kernels
// (levelling, fits, subtractors, resampling, ...) take these and know no data
// item, dialog, window or host; the adapters on data items make a view of an
// item and put the kernel's results back into it.
#pragma once
#include <cstddef>
#include <functional>
#include <type_traits>

#include "base/types.h"

// Inclusive pixel rectangle: columns left..right, rows top..bottom.
struct ImageRect {
  i32 left, top, right, bottom;
};

template <typename Value>
struct PlaneView {
  Value* pixels = nullptr;
  i32 nx = 0, ny = 0;
  // The rectangle the kernel works on; Whole() makes it the whole plane.
  ImageRect rect{0, 0, -1, -1};

  static PlaneView Whole(Value* values, i32 width, i32 height) {
    return {values, width, height, {0, 0, width - 1, height - 1}};
  }
  PlaneView WithRect(ImageRect r) const { return {pixels, nx, ny, r}; }
  bool Empty() const { return pixels == nullptr || nx < 1 || ny < 1; }
  std::size_t Count() const { return std::size_t(nx) * std::size_t(ny); }
  Value* Row(i32 r) const { return pixels + std::ptrdiff_t(r) * nx; }
  // A view that writes may be read through.
  template <typename Other>
  requires(std::is_same_v<Other, const Value> && !std::is_const_v<Value>)
  operator PlaneView<Other>() const {
    return {pixels, nx, ny, rect};
  }
};

// 16-bit pixels read by a kernel, 16-bit pixels it writes, and the 32-bit
// work values of the levelling.
using ImageView = PlaneView<const u16>;
using PixelPlane = PlaneView<u16>;
using WorkPlane = PlaneView<i32>;

// Called with each finished output row of a kernel, in order (a caller that
// draws as it goes passes one).
using PlaneRowSink = std::function<void(i32 row, const u16* values)>;
