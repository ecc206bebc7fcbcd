#include "proc/imaging/fft_mask.h"

#include <cstring>

#include "base/errors.h"
#include "base/memory.h"

namespace {

MemHandleType g_mask{};
i32 g_width = 0, g_height = 0;

bool ValidSide(i32 n) { return n >= 32 && n <= 4096; }

}  // namespace

bool GetMaskMem(i32 w, i32 h) {
  if (!ValidSide(w) || !ValidSide(h)) {
    ReportError(kInternalError, "GerMaskMem %d %d", w, h);
    w = h = 128;
  }
  if (IsMaskAllocated()) {
    ReportError(kInternalError, "GetMaskMem");
    return true;
  }
  if (!AllocateImageMem(std::size_t(w) * std::size_t(h), 1, &g_mask)) {
    g_mask = MemHandleType{};
    return false;
  }
  std::memset(g_mask.block, 0, std::size_t(w) * std::size_t(h));
  g_width = w;
  g_height = h;
  return true;
}

void FreeMaskMem() {
  if (IsMaskAllocated()) FreeImageMem(g_mask.allocated, g_mask.block);
  g_mask = MemHandleType{};
  g_width = g_height = 0;
}

bool IsMaskAllocated() { return IsMemHandleValid(&g_mask); }
u8* MaskData() { return IsMaskAllocated() ? static_cast<u8*>(g_mask.block) : nullptr; }
i32 MaskWidth() { return g_width; }
i32 MaskHeight() { return g_height; }
