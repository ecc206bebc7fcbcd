// The item of a new acquisition and its header.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "base/cits_data_set.h"
#include "base/data_items.h"
#include "base/image_header.h"
#include "base/item_services.h"
#include "base/memory.h"
#include "controller_settings_support.h"
#include "scan/engine/acquisition_header.h"
#include "scan/engine/scan_variables.h"
#include "scan/engine/spm_condition.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/raw_conversion.h"

namespace {

// Copies the bytes out instead of casting the pointer, because some offsets are not aligned for
// their type: the f64 at 3122, for one, is not on a multiple of 8.
template <typename T>
T At(const ImageHeaderType* im, std::size_t offset) {
  T v;
  std::memcpy(&v, reinterpret_cast<const u8*>(im) + offset, sizeof v);
  return v;
}

// The fixture owns the one item in slot_ and frees it through Drop, also when a test stops early.
// Links and the LMC query are global, so they are reset as well.
class AcquisitionHeaderTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    scan_nx = 64;
    scan_ny = 64;
    SetAcquisitionHeaderLinks({});
    // The header is checked against a captured condition, so a test that changes bias, gain or
    // clock captures again before it makes the item.
    CaptureSPMCondition();
  }
  void TearDown() override {
    Drop();
    SetAcquisitionHeaderLinks({});
    SetLMCModeQuery(nullptr);
    ControllerTest::TearDown();
  }
  // The item's data goes before the header it is reached through. Setting the slot to null allows
  // a second Drop and a new InitialiseRawDataBuffer, which refuses an occupied slot.
  void Drop() {
    if (!slot_) return;
    FreeItemData(slot_);
    FreeHeader(slot_);
    slot_ = nullptr;
  }
  ImageHeaderType* slot_ = nullptr;
};

TEST_F(AcquisitionHeaderTest, ImageHeaderDescribesTheMeasurement) {
  // The setters take millivolts and the header holds volts: 1500 becomes 1.5 and -250 becomes
  // -0.25.
  stm_setbias_check(1500);
  SetBackBias(-250);
  stm_setCurrentAmpGain(10);
  setClock(7, 0);
  CaptureSPMCondition();
  ASSERT_EQ(InitialiseRawDataBuffer(&slot_, 3), 0);
  ASSERT_NE(slot_, nullptr);
  const ImageHeaderType* im = slot_;
  EXPECT_EQ(im->nx, 64);
  EXPECT_EQ(im->ny, 64);
  EXPECT_STREQ(im->path, "SPM");
  EXPECT_EQ(im->scanParamsValid, 1);
  EXPECT_FLOAT_EQ(im->biasVoltage, 1.5f);
  EXPECT_FLOAT_EQ(im->backBias, -0.25f);
  EXPECT_FLOAT_EQ(im->preampGain, 0.1f);
  EXPECT_FLOAT_EQ(im->clockPeriod, static_cast<f32>(ScanClockTable.GetClock_ms(7)));
  EXPECT_EQ(im->mode, 3u);
  EXPECT_EQ(im->kind, 1u);
  EXPECT_EQ(im->displayOption, 0);
  EXPECT_FLOAT_EQ(im->scanSizeX, static_cast<f32>(qvSTM.scanSize));
  EXPECT_EQ(im->acqRevNo, 700);
  EXPECT_EQ(im->acqSubRevNo, 42u);
  // These fields are read by byte offset, so a changed header layout breaks the checks even if the
  // values are still written.
  EXPECT_EQ(At<i32>(im, 1204), INT_MAX);
  EXPECT_EQ(At<f32>(im, 1116), -1.0f);
  EXPECT_EQ(At<i16>(im, 1186), -1);
  EXPECT_EQ(At<f64>(im, 1172), -1.0);
  EXPECT_EQ(At<i32>(im, 1200), -1);
  EXPECT_EQ(At<u32>(im, 1112), 0u);
  // The first channel's range in physical units.
  const i32 src = ADCChannels.GetSrc(0);
  EXPECT_EQ(im->adcSourceBit, static_cast<u32>(src));
  // The expected value takes raw code 0 through the same conversion, with the gain and offset of
  // the first channel's source.
  EXPECT_FLOAT_EQ(im->dataAtRaw0, ADC2real(static_cast<u32>(ConvertADCEncoding(0)), src,
                                           static_cast<i32>(ADCChannels.GetGain(src)),
                                           ADCChannels.GetOffset(src), 10));
  EXPECT_LT(im->dataAtRaw0, im->dataAtRaw65535);
  // Start and expected end, and the pixels cleared.
  EXPECT_GT(im->acqStart, 0u);
  f64 seconds = 0.0;
  TipVelocity(3, ScanClockTable.GetClock_ms(static_cast<i32>(qvSTM.clockIndex)), qvSTM.scanSize, 1,
              &seconds, 64);
  // The header counts time in units of 100 ns: an expected duration of 2 s puts acqEnd 20,000,000
  // after acqStart. Fractions of a unit are cut off.
  EXPECT_EQ(im->acqEnd - im->acqStart, static_cast<u64>(seconds * 10000000.0));
  for (int i = 0; i < 64 * 64; ++i) ASSERT_EQ(im->pixelData[i], 0);
  // Not in the data-item list yet.
  EXPECT_EQ(GetDataListHead(), nullptr);
}

