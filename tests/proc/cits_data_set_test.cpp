// The spectroscopy-mapping data set: allocation limits and defaults, the
// references of the items, voltage look-ups and ordering, and the conversion
// of stored values.
#include "base/cits_data_set.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/data_dump.h"
#include "base/item_services.h"
#include "base/items_test_support.h"

namespace {

class CitsDataSet : public ItemsTest {
 protected:
  static void SetVoltages(CITSHeaderType* set, std::initializer_list<f32> volts) {
    int i = 0;
    // Assigns voltages from image 0 onwards. The list must not be longer than the set has images.
    for (f32 v : volts) CITSRecord(set, i++)->Voltage = v;
  }
};

TEST_F(CitsDataSet, ImageCountLimitsDefaultsAndSerial) {
  EXPECT_EQ(GetCITSHeader(0, 16, 16), nullptr);
  // One past the limit: 1 to 4096 images are accepted, and both refusals leave a report.
  EXPECT_EQ(GetCITSHeader(4097, 16, 16), nullptr);
  EXPECT_EQ(Reports("GetCITSHeader"), 2u);

  // The set takes the counter's present value as its serial and then moves it on by one.
  const u32 before = ItemCounter();
  CITSHeaderType* one = GetCITSHeader(1, 16, 16);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->Serial, before);
  EXPECT_EQ(ItemCounter(), before + 1) << "a set takes one item identifier";
  EXPECT_EQ(one->Revision, 700);
  EXPECT_EQ(one->Display.Flags, 7);
  EXPECT_EQ(one->Display.Count, 2);
  EXPECT_EQ(one->Display.MontageMode, 2);
  // -1 marks an unused entry of the image list; 0 would name the first image.
  for (i16 entry : one->Display.ImageList) EXPECT_EQ(entry, -1);
  FreeCITSHeader(one);

  CITSHeaderType* most = GetCITSHeader(4096, 16, 16);
  ASSERT_NE(most, nullptr);
  // The last valid index is 4095. Reading it checks that the record exists and that its voltage
  // starts at 0.
  EXPECT_EQ(CITSRecord(most, 4095)->Voltage, 0.0f);
  FreeCITSHeader(most);

  // Null is tolerated by both release functions, with one report each.
  FreeCITSHeader(nullptr);
  DeallocateCITSDataSet(nullptr);
  EXPECT_EQ(Reports("FreeCITSHeader"), 1u);
  EXPECT_EQ(Reports("DeallocateCITSDataSet"), 1u);
}

TEST_F(CitsDataSet, PlanesRowsAndReferences) {
  CITSHeaderType* set = AllocateCITSDataSet(3, 32, 32);
  ASSERT_NE(set, nullptr);
  u16* row5 = GetCITSImagePtr(set, 2, 5);
  ASSERT_NE(row5, nullptr);
  // Rows lie one after another in the plane without padding, so row 5 of a 32-wide image starts
  // 160 values in.
  EXPECT_EQ(row5, static_cast<u16*>(CITSRecord(set, 2)->Plane.block) + 5 * 32);
  EXPECT_EQ(GetCITSImagePtr(set, 4096, 0), nullptr);
  EXPECT_EQ(GetCITSImagePtr(nullptr, 0, 0), nullptr);
  EXPECT_EQ(Reports("GetCITSImagePtr"), 2u);

  // Two items share the set; freeing it through one clears both.
  ImageHeaderType* a = Image(nullptr, 32);
  ImageHeaderType* b = Image(a, 32);
  SetMappingSet(a, set);
  SetMappingSet(b, set);
  // The set is released here, so both items must drop their pointers; b would otherwise keep one
  // to freed memory.
  FreeImageCITSDataSet(a);
  EXPECT_EQ(a->mappingSetData, nullptr);
  EXPECT_EQ(b->mappingSetData, nullptr);
  EXPECT_EQ(b->mappingSet, 0u);
}

