// An image that carries every section at once (a mapping set, attached
// reference spectra and an LMC threshold-hit block) is written in the
// file's section order and read back with each section intact.
#include "base/cits_data_set.h"
#include "base/image_file_io.h"
#include "base/image_file_support.h"
#include "base/item_services.h"
#include "base/mapping_file_section.h"
#include "base/memory.h"
#include "proc/spectra/reference_spectra.h"

namespace {

// Fixture that builds the image with all sections. The two section kinds are registered in SetUp,
// after the base class is ready and before a test saves or loads.
class ImageFileSections : public ImageFileTest {
 protected:
  void SetUp() override {
    ImageFileTest::SetUp();
    RegisterMappingFileSections();
    RegisterRefSpectraFileSection();
  }
  void TearDown() override {
    // The attached spectra are erased first, while the base class still keeps the list of items
    // that own them.
    for (ImageHeaderType* im = GetDataListHead(); im; im = im->next) EraseSPSRefSpec(im);
    ImageFileTest::TearDown();
  }

  // A 64 x 64 image with a three-plane set, a block for all its points
  // (record p marked with p) and two chained spectra of 8 and 9 points.
  ImageHeaderType* FullImage() {
    ImageHeaderType* im = PatternImage(64);
    im->mappingMode = 12;
    CITSHeaderType* set = AllocateCITSDataSet(3, 64, 64);
    for (int i = 0; i < 3; ++i) {
      CITSImageRecordType* r = CITSRecord(set, i);
      r->AdcGain = 10;
      r->AmpGain = 2;
      r->DataSource = 4;
      r->Voltage = 0.5f * static_cast<f32>(i);
      r->DataMax = 1.0f;
      std::snprintf(r->Title, sizeof r->Title, "plane %d", i);
      u16* plane = GetCITSImagePtr(set, i, 0);
      // Each plane starts 5000 above the one before, so exchanged planes can't compare equal. The
      // highest value is 2 * 5000 + 4095 = 14095, well within u16.
      for (int k = 0; k < 64 * 64; ++k) plane[k] = static_cast<u16>(i * 5000 + k);
    }
    SetMappingSet(im, set);
    EXPECT_EQ(AllocateHeaderMemory_LMCThresholdHitDataPtr(im, 64, 64), 0);
    const i16 side = 64;
    // The side length is written by byte offset, and memcpy avoids assumptions about type and
    // alignment at that address.
    std::memcpy(reinterpret_cast<u8*>(im) + 3326, &side, 2);
    // Records are 74 bytes long, with the state at byte 0, the code at 2 and the value at 6. Even
    // points get 0 and 0, odd ones 1 and 0x400000. The point number as value makes each record
    // unique, so a shifted block is noticed.
    for (int p = 0; p < 64 * 64; ++p) {
      const i16 state = p % 2 == 0 ? 0 : 1;
      const u32 code = p % 2 == 0 ? 0 : 0x400000;
      const f32 value = static_cast<f32>(p);
      std::memcpy(im->lmcThresholdHitData + p * 74, &state, 2);
      std::memcpy(im->lmcThresholdHitData + p * 74 + 2, &code, 4);
      std::memcpy(im->lmcThresholdHitData + p * 74 + 6, &value, 4);
    }
    // The spectra form a chain: the first hangs on the image and the second on the first, because
    // last moves on after each link.
    ImageHeaderType* last = im;
    for (int k = 0; k < 2; ++k) {
      ImageHeaderType* sp = AllocateHeader();
      InitImageHeader(sp, 8 + k, 1);
      sp->kind = kKindCurve;
      sp->mode = 12;
      sp->specData = AllocateSpecMem(8 + k);
      // A spectrum holds two floats per point, and the second one starts at 100 to tell it from
      // the first.
      for (int v = 0; v < 2 * (8 + k); ++v) sp->specData[v] = static_cast<f32>(100 * k + v);
      SetSPSRefData(last, sp);
      last = sp;
    }
    im->nSPSRefData = 2;
    SetCurrentData(im);
    return im;
  }
};

TEST_F(ImageFileSections, EverySectionTravelsInOneFile) {
  ImageHeaderType* im = FullImage();
  // The answer must be queued before the save, which asks the question while it runs.
  ui_.QueueAnswer(vorlan::platform::kIdYes);  // save the attached spectra
  ASSERT_EQ(saveTiffImage(im, Path("full.tif").c_str(), 0), 0);
  const Bytes file = Read("full.tif");
  const std::size_t pixels = kTiffHeadBytes + 64 * 64 * 2;
  // Mapping set: 390 bytes, then 165 per plane record, then the planes with 2 bytes per pixel,
  // together 25461 bytes.
  const std::size_t mapping = 390 + 3 * 165 + 3 * 64 * 64 * 2;
  // Each spectrum takes 6090 bytes plus 8 per point, so the two add 6154 + 6162 bytes.
  const std::size_t spectra = (6090 + 8 * 8) + (6090 + 8 * 9);
  const std::size_t block = 64 * 64 * 74;
  ASSERT_EQ(file.size(), pixels + mapping + spectra + block);
  // The number of attached spectra is stored in the file head as a little-endian 16-bit value.
  EXPECT_EQ(LeAt<i16>(file, 2774), 2);
  // The block closes the file, byte for byte.
  EXPECT_EQ(std::memcmp(file.data() + pixels + mapping + spectra, im->lmcThresholdHitData, block),
            0);

  ASSERT_EQ(loadImage(Path("full.tif").c_str(), false, false, true), 0)
      << ReadFile("VorlanProc310.log");
  ImageHeaderType* back = GetCurrentData();
  // The original is still in memory and serves as the reference, so the loaded image must be a
  // different item or the comparisons would prove nothing.
  ASSERT_NE(back, im);
  ASSERT_NE(back->mappingSetData, nullptr);
  EXPECT_EQ(back->mappingSetData->ImageCount, 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(std::memcmp(GetCITSImagePtr(back->mappingSetData, i, 0),
                          GetCITSImagePtr(im->mappingSetData, i, 0), 64 * 64 * 2),
              0);
  ASSERT_NE(back->lmcThresholdHitData, nullptr);
  EXPECT_EQ(std::memcmp(back->lmcThresholdHitData, im->lmcThresholdHitData, block), 0);
  ASSERT_EQ(back->nSPSRefData, 2);
  const ImageHeaderType* first = back->spsRefData;
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->spsRefData, nullptr);
  // The chain has to end after the second spectrum, in agreement with the count of 2.
  EXPECT_EQ(first->spsRefData->spsRefData, nullptr);
  EXPECT_EQ(first->nx, 8);
  EXPECT_EQ(first->spsRefData->nx, 9);
  EXPECT_EQ(first->groupId, -1);
  EXPECT_EQ(std::memcmp(first->spsRefData->specData, im->spsRefData->spsRefData->specData, 9 * 8),
            0);
}

}  // namespace