TEST_F(AcquisitionHeaderTest, CurveClockPeriodFollowsThePointCount) {
  // The source is given as a bit and stored as an index: 4 is bit 2, hence the 2 expected below.
  sts_param.iv.dataSource = 4;
  scan_nx = 100;
  ASSERT_EQ(InitialiseRawDataBuffer(&slot_, 12), 0);
  EXPECT_FLOAT_EQ(slot_->clockPeriod, 1.7f);
  EXPECT_EQ(slot_->kind, 2u);
  EXPECT_EQ(slot_->displayOption, 1);
  EXPECT_EQ(slot_->scanSizeX, 0.0f);
  EXPECT_EQ(slot_->source, 2u);  // the curve's source index
  Drop();
  // With 300 points the period is the curve clock's own, while 100 points gave 1.7 whatever that
  // clock says. The change lies somewhere between the two counts.
  scan_nx = 300;
  ASSERT_EQ(InitialiseRawDataBuffer(&slot_, 12), 0);
  EXPECT_FLOAT_EQ(slot_->clockPeriod, static_cast<f32>(sts_param.iv.clock.GetCurrentClock_ms()));
}

TEST_F(AcquisitionHeaderTest, KoltFieldsOfTheOtherGenerationAreMinusOne) {
  ASSERT_EQ(InitialiseRawDataBuffer(&slot_, 3), 0);
  EXPECT_EQ(slot_->oscValid, 0);
  // Ten 16-bit fields from 3092 to 3110 belong to one generation and the seven from 3078 to 3090
  // to the other. The block of the generation not in use is filled with -1.
  for (std::size_t off = 3092; off <= 3110; off += 2) EXPECT_EQ(At<i16>(slot_, off), -1) << off;
  EXPECT_EQ(At<i32>(slot_, 3112), -1);
  EXPECT_EQ(At<i16>(slot_, 3116), -1);
  EXPECT_EQ(At<f32>(slot_, 3118), -1.0f);
  EXPECT_EQ(At<f64>(slot_, 3122), -1.0);
  EXPECT_EQ(At<i16>(slot_, 3130), -1);
  EXPECT_EQ(At<i16>(slot_, 3132), -1);
  EXPECT_DOUBLE_EQ(slot_->oscFrequency, KOLTParam.GetFrequency(-1));
  Drop();
  // The flag takes effect while a header is being made, so the old item is dropped and a new one
  // made.
  Kolt2Flag = 1;
  ASSERT_EQ(InitialiseRawDataBuffer(&slot_, 3), 0);
  EXPECT_EQ(slot_->oscValid, 1);
  for (std::size_t off = 3078; off <= 3090; off += 2) EXPECT_EQ(At<i16>(slot_, off), -1) << off;
  EXPECT_EQ(At<i32>(slot_, 3112), KOLTParam.GetBPFrequency(-1));
}