TEST_F(CitsDataSet, NearestVoltageRangesAndSorting) {
  CITSHeaderType* set = GetCITSHeader(4, 16, 16);
  SetVoltages(set, {0.5f, -1.0f, 0.5f, 2.0f});
  // Images 0 and 2 are both 0.1 away from 0.6, so only a strict comparison keeps the first.
  EXPECT_EQ(GetNearestCITSVoltage(0.6f, set), 0) << "the lower index of equally near images";
  // A voltage outside the range gets the nearest end, here -1.0 at index 1.
  EXPECT_EQ(GetNearestCITSVoltage(-5.0f, set), 1);
  // The answer 0 is also a valid index, so only the report tells a missing set from a match on the
  // first image.
  EXPECT_EQ(GetNearestCITSVoltage(0.0f, nullptr), 0);
  EXPECT_EQ(Reports("GetNearestCITSVoltage"), 1u);
  f32 low = 0, high = 0;
  GetCITSVoltageRange(set, &low, &high);
  EXPECT_EQ(low, -1.0f);
  EXPECT_EQ(high, 2.0f);

  // The titles tell the two records of 0.5 V apart. They also show that sorting moves whole
  // records and not just voltages.
  std::snprintf(CITSRecord(set, 0)->Title, 40, "%s", "first half");
  std::snprintf(CITSRecord(set, 2)->Title, 40, "%s", "second half");
  EXPECT_EQ(SortCITSDataSet(set, true), 1);
  EXPECT_EQ(CITSRecord(set, 0)->Voltage, -1.0f);
  EXPECT_STREQ(CITSRecord(set, 1)->Title, "first half") << "equal voltages keep their order";
  EXPECT_STREQ(CITSRecord(set, 2)->Title, "second half");
  EXPECT_EQ(CITSRecord(set, 3)->Voltage, 2.0f);
  SortCITSDataSet(set, false);
  EXPECT_EQ(CITSRecord(set, 0)->Voltage, 2.0f);
  // Equal voltages keep their order in the descending sort too. Simply reversing the ascending
  // order would put "second half" first.
  EXPECT_STREQ(CITSRecord(set, 1)->Title, "first half");
  FreeCITSHeader(set);
}

TEST_F(CitsDataSet, StoredValuesToPhysicalValues) {
  CITSImageRecordType r{};
  // Source 1 is scaled linearly between DataMin at 0 and DataMax at 65535, so the two ends must
  // come out exactly as the limits.
  r.DataSource = 1;
  r.DataMin = -2.0f;
  r.DataMax = 4.0f;
  EXPECT_FLOAT_EQ(CITSData2Current(&r, 0), -2.0f);
  EXPECT_FLOAT_EQ(CITSData2Current(&r, 65535), 4.0f);

  r.DataSource = 8;
  r.AdcLow = -32768;
  r.AdcHigh = 32767;
  r.AdcGain = 1;
  r.AdcOffset = 0;
  r.AmpGain = 1;
  EXPECT_FLOAT_EQ(CITSData2Current(&r, 32768), 10.0f);
  r.AmpGain = 10;
  // The amplifier gain divides the result: ten times the gain turns 10.0 into 1.0 for the same
  // stored value.
  EXPECT_FLOAT_EQ(CITSData2Current(&r, 32768), 1.0f);

  r.DataSource = 0x80000;
  EXPECT_EQ(CITSData2Current(&r, 1234), 0.0f);
  // An unknown source gives 0 and is reported in decimal: 0x80000 is 524288.
  EXPECT_EQ(Reports("CITSData2Current 524288"), 1u);
}

TEST_F(CitsDataSet, VoltageAxisAndRowsForTheDumps) {
  ImageHeaderType* im = Image(nullptr, 16);
  for (u32 mode : {12u, 13u, 60u}) {
    im->mappingMode = mode;
    EXPECT_TRUE(IsVoltageAxisData(im)) << mode;
    EXPECT_STREQ(GetCITSAxisUnitStr(im), "V");
  }
  // In mode 51 the axis depends on a 32-bit value at byte 3328 of the header: 2 makes it a voltage
  // axis, 1 a length in nm. It is written with memcpy because it is reached by offset.
  im->mappingMode = 51;
  u32 sweep = 2;
  std::memcpy(reinterpret_cast<u8*>(im) + 3328, &sweep, 4);
  EXPECT_TRUE(IsVoltageAxisData(im));
  sweep = 1;
  std::memcpy(reinterpret_cast<u8*>(im) + 3328, &sweep, 4);
  EXPECT_FALSE(IsVoltageAxisData(im));
  EXPECT_STREQ(GetCITSAxisUnitStr(im), "nm");

  CITSHeaderType* set = AllocateCITSDataSet(2, 16, 16);
  SetMappingSet(im, set);
  CITSRecord(set, 1)->DataSource = 1;
  // A maximum of 65535 over a minimum of 0 makes the scale 1, so the stored 77 must come back as
  // 77.0.
  CITSRecord(set, 1)->DataMax = 65535.0f;
  GetCITSImagePtr(set, 1, 3)[4] = 77;
  f32 row[16];
  ASSERT_TRUE(MappingRowValues(im, 1, 3, row));
  EXPECT_FLOAT_EQ(row[4], 77.0f);
  // Image 2 of a set of two and row 16 of 16 are each one past the end; both are refused.
  EXPECT_FALSE(MappingRowValues(im, 2, 0, row));
  EXPECT_FALSE(MappingRowValues(im, 0, 16, row));
  // A plane of an unknown source gives zeros and one report, not one per value.
  for (int y = 0; y < 16; ++y) ASSERT_TRUE(MappingRowValues(im, 0, y, row));
  EXPECT_EQ(row[0], 0.0f);
  // Image 0 still has source 0. Its 16 rows are read in separate calls, 256 values in all, so the
  // single report holds across calls and not just within a row.
  EXPECT_EQ(Reports("CITSData2Current 0"), 1u);
}

}  // namespace

