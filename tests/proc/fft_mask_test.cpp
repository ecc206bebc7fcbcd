// The FFT filter's mask memory.
#include "proc/imaging/fft_mask.h"

#include "base/items_test_support.h"

namespace {

class FftMask : public ItemsTest {
 protected:
  void TearDown() override {
    FreeMaskMem();
    ItemsTest::TearDown();
  }
};

TEST_F(FftMask, MadeClearedOnceAndFreed) {
  EXPECT_FALSE(IsMaskAllocated());
  ASSERT_TRUE(GetMaskMem(256, 128));
  EXPECT_EQ(MaskWidth(), 256);
  EXPECT_EQ(MaskHeight(), 128);
  ASSERT_NE(MaskData(), nullptr);
  EXPECT_EQ(MaskData()[256 * 128 - 1], 0);
  MaskData()[0] = 255;

  EXPECT_TRUE(GetMaskMem(512, 512)) << "the existing mask stays";
  EXPECT_EQ(Reports("GetMaskMem"), 1u);
  EXPECT_EQ(MaskWidth(), 256);
  EXPECT_EQ(MaskData()[0], 255);

  FreeMaskMem();
  EXPECT_FALSE(IsMaskAllocated());
  EXPECT_EQ(MaskData(), nullptr);
  EXPECT_EQ(MaskWidth(), 0);
  FreeMaskMem();  // nothing to free

  ASSERT_TRUE(GetMaskMem(16, 9000));
  EXPECT_EQ(Reports("GerMaskMem 16 9000"), 1u);
  EXPECT_EQ(MaskWidth(), 128);
  EXPECT_EQ(MaskHeight(), 128);
}

}  // namespace
