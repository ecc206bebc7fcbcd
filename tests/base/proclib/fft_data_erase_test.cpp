// Erasing an image frees its FFT data: proclib makes FFT data and owns
// them; scanlib makes none and its erase leaves them alone.
#include <gtest/gtest.h>

#include "base/items_test_support.h"

namespace {

class FftDataErase : public ItemsTest {};

TEST_F(FftDataErase, ErasingAnImageFreesItsFftData) {
  ImageHeaderType* im = Image(nullptr, 16);
  auto* fft = static_cast<MemHandleType*>(emalloc(sizeof(MemHandleType)));
  ASSERT_TRUE(AllocateImageMem(16 * 16, 8, fft));
  SetFftData(im, fft);
  SetCurrentData(im);
  EXPECT_EQ(GetCurrentDataFlags(), 2u + 4u + 16u);
  EraseCurrent();  // the leak checker of the asan build sees the rest
  EXPECT_EQ(GetDataListHead(), nullptr);
}

}  // namespace
