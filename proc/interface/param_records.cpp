// dl_GetParamParam and its companions: the current item's parameters as the
// host's dialog shows them, the cantilever record in the settings file, the
// calibration block (kept by the physical-value conversion, which reads it)
// and the lateral-modulation cantilever values.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "base/afm_modes.h"
#include "base/data_items.h"
#include "base/data_sources.h"
#include "base/errors.h"
#include "base/image_header.h"
#include "base/item_services.h"
#include "base/physical_values.h"
#include "base/strings.h"
#include "base/user_settings.h"
#include "proc/interface/code_conversions.h"
#include "proc/interface/proc_frame.h"
#include "vorlan/proclib.h"

namespace {

// Converts between the current item's header and the records that the host's dialog edits, with
// the getter and setter of each pair using matching codes. Each exported function first checks
// that the library is ready and then that its pointer is not null, and leaves the data alone if
// either fails. The cantilever record is stored whole under one settings key, and its calibration
// part is also passed to the physical-value conversion. The lateral-modulation values travel as
// one raw block of header bytes, whose position is checked at compile time.
constexpr const char* kCantileverKey = "Cantilever Parameters";
constexpr int kTextChars = 40;  // 39 characters and the terminator
// The byte after the last history code doubles as the "scan parameters
// shown" flag of the dialog: 0 shown, 255 not.
constexpr int kParamsFlagByte = 49;
// The host is shown 15 in place of 51, so the setter must recognise a returned 15 as unchanged for
// such an item.
constexpr u32 kLMCMapping = 51;
constexpr u32 kForceCurveMapping = 15;
constexpr std::size_t kLMCantileverOffset = 2972;
// These two checks pin the start and end of the copied block to header fields. A change in the
// header's layout then stops the build instead of silently copying the wrong bytes.
static_assert(offsetof(ImageHeaderType, twistForceFlag1) == kLMCantileverOffset);
static_assert(offsetof(ImageHeaderType, cantileverPeakFreq) ==
              kLMCantileverOffset + kLMCantileverParamBytes);

// Matches one exact source value. Any other value, including a combination of bits, gives an empty
// text and never null, so the result can be copied without a check.
const char* UnitOfSource(u32 bits) {
  switch (bits) {
    case src::kTopography: return "[nm]";
    case src::kLinearCurrent:
    case src::kLogCurrent: return "[nA]";
    case src::kForce:
    case src::kFriction:
    case src::kAux1:
    case src::kAux2:
    case src::kAux3:
    case src::kForce2:
    case src::kPreScan:
    case src::kCalcSurfacePotential:
    case src::kCalcAdhesiveForce: return "[V]";
    case src::kPhase: return "[deg]";
    case src::kCalcCoefficient: return "[au]";
    default: return "";
  }
}

// The signals a parameter record may give an item.
bool IsAcceptedSource(u32 bits) {
  // The pre-scan source has a unit above but isn't listed here, so a record can't switch an item
  // to it.
  constexpr i32 kAccepted[] = {src::kTopography,
                               src::kBiasVoltage,
                               src::kLinearCurrent,
                               src::kLogCurrent,
                               src::kForce,
                               src::kFriction,
                               src::kAdc6,
                               src::kAmplitude,
                               src::kFrequency,
                               src::kPhase,
                               src::kAux1,
                               src::kAux2,
                               src::kAux3,
                               src::kForce2,
                               src::kCalcCoefficient,
                               src::kCalcSurfacePotential,
                               src::kCalcAdhesiveForce};
  return std::find(std::begin(kAccepted), std::end(kAccepted), static_cast<i32>(bits)) !=
         std::end(kAccepted);
}

// The mask has one bit per host mode. Modes 28, 25 and 9 each get only their own bit, for example
// 1 << 9 = 512, and the default mask leaves those three out. A spectrum gets the same mask
// whatever its mode.
u32 AcceptedModes(bool spectrum, u32 host_mode) {
  if (spectrum) return 0x2000DC00;
  switch (host_mode) {
    case 28: return 0x10000000;
    case 25: return 0x02000000;
    case 9: return 512;
    default: return 0xC0FE01EF;
  }
}

// Copies a header text of 40 bytes into a record text of 41, terminated at
// 39 characters in both.
void TextToHost(char* record, char* header) {
  // Done before the copy so that a header text filling all 40 bytes can't be read past its end.
  // This changes the item itself, which is why the header isn't const.
  header[kTextChars - 1] = '\0';
  strncpy0(record, header, kTextChars);
}

}  // namespace

