// Editing a spectroscopy-mapping set through the exports: erasing, inserting,
// splitting, averaging and copying images, with every index checked.
#include <gtest/gtest.h>

#include <string>

#include "base/history.h"
#include "mapping_test_support.h"
#include "proc/spectra/mapping_edit.h"
#include "vorlan/proclib_mapping.h"

namespace {

using MappingEdit = MappingTest;

TEST_F(MappingEdit, ErasingMovesTheCurrentImageAndTheList) {
  ImageHeaderType* im = FlatSet(16, 5);
  CITSHeaderType* set = Set();
  set->CurrentImage = 3;
  set->Display.ImageList[0] = 1;
  set->Display.ImageList[1] = 2;
  set->Display.ImageList[2] = 3;
  dl_pb_CITSCloseCurrent(3);
  set = im->mappingSetData;
  EXPECT_EQ(set->ImageCount, 4);
  EXPECT_EQ(set->CurrentImage, 2);
  EXPECT_EQ(set->Display.ImageList[0], 1);
  EXPECT_EQ(set->Display.ImageList[1], 1);
  EXPECT_EQ(set->Display.ImageList[2], 2);
  EXPECT_FLOAT_EQ(CITSRecord(set, 2)->Voltage, 0.4f);
  // Indices outside the set change nothing; neither does the last image.
  dl_pb_CITSCloseCurrent(0);
  dl_pb_CITSCloseCurrent(5);
  EXPECT_EQ(set->ImageCount, 4);
  EXPECT_FALSE(EraseCITSImage(im, 4));
  ImageHeaderType* one = FlatSet(16, 1);
  EXPECT_FALSE(EraseCITSImage(one, 0));
  EXPECT_EQ(one->mappingSetData->ImageCount, 1);
  EXPECT_EQ(Reports("EraseCITSImage"), 2u);
}

TEST_F(MappingEdit, InsertingAtAnExistingVoltageGoesBeforeIt) {
  // A topography of the same size at 0.2 V, then the set.
  ImageHeaderType* topo = NewDataItem(nullptr);
  InitImageHeader(topo, 16, 16);
  topo->kind = kKindImage;
  topo->mode = 11;
  ASSERT_TRUE(AllocImageData(topo));
  for (int k = 0; k < 256; ++k) topo->pixelData[k] = 7777;
  topo->biasVoltage = 0.2f;
  topo->planeSourceBit = 4;
  topo->adcGainCode = 1;
  topo->ampGain = 1;
  topo->dataAtRaw65535 = 2.0f;
  ImageHeaderType* im = FlatSet(16, 3);
  Answers().choices = {0};
  dl_CITSInsertImage();
  const CITSHeaderType* set = im->mappingSetData;
  ASSERT_EQ(set->ImageCount, 4);
  EXPECT_FLOAT_EQ(CITSRecord(set, 1)->Voltage, 0.2f);
  EXPECT_EQ(GetCITSImagePtr(const_cast<CITSHeaderType*>(set), 1, 0)[0], 7777);
  EXPECT_FLOAT_EQ(CITSRecord(set, 1)->DataMax, 2.0f);
  EXPECT_EQ(GetCITSImagePtr(const_cast<CITSHeaderType*>(set), 2, 0)[0], 2048)
      << "the old image at 0.2 V keeps its values";

  // A bias that matches no voltage asks first; Cancel leaves the set alone.
  topo->biasVoltage = 0.25f;
  ui_.QueueAnswer(vorlan::platform::kIdCancel);
  Answers().choices = {0};
  dl_CITSReplaceImage();
  EXPECT_EQ(GetCITSImagePtr(im->mappingSetData, 2, 0)[0], 2048);
}

TEST_F(MappingEdit, SplittingWithoutKeepingLeavesTheTopographyAndImagesInOrder) {
  ImageHeaderType* im = FlatSet(16, 3);
  ui_.QueueAnswer(vorlan::platform::kIdNo);
  dl_CITSSplitImages();
  EXPECT_EQ(im->mappingSetData, nullptr);
  EXPECT_EQ(im->mappingSet, 0u);
  EXPECT_EQ(std::string(im->path), "C:\\Vorlan\\DATA\\map0001(TOPO).tif");
  ImageHeaderType* item = im->next;
  for (int i = 0; i < 3; ++i, item = item->next) {
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->pixelData[0], 1024 * (i + 1));
    char want[64];
    std::snprintf(want, sizeof want, "C:\\Vorlan\\DATA\\map0001(V=%.3fV).tif", 0.1 * (i + 1));
    EXPECT_EQ(std::string(item->path), want);
  }
}