TEST_F(AcquisitionHeaderTest, NullOrOccupiedSlotIsRefusedAndLeftAlone) {
  EXPECT_EQ(InitialiseRawDataBuffer(nullptr, 3), 1);
  ASSERT_EQ(InitialiseRawDataBuffer(&slot_, 3), 0);
  ImageHeaderType* const held = slot_;
  // Pointer, mode and start time together show that the refused call wrote nothing into the item
  // already held.
  const u64 start = held->acqStart;
  EXPECT_EQ(InitialiseRawDataBuffer(&slot_, 4), 1);
  EXPECT_EQ(slot_, held);
  EXPECT_EQ(slot_->mode, 3u);
  EXPECT_EQ(slot_->acqStart, start);
  // Both refusals are logged under the name InitialiseBuffers2821. A null argument gives "im=" and
  // an occupied slot "*im=", so neither search finds the other's line.
  EXPECT_EQ(ErrorLines("InitialiseBuffers2821 im=").size(), 1u);
  EXPECT_EQ(ErrorLines("InitialiseBuffers2821 *im=").size(), 1u);
}

TEST_F(AcquisitionHeaderTest, UnlistedModeLeavesTheSlotFreeForTheNextStart) {
  EXPECT_EQ(InitialiseRawDataBuffer(&slot_, 99), 1);
  // A header left behind here would make the next start fail as an occupied slot.
  EXPECT_EQ(slot_, nullptr);
  EXPECT_EQ(ErrorLines("InitialiseRawDataBuffer").size(), 2u);  // clock period and kind
  // The question about erasing belongs to a set that cannot be made, not to an unknown mode. The
  // empty check comes first because back() needs an element.
  EXPECT_TRUE(Boxes().empty() || Boxes().back().text != "Erase all data in memory?");
  EXPECT_EQ(InitialiseRawDataBuffer(&slot_, 3), 0);
  ASSERT_NE(slot_, nullptr);
}

TEST_F(AcquisitionHeaderTest, MappingSetThatCannotBeMadeOffersToEraseTheData) {
  ScanPlanes = 0;  // no set of no planes
  EXPECT_EQ(InitialiseRawDataBuffer(&slot_, 11), 1);
  EXPECT_EQ(slot_, nullptr);
  ASSERT_FALSE(Boxes().empty());
  EXPECT_EQ(Boxes().back().text, "Erase all data in memory?");

  ScanPlanes = 16;
  // The mapping set takes its source from channel 1, so each record must carry 4.
  ScanChannels[1] = {4, 1};
  ASSERT_EQ(InitialiseRawDataBuffer(&slot_, 11), 0);
  EXPECT_EQ(slot_->kind, 1u);
  const CITSHeaderType* set = slot_->mappingSetData;
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(At<u32>(slot_, 702), 1u);
  ASSERT_EQ(set->ImageCount, 16);
  EXPECT_EQ(set->SizeX, 64);
  // One record per bias value of the ramp, first to last level.
  for (int i = 0; i < 16; ++i) {
    const CITSImageRecordType* r = CITSRecord(set, i);
    EXPECT_EQ(r->Voltage, stm_getbias_scan_lvl(11, i, 16)) << i;
    EXPECT_EQ(r->DataSource, 4u);
    // Equal limits would leave the plane without a value range.
    EXPECT_NE(r->DataMin, r->DataMax);
    const u16* plane = static_cast<const u16*>(r->Plane.block);
    EXPECT_EQ(std::count(plane, plane + 64 * 64, 0), 64 * 64);
  }
  // The set hangs on the header, so it is freed while the header still exists.
  FreeImageCITSDataSet(slot_);
  Drop();
  ScanPlanes = 1;
  ScanChannels[1] = {};
  // LMC force-curve acquisitions are spectra; an invalid LMC mode counts as 1.
  SetLMCModeQuery([] { return 3; });
  ASSERT_EQ(InitialiseRawDataBuffer(&slot_, 51), 0);
  EXPECT_EQ(slot_->kind, 2u);
  EXPECT_EQ(ErrorLines("InitialiseRawDataBuffer  LMCantileverParam.LMCMode = ").size(), 1u);
}

}  // namespace