// Fills the record from the current item. Without an item the record stays as the caller passed
// it.
void dl_GetParamParam(wint_ParamParamType* record) {
  if (!vorlan::proc::LibraryReady()) return;
  vorlan::proc::TraceExport("dl_GetParamParam");
  ImageHeaderType* item = GetCurrentData();
  if (item == nullptr || record == nullptr) return;
  const bool image = CheckHeaderIsImageType(item);

  TextToHost(record->title, item->title);
  for (int i = 0; i < 5; ++i) TextToHost(record->comment[i], item->comment[i]);
  strncpy0(record->referenceLabel, item->spmType == 2 ? "Current [nA]" : "Reference [V]",
           sizeof record->referenceLabel);
  record->reference = item->setPoint;
  record->bias = item->biasVoltage;
  // The setter writes 0 or 255 into this byte, so the flag survives a round trip; any value below
  // 255 reads as shown.
  record->scanParamsValid = item->history[kParamsFlagByte] < 255 ? 1 : 0;
  // For a spectrum these four fields keep whatever the caller had in them.
  if (image) {
    record->scanSizeX = item->scanSizeX;
    record->scanSizeY = item->scanSizeY;
    record->dataAtRaw0 = item->dataAtRaw0;
    record->dataAtRaw65535 = item->dataAtRaw65535;
  }
  record->kind = image ? 1 : 3;

  // Code 1 stands for STM and 2 to 6 for the five AFM modes. An AFM mode outside these is reported
  // and the code stays 1.
  u32 mode = 1;
  if (item->spmType != 2) {
    switch (item->afmMode) {
      case afm::kContact: mode = 2; break;
      case afm::kAc: mode = 3; break;
      case afm::kNcAfm: mode = 4; break;
      case afm::kFms: mode = 5; break;
      case afm::kPhase: mode = 6; break;
      default:
        ReportError(kInternalError, "dl_GetParamParam mode = %d %d", item->spmType,
                    static_cast<int>(item->afmMode));
        break;
    }
  }
  record->mode = mode;
  record->modeCount = 47;
  record->sourceBits = item->adcSourceBit;
  strncpy0(record->unit, UnitOfSource(item->adcSourceBit), sizeof record->unit);
  record->acqMode = AcqMode2Wint(item->mode);
  // Takes the host's mode number, so it must follow the conversion in the line above.
  record->acqModeMask = AcceptedModes(!image, record->acqMode);
  record->isSpectrum = image ? 0 : 1;
  const bool mapped = item->mappingSetData != nullptr;
  // An item without mapping data reports mapping mode 0 whatever its header says.
  record->mappingMode =
      mapped ? (item->mappingMode == kLMCMapping ? kForceCurveMapping : item->mappingMode) : 0;
  record->mappingState = mapped ? 1 : 3;
  if (image) {
    record->xAxisTitle[0] = '\0';
    record->yAxisTitle[0] = '\0';
  } else {
    strncpy0(record->xAxisTitle, item->xAxisTitle, sizeof record->xAxisTitle);
    strncpy0(record->yAxisTitle, item->yAxisTitle, sizeof record->yAxisTitle);
  }
  record->imageState1 = record->imageState2 = image ? 3 : 1;
  DisplayImageInformation(item);
}

// Writes the dialog's answer back to the current item. The texts, set point, bias and modes apply
// to both kinds of item; the later branches handle what only an image or only a spectrum has.
void dl_SetParamParam(const wint_ParamParamType* record) {
  if (!vorlan::proc::LibraryReady()) return;
  vorlan::proc::TraceExport("dl_SetParamParam");
  ImageHeaderType* item = GetCurrentData();
  if (item == nullptr || record == nullptr) return;

  strncpy0(item->title, record->title, kTextChars);
  for (int i = 0; i < 5; ++i) strncpy0(item->comment[i], record->comment[i], kTextChars);
  item->setPoint = static_cast<f32>(record->reference);
  item->biasVoltage = static_cast<f32>(record->bias);
  item->history[kParamsFlagByte] = record->scanParamsValid ? 0 : 255;

  // Contact AFM is set first as the fallback, so a mode code outside 1 to 6 is reported and leaves
  // the item in that state.
  item->spmType = 1;
  item->afmMode = afm::kContact;
  if (record->mode == 1) {  // STM; not an acquisition mode
    item->spmType = 2;
  } else if (record->mode >= 2 && record->mode <= 6) {  // one AFM bit each; not an acquisition mode
    // Code 2 gives 1, code 4 gives 4 and code 6 gives 16. The order of the codes must agree with
    // the switch in dl_GetParamParam.
    item->afmMode = 1u << (record->mode - 2);
  } else {
    ReportError(kInternalError, "dl_SetParamParam %d", static_cast<int>(record->mode));
  }
  item->mode = Wint2AcqMode(record->acqMode);
  // The source bit and its channel change together or not at all. A source that isn't accepted is
  // ignored without a report, and an unchanged one leaves the channel alone.
  if (record->sourceBits != item->adcSourceBit && IsAcceptedSource(record->sourceBits)) {
    item->adcSourceBit = record->sourceBits;
    item->source = AdcSource2Channel(record->sourceBits);
  }

  if (CheckHeaderIsImageType(item)) {
    item->scanSizeX = static_cast<f32>(record->scanSizeX);
    item->scanSizeY = static_cast<f32>(record->scanSizeY);
    item->dataAtRaw0 = static_cast<f32>(record->dataAtRaw0);
    item->dataAtRaw65535 = static_cast<f32>(record->dataAtRaw65535);
    // An LMC set is shown as force-curve mapping; that answer keeps it LMC.
    const bool lmc_unchanged =
        item->mappingMode == kLMCMapping && record->mappingMode == kForceCurveMapping;
    // An item with mode 51 that gets 15 back keeps 51, while any other answer replaces it. Without
    // mapping data nothing is written, because the 0 shown in that case is not the item's own
    // mode.
    if (item->mappingSetData != nullptr && !lmc_unchanged) item->mappingMode = record->mappingMode;
  } else if (CheckHeaderIsSpecType(item)) {
    strncpy0(item->xAxisTitle, record->xAxisTitle, sizeof item->xAxisTitle);
    strncpy0(item->yAxisTitle, record->yAxisTitle, sizeof item->yAxisTitle);
  } else {
    // Reached when the item is neither an image nor a spectrum; the shared fields above have
    // already been written by then.
    ReportError(kInternalError, "dl_SetParamParam");
  }
}

