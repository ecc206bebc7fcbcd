// The data-item parameter record of the host's dialog, the cantilever record
// and calibration block, and the lateral-modulation cantilever values.
#include "base/acquisition_modes.h"
#include "base/physical_values.h"
#include "vorlan/proclib.h"

#include <cstring>
#include <string>

#include "base/items_test_support.h"
#include "base/user_settings.h"
#include "platform/profile.h"

namespace {

// Each test starts with one 64-pixel image as the current data. The record calls take no image
// argument: the getters fill a record from the current data or the stored state, a test edits that
// record, and the setters write it back. The image header is then checked directly through image_,
// so a test sees what was stored as well as what the next read returns.
class ParamRecords : public ItemsTest {
 protected:
  void SetUp() override {
    ItemsTest::SetUp();
    // A failed ASSERT leaves SetUp at once and googletest then skips the test body, so no test
    // runs with a null image_.
    ASSERT_TRUE(SetUserName("Lab1"));
    SetConfigurationSection();
    image_ = Image(nullptr, 64);
    image_->spmType = 1;
    image_->afmMode = 1;
    image_->mode = 3;
    image_->adcSourceBit = 1;
    image_->source = 1;
    SetCurrentData(image_);
  }
  wint_ParamParamType Get() {
    // Zeroed first, so a field the getter leaves alone reads as 0 and not as stack garbage.
    wint_ParamParamType r{};
    dl_GetParamParam(&r);
    return r;
  }
  ImageHeaderType* image_ = nullptr;
};

TEST_F(ParamRecords, ImageParametersBothWays) {
  wint_ParamParamType r = Get();
  EXPECT_EQ(r.kind, 1u);
  EXPECT_EQ(r.mode, 2u);
  EXPECT_STREQ(r.referenceLabel, "Reference [V]");
  EXPECT_STREQ(r.unit, "[nm]");
  // The dialog numbers acquisition modes differently from the header: header mode 3 is shown as 6,
  // and bit 6 is set in the mask below.
  EXPECT_EQ(r.acqMode, 6u);
  EXPECT_EQ(r.acqModeMask, 0xC0FE01EFu);
  EXPECT_EQ(r.modeCount, 47u);
  EXPECT_EQ(r.mappingState, 3u);
  EXPECT_EQ(r.imageState1, 3u);
  EXPECT_EQ(r.scanParamsValid, 1u);

  const std::string long_title(45, 't');
  std::strcpy(r.title, long_title.substr(0, 40).c_str());
  r.mode = 1;      // STM
  r.acqMode = 25;  // back to internal mode 20
  r.sourceBits = 8;
  r.scanSizeX = 250.5;
  r.scanParamsValid = 0;
  r.reference = 0.5;
  dl_SetParamParam(&r);
  // Forty characters go in and 39 come back: the setter cuts the title to what the header keeps.
  EXPECT_EQ(std::string(image_->title), long_title.substr(0, 39));
  EXPECT_EQ(image_->spmType, 2);
  EXPECT_EQ(image_->mode, 20u);
  EXPECT_EQ(image_->adcSourceBit, 8u);
  EXPECT_EQ(image_->source, 3u);
  // The size is stored although the same record sets scanParamsValid to 0. 250.5 and 0.5 are exact
  // as floats, so plain equality holds.
  EXPECT_EQ(image_->scanSizeX, 250.5f);
  EXPECT_EQ(image_->setPoint, 0.5f);
  EXPECT_EQ(image_->history[49], 255);

  r = Get();
  EXPECT_EQ(r.mode, 1u);
  EXPECT_STREQ(r.referenceLabel, "Current [nA]");
  EXPECT_STREQ(r.unit, "[nA]");
  EXPECT_EQ(r.acqMode, 25u);
  // Only bit 25 is set, the one for acqMode 25, so STM offers no other mode here.
  EXPECT_EQ(r.acqModeMask, 0x02000000u);
  EXPECT_EQ(r.scanParamsValid, 0u);

  // Source bits outside the list change nothing and report nothing.
  r.sourceBits = 3;
  dl_SetParamParam(&r);
  EXPECT_EQ(image_->adcSourceBit, 8u);
  EXPECT_EQ(ErrorLines(), 0u);
}

TEST_F(ParamRecords, ModeBitsAndTheirErrors) {
  // Each pair is a single afmMode bit and its dialog mode, bit position plus 2: 16 is bit 4 and
  // gives 6.
  const std::pair<u32, u32> modes[] = {{1, 2}, {2, 3}, {4, 4}, {8, 5}, {16, 6}};
  for (auto [bit, mode] : modes) {
    image_->afmMode = bit;
    EXPECT_EQ(Get().mode, mode) << bit;
    wint_ParamParamType r = Get();
    // Cleared so that the check below proves the setter rebuilt the bit from r.mode.
    image_->afmMode = 0;
    dl_SetParamParam(&r);
    EXPECT_EQ(image_->afmMode, bit);
    EXPECT_EQ(image_->spmType, 1);
  }
  // Two bits name no single mode, so the getter reports the value and answers 1.
  image_->afmMode = 3;
  EXPECT_EQ(Get().mode, 1u);
  EXPECT_EQ(Reports("dl_GetParamParam mode = 1 3"), 1u);

  wint_ParamParamType r = Get();
  r.mode = 9;
  dl_SetParamParam(&r);
  EXPECT_EQ(Reports("dl_SetParamParam 9"), 1u);
  EXPECT_EQ(image_->spmType, 1);
  // afmMode was 3 before the call, so an unknown mode resets it to 1 and does not leave it alone.
  EXPECT_EQ(image_->afmMode, 1u);
}

TEST_F(ParamRecords, SpectraAndMappingSets) {
  ImageHeaderType* spectrum = Spectrum(image_);
  std::strcpy(spectrum->xAxisTitle, "Bias [V]");
  spectrum->mode = 12;
  SetCurrentData(spectrum);
  wint_ParamParamType r = Get();
  EXPECT_EQ(r.kind, 3u);
  EXPECT_EQ(r.isSpectrum, 1u);
  EXPECT_EQ(r.acqModeMask, 0x2000DC00u);
  EXPECT_STREQ(r.xAxisTitle, "Bias [V]");
  EXPECT_EQ(r.imageState2, 1u);
  std::strcpy(r.yAxisTitle, "Current [nA]");
  dl_SetParamParam(&r);
  EXPECT_STREQ(spectrum->yAxisTitle, "Current [nA]");

  // An LMC set is shown as force-curve mapping and stays LMC when the dialog
  // hands that back; another answer is stored.
  FakeMappingSet set(64);
  SetMappingSet(image_, set.get());
  image_->mappingMode = 51;
  SetCurrentData(image_);
  r = Get();
  EXPECT_EQ(r.mappingMode, 15u);
  EXPECT_EQ(r.mappingState, 1u);
  dl_SetParamParam(&r);
  EXPECT_EQ(image_->mappingMode, 51u);
  r.mappingMode = 12;
  dl_SetParamParam(&r);
  EXPECT_EQ(image_->mappingMode, 12u);
  // The set is a local of this test, so the image must let go of it before it is destroyed.
  SetMappingSet(image_, nullptr);
}

TEST_F(ParamRecords, CantileverRecordAndCalibrationBlock) {
  wint_CantileverParamType canti;
  // The fill pattern shows which bytes the getter writes when no cantilever has been stored yet.
  std::memset(&canti, 0xAB, sizeof canti);
  dl_GetCantiParam(&canti);
  EXPECT_STREQ(canti.name, "No Name");
  EXPECT_EQ(canti.calibration.forceOffset, 2.0);
  EXPECT_EQ(canti.calibration.amplitudeFactor, 1e-6);
  EXPECT_EQ(canti.calibration.amplitudeScale, 1.0);
  EXPECT_EQ(canti.calibration.amplitudeDivisor, 20.0);
  EXPECT_EQ(canti.calibration.amplitudeReference, 3.0);
  EXPECT_EQ(canti.calibration.frictionDivisor, 40.0);
  EXPECT_EQ(canti.unused364[0], 0xAB) << "bytes 364 to 423 are left as they were";

  std::strcpy(canti.name, "Tip A");
  canti.calibration.forceSwitch = 1;
  dl_SetCantiParam(&canti);
  wint_SPMCalType cal{};
  dl_GetSPMCalParam(&cal);
  // Storing a cantilever also puts its calibration block into use, byte for byte.
  EXPECT_EQ(std::memcmp(&cal, &canti.calibration, sizeof cal), 0);

  wint_SPMCalType other = cal;
  other.group4Value = 9.5;
  dl_SetSPMCalParam(&other);
  dl_GetSPMCalParam(&cal);
  EXPECT_EQ(std::memcmp(&cal, &other, sizeof cal), 0);
  EXPECT_EQ(ConversionCalibration().group4Value, 9.5);

  wint_CantileverParamType back{};
  dl_GetCantiParam(&back);
  // The record starts zeroed, so equality also needs the 0xAB bytes of unused364 to come back: a
  // stored record is returned whole, with forceSwitch 1 and the old group4Value.
  EXPECT_EQ(std::memcmp(&back, &canti, sizeof back), 0) << "the stored block, not the calibration";
}

TEST_F(ParamRecords, LateralModulationValues) {
  LMCantileverImageParam values{};
  EXPECT_EQ(dl_GetLMCantileverParam(&values), 0) << "LMC sub-mode 0";
  image_->lmSubMode = acq::lmc::kForceCurve;
  image_->source = 4;
  image_->twistForceFlag1 = 1;
  image_->lmFrequency = 12.5;
  EXPECT_EQ(dl_GetLMCantileverParam(&values), 1);
  // The values are a raw copy of the header from twistForceFlag1 on, so the order and packing of
  // those header fields must not change.
  EXPECT_EQ(std::memcmp(values.bytes, &image_->twistForceFlag1, sizeof values.bytes), 0);

  values.bytes[1] = 7;
  dl_SetLMCantileverParam(&values);
  EXPECT_EQ(image_->twistForceFlag2, 7);

  SetCurrentData(Spectrum(image_));
  EXPECT_EQ(dl_GetLMCantileverParam(&values), 0);
  SetCurrentData(nullptr);
  EXPECT_EQ(dl_GetLMCantileverParam(&values), 0);
}

}  // namespace
