// Spectra that belong to an image: group members and the attached chain,
// saved with the image and read back as its chain; erasing and copying.
#include "proc/spectra/reference_spectra.h"

#include "base/image_file_support.h"
#include "base/item_services.h"
#include "display/display_settings.h"
#include "platform/ui.h"

namespace {

class ReferenceSpectra : public ImageFileTest {
 protected:
  void SetUp() override {
    ImageFileTest::SetUp();
    RegisterRefSpectraFileSection();
  }

  // A current 32 x 32 image with `members` group spectra in the list and
  // `chained` spectra attached; spectrum k has nx = 8 + k.
  ImageHeaderType* ImageWithSpectra(int members, int chained) {
    ImageHeaderType* im = PatternImage(32);
    ImageHeaderType* after = im;
    // k runs on through both loops, so the sizes tell the spectra apart: 3 members and 2 chained
    // give 8, 9, 10 and then 11, 12.
    int k = 0;
    for (int i = 0; i < members; ++i, ++k) {
      // Each new member goes behind the previous one, which keeps the list in the order of k.
      after = Spectrum(after, 8 + k);
      after->groupId = static_cast<i32>(im->itemId);
    }
    ImageHeaderType* last = im;
    for (int i = 0; i < chained; ++i, ++k) {
      ImageHeaderType* sp = AllocateHeader();
      InitImageHeader(sp, 8 + k, 1);
      sp->kind = kKindCurve;
      sp->specData = AllocateSpecMem(8 + k);
      // A spectrum of n points holds 2 * n values. Each value equals its index, so a test can
      // check any one of them without a table.
      for (int v = 0; v < 2 * (8 + k); ++v) sp->specData[v] = static_cast<f32>(v);
      SetSPSRefData(last, sp);
      last = sp;
    }
    // The chain is linked by hand here, so its count has to be set by hand too.
    im->nSPSRefData = static_cast<i16>(chained);
    SetCurrentData(im);
    return im;
  }

  // The nx of the chained spectra from head to tail, which shows both which spectra are there and
  // in what order.
  static std::vector<int> ChainSizes(const ImageHeaderType* im) {
    std::vector<int> sizes;
    for (const ImageHeaderType* sp = im->spsRefData; sp; sp = sp->spsRefData)
      sizes.push_back(sp->nx);
    return sizes;
  }
};

TEST_F(ReferenceSpectra, GroupAndChainAreSavedAndChainedBack) {
  // Switched off so that the check for 1 after loading can only pass if the switch was turned on
  // in between.
  SetMarkerSwitch(0);
  ImageHeaderType* im = ImageWithSpectra(3, 2);
  EXPECT_EQ(CountSpecInGroup(static_cast<i32>(im->itemId)), 3);
  // Two answers are queued because the image has both group members and a chain; the test with a
  // chain alone queues one.
  ui_.QueueAnswer(vorlan::platform::kIdYes);
  ui_.QueueAnswer(vorlan::platform::kIdYes);
  ASSERT_EQ(saveTiffImage(im, Path("refs.tif").c_str(), 0), 0);
  const Bytes file = Read("refs.tif");
  EXPECT_EQ(LeAt<i16>(file, 2774), 5);
  std::size_t data = 0;
  // A record is 6090 bytes plus 8 per point, two f32 values: 6154 bytes for 8 points and 30850 for
  // all five.
  for (int k = 0; k < 5; ++k) data += 6090 + (8 + k) * 8;
  EXPECT_EQ(file.size(), kTiffHeadBytes + 32 * 32 * 2 + data);

  ASSERT_EQ(loadImage(Path("refs.tif").c_str(), false, false, true), 0);
  ImageHeaderType* back = GetCurrentData();
  EXPECT_EQ(back->nSPSRefData, 5);
  // The group members come first and the former chain after them.
  EXPECT_EQ(ChainSizes(back), (std::vector<int>{8, 9, 10, 11, 12}));
  for (const ImageHeaderType* sp = back->spsRefData; sp; sp = sp->spsRefData) {
    // Members lose their group number on the way through the file, since they now belong to the
    // image by the chain.
    EXPECT_EQ(sp->groupId, -1);
    EXPECT_EQ(sp->specData[3], 3.0f);
  }
  EXPECT_EQ(DisplaySettings().markerSwitch, 1);

  // The chain goes with its image and is logged.
  ImageHeaderType* head = back->spsRefData;
  ImageHeaderType* sharing = Image(back, 32);
  // A second image pointing at the same chain would be left with a dangling pointer if erasing
  // cleared only the first.
  SetSPSRefData(sharing, head);
  EraseSPSRefSpec(back);
  EXPECT_EQ(back->spsRefData, nullptr);
  EXPECT_EQ(sharing->spsRefData, nullptr) << "other references to the chain are cleared";
  EXPECT_EQ(LinesWith(ReadFile("VorlanProc310.log"), "Erase SPS reference data.").size(), 1u);
}

TEST_F(ReferenceSpectra, DeclinedQuestionsStoreNothing) {
  ImageHeaderType* im = ImageWithSpectra(3, 2);
  ui_.QueueAnswer(vorlan::platform::kIdNo);
  ui_.QueueAnswer(vorlan::platform::kIdNo);
  ASSERT_EQ(saveTiffImage(im, Path("none.tif").c_str(), 0), 0);
  const Bytes file = Read("none.tif");
  EXPECT_EQ(LeAt<i16>(file, 2774), 0);
  EXPECT_EQ(file.size(), kTiffHeadBytes + 32 * 32 * 2);
  // -1 stands for no group, so it must not be counted as one.
  EXPECT_EQ(CountSpecInGroup(-1), 0);
}

TEST_F(ReferenceSpectra, CutFileKeepsTheWholeRecords) {
  ImageHeaderType* im = ImageWithSpectra(0, 5);
  ui_.QueueAnswer(vorlan::platform::kIdYes);
  ASSERT_EQ(saveTiffImage(im, Path("five.tif").c_str(), 0), 0);
  Bytes file = Read("five.tif");
  // The first two records have 8 and 9 points, hence 64 and 72 bytes of values.
  const std::size_t third = kTiffHeadBytes + 32 * 32 * 2 + (6090 + 64) + (6090 + 72);
  // The cut falls 3000 bytes into the third record, inside its first 6090 bytes, so two whole
  // records remain.
  file.resize(third + 3000);
  Write("cut.tif", file);
  ASSERT_EQ(loadImage(Path("cut.tif").c_str(), false, false, true), 0);
  EXPECT_EQ(GetCurrentData()->nSPSRefData, 2);
  EXPECT_EQ(ChainSizes(GetCurrentData()), (std::vector<int>{8, 9}));
}

TEST_F(ReferenceSpectra, CopyOfAChainedSpectrumIsAnOrdinaryItem) {
  ImageHeaderType* im = ImageWithSpectra(0, 2);
  ImageHeaderType* second = im->spsRefData->spsRefData;
  second->groupId = 99;
  ImageHeaderType* copy = CopySpecToNewData(im->spsRefData);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->prev, im);
  EXPECT_EQ(GetCurrentData(), im) << "the copy is not made current";
  // The source links to the second spectrum; a copy that kept this link would share the image's
  // chain.
  EXPECT_EQ(copy->spsRefData, nullptr);
  EXPECT_EQ(copy->groupId, -1);
  EXPECT_NE(copy->specData, im->spsRefData->specData);
  EXPECT_EQ(copy->specData[9], 9.0f);
  EXPECT_EQ(GetGroupImageWidth(im->itemId), 32);
}

}  // namespace