// Returns 1 only when the library isn't ready; a null record returns 0 with nothing done.
int dl_SetDefaultCantiParam(wint_CantileverParamType* record) {
  if (!vorlan::proc::LibraryReady()) return 1;
  if (record == nullptr) return 0;
  // Clears only up to unused364, so the bytes from there on keep the caller's content. Any field
  // before it that isn't set below ends as zero.
  std::memset(record, 0, offsetof(wint_CantileverParamType, unused364));
  strncpy0(record->name, "No Name", sizeof record->name);
  wint_SPMCalType& c = record->calibration;
  c.forceFactor1 = 1.0;
  c.forceFactor2 = 1.0;
  c.forceOffset = 2.0;
  c.frictionOffset = 0.0;
  c.frictionFactor1 = 1e-6;
  c.frictionFactor2 = 0.001;
  c.frictionDivisor = 40.0;
  c.amplitudeFactor = 1e-6;
  c.amplitudeScale = 1.0;
  c.amplitudeDivisor = 20.0;
  c.amplitudeReference = 3.0;
  c.group4Value = 8.0;
  return 0;
}

void dl_GetCantiParam(wint_CantileverParamType* record) {
  if (!vorlan::proc::LibraryReady()) return;
  vorlan::proc::TraceExport("dl_GetCantiParam");
  if (record == nullptr) return;
  // The stored bytes are taken as they are, so the name gets a terminator in case it fills its
  // whole field. If the record can't be read, the defaults take its place.
  if (ReadSettingStruct(false, kCantileverKey, record, sizeof *record))
    record->name[sizeof record->name - 1] = '\0';
  else
    dl_SetDefaultCantiParam(record);
}

void dl_SetCantiParam(const wint_CantileverParamType* record) {
  if (!vorlan::proc::LibraryReady()) return;
  vorlan::proc::TraceExport("dl_GetCantiParam");
  if (record == nullptr) return;
  WriteSettingStruct(false, kCantileverKey, record, sizeof *record);
  // Makes the new calibration take effect in the conversion at once, as storing the record alone
  // would not reach it.
  SetConversionCalibration(record->calibration);
}

// Gives a copy of the block that the conversion is using now, which can differ from the one in the
// stored cantilever record.
void dl_GetSPMCalParam(wint_SPMCalType* record) {
  if (!vorlan::proc::LibraryReady()) return;
  vorlan::proc::TraceExport("dl_GetSPMCalParam");
  if (record) *record = ConversionCalibration();
}

// Changes the conversion's block only. The settings file keeps its old calibration until
// dl_SetCantiParam stores a record.
void dl_SetSPMCalParam(const wint_SPMCalType* record) {
  if (!vorlan::proc::LibraryReady()) return;
  vorlan::proc::TraceExport("dl_SetSPMCalParam");
  if (record) SetConversionCalibration(*record);
}

// Returns 1 only if the item has a nonzero lmSubMode, comes from the first auxiliary source and
// has twistForceFlag1 set. Otherwise it returns 0 and the record is untouched.
int dl_GetLMCantileverParam(LMCantileverImageParam* record) {
  if (!vorlan::proc::LibraryReady()) return 0;
  const ImageHeaderType* item = GetCurrentData();
  if (item == nullptr || record == nullptr || item->lmSubMode == 0 ||
      item->source != srcid::kAux1 || item->twistForceFlag1 == 0)
    return 0;
  std::memcpy(record->bytes, reinterpret_cast<const u8*>(item) + kLMCantileverOffset,
              kLMCantileverParamBytes);
  return 1;
}

void dl_SetLMCantileverParam(const LMCantileverImageParam* record) {
  if (!vorlan::proc::LibraryReady()) return;
  ImageHeaderType* item = GetCurrentData();
  if (item == nullptr || record == nullptr) return;
  // The block starts with twistForceFlag1, so a record with zero there makes
  // dl_GetLMCantileverParam return 0 for this item afterwards.
  std::memcpy(reinterpret_cast<u8*>(item) + kLMCantileverOffset, record->bytes,
              kLMCantileverParamBytes);
  // Comes after the copy so that the display is drawn from the new values.
  DisplayCurrentData();
}
