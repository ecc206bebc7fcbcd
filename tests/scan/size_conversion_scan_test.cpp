// scanlib's size conversion: the converted copy carries no threshold-hit block.
#include <gtest/gtest.h>

#include <cstring>

#include "base/data_items.h"
#include "base/image_header.h"
#include "base/image_size_conversion.h"
#include "base/memory.h"

namespace {

// A 16 x 16 image with a mapping set and a threshold-hit block is enlarged to 32, and the copy
// must have its own pixels but neither a pointer nor a stored value for the hit block.
TEST(ScanSizeConversion, CopyHasNoThresholdHitBlock) {
  u8 mapping[392] = {};
  const i16 side = 16;
  std::memcpy(mapping + 4, &side, 2);
  std::memcpy(mapping + 6, &side, 2);
  ImageHeaderType* im = NewDataItem(nullptr);
  InitImageHeader(im, 16, 16);
  im->kind = kKindImage;
  ASSERT_TRUE(AllocImageData(im));
  for (int i = 0; i < 256; ++i) im->pixelData[i] = 5000;
  SetMappingSet(im, reinterpret_cast<CITSHeaderType*>(mapping));
  im->lmcThreshold1On = 1;
  SetLMCThresholdHitData(im, static_cast<u8*>(emalloc(16 * 16 * kLMCHitRecordBytes)));

  ImageHeaderType* copy = ConvertImageSize(im, 32, 0);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->nx, 32);
  EXPECT_EQ(copy->lmcThresholdHitData, nullptr);
  EXPECT_EQ(copy->LMCThresholdHitDataPtr, 0u);
  // Each pass scales by 127/128 and rounds down: 5000 becomes 4960, then 4921.
  EXPECT_EQ(copy->pixelData[0], (((5000 * 127) >> 7) * 127) >> 7);  // row pass, then column pass

  // The mapping is a local array, so it is detached before the items' data is freed.
  for (ImageHeaderType* item : {copy, im}) {
    SetMappingSet(item, nullptr);
    FreeItemData(item);
    FreeDataItem(item);
  }
}

}  // namespace