// Averages: group sizes, the history code, and the physical range from the
// group's own calibration when its ADC counts are negative.
TEST_F(MappingEdit, AveragingNeighbouringVoltages) {
  ImageHeaderType* im = FlatSet(16, 7);
  Answers().numbers = {2};
  dl_CITSAverageImages();
  EXPECT_EQ(im->mappingSetData->ImageCount, 4);
  EXPECT_EQ(Answers().prompts.back(), "No to average (2-3) ");
  EXPECT_TRUE(SeeIfProcessDone(im, 104));
  EXPECT_FLOAT_EQ(CITSRecord(im->mappingSetData, 3)->Voltage, 0.7f) << "image 6 alone";

  ImageHeaderType* nine = FlatSet(16, 9);
  Answers().numbers = {3};
  dl_CITSAverageImages();
  EXPECT_EQ(nine->mappingSetData->ImageCount, 3);
  EXPECT_TRUE(SeeIfProcessDone(nine, 116));
  Answers().numbers = {5};
  dl_CITSAverageImages();
  EXPECT_EQ(Errors().back(), "Invalid data entry");

  // Pixels 100, 200 and 300 with weights 65535 and offset 0 average to 200
  // before rescaling; a second pixel makes the range. Counts from -30000
  // to -10000 stand for -3 to -1 nA in every image.
  ImageHeaderType* signed_set = MappedImage(
      2, 6, [](int i, int x, int) { return x == 0 ? 100 * (i % 3 + 1) : 65535; },
      [](int i) { return i; });
  for (int i = 0; i < 6; ++i) {
    CITSImageRecordType* r = CITSRecord(Set(), i);
    r->AdcLow = -30000;
    r->AdcHigh = -10000;
    r->DataMin = -3.0f;
    r->DataMax = -1.0f;
  }
  AverageCITSImages(3);
  const CITSImageRecordType* r = CITSRecord(signed_set->mappingSetData, 0);
  // The mean counts: (30 + 61 + 91) / 3 - 30000 = -29940, and -10000.
  EXPECT_EQ(r->AdcLow, -29940);
  EXPECT_EQ(r->AdcHigh, -10000);
  EXPECT_NEAR(r->DataMin, -3.0 + 60.0 / 20000 * 2, 1e-4);
  EXPECT_NEAR(r->DataMax, -1.0, 1e-5);
}

TEST_F(MappingEdit, CopyTitleDuplicateAndEraseAll) {
  ImageHeaderType* im = FlatSet(16, 3);
  dl_pb_CITSCopyImage(2);
  EXPECT_EQ(GetCurrentData(), im);
  ImageHeaderType* copy = im->next;
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->mappingSetData, nullptr);
  EXPECT_EQ(copy->pixelData[5], 2048);
  EXPECT_FLOAT_EQ(copy->biasVoltage, 0.2f);
  EXPECT_EQ(std::string(copy->comment[0]), "SPS Mapping Data at V 0.200V");
  dl_pb_CITSCopyImage(4);  // no such image: nothing made
  EXPECT_EQ(ListLength(), 2);

  dl_CITSDuplicateDataSet();
  ImageHeaderType* dup = GetCurrentData();
  ASSERT_NE(dup, im);
  ASSERT_NE(dup->mappingSetData, nullptr);
  EXPECT_NE(dup->mappingSetData, im->mappingSetData);
  EXPECT_EQ(GetCITSImagePtr(dup->mappingSetData, 2, 0)[9], 3072);

  SetCurrentData(im);
  ui_.QueueAnswer(vorlan::platform::kIdOk);
  EraseAllCITSImages();
  EXPECT_EQ(im->mappingSetData, nullptr);
  EXPECT_NE(dup->mappingSetData, nullptr) << "the duplicate keeps its own set";
}

}  // namespace