namespace {

// Montage slots to images for a set of 8 images.
TEST(CitsDisplayImageIndex, SlotsByMontageMode) {
  struct Case {
    u16 flags;
    i16 count;
    u8 difference;
    u8 montage;
    i32 slot;
    i32 expected;
  };
  // With flag 1 the topography takes slot 0, answered by -1, and the images shift by one slot.
  // Difference mode 1 moves the index up by one because image 0 has no predecessor. Reverse order
  // counts down from the last image: slot 0 gives 7 of 8.
  const Case cases[] = {
      {1, 4, 0, 2, 0, -1},  // topography first
      {1, 4, 0, 2, 3, 2},   // consecutive after the topography
      {0, 4, 0, 2, 3, 3},
      {0, 4, 1, 2, 0, 1},  // difference modes need a predecessor
      {1, 4, 1, 2, 1, 1},
      {0, 4, 0, 1, 2, 4},  // spread: 2 x 8 / 4
      {1, 5, 0, 1, 3, 4},  // (3 - 1) x 8 / (5 - 1)
      {0, 8, 0, 1, 5, 5},  // as many slots as images
      {0, 0, 0, 1, 1, 0},  // a count of 0 never divides
      {1, 2, 0, 1, 1, 0},  // nor does one of 2 with the topography
      {0, 4, 0, 3, 0, 7},  // reverse
      {1, 4, 0, 3, 1, 7},
      {0, 4, 0, 0, 1, kCITSEmptySlot},  // no montage
      {0, 4, 0, 2, 8, kCITSEmptySlot},  // beyond the set
      {0, 4, 5, 2, 1, kCITSEmptySlot},  // unknown difference mode
      {0, 4, 0, 7, 1, kCITSEmptySlot},  // unknown montage mode
  };
  for (const Case& c : cases) {
    CITSDisplayParamType display{};
    display.Flags = c.flags;
    display.Count = c.count;
    display.DifferenceMode = c.difference;
    display.MontageMode = c.montage;
    EXPECT_EQ(GetCITSDisplayImageIndex(c.slot, 8, display), c.expected)
        << "flags " << c.flags << " count " << c.count << " difference " << int{c.difference}
        << " montage " << int{c.montage} << " slot " << c.slot;
  }
  CITSDisplayParamType list{};
  // Mode 4 takes image numbers straight from the list. An entry of -1 or one beyond the 8 images
  // leaves its slot empty.
  list.MontageMode = 4;
  for (i16& entry : list.ImageList) entry = -1;
  list.ImageList[0] = 6;
  list.ImageList[1] = 9;
  EXPECT_EQ(GetCITSDisplayImageIndex(0, 8, list), 6);
  EXPECT_EQ(GetCITSDisplayImageIndex(1, 8, list), kCITSEmptySlot);  // image 9 does not exist
  EXPECT_EQ(GetCITSDisplayImageIndex(2, 8, list), kCITSEmptySlot);
  list.Flags = 1;
  // The topography now takes slot 0, so slot 1 reads the first list entry, 6, instead of the
  // second.
  EXPECT_EQ(GetCITSDisplayImageIndex(1, 8, list), 6);
}

}  // namespace
