// dl_GetParamParam and dl_SetParamParam of scanlib: the header of the
// current data item as the host's parameter dialogue shows and edits it.
#include "scan/interface/param_param_exports.h"

#include <initializer_list>

#include "base/acquisition_mode_codes.h"
#include "base/afm_modes.h"
#include "base/data_items.h"
#include "base/data_sources.h"
#include "base/errors.h"
#include "base/image_header.h"
#include "base/item_services.h"
#include "base/messages.h"
#include "base/strings.h"
#include "scan/hardware/device_options.h"
#include "scan/hardware/option_flags.h"
#include "scan/hardware/scan_control.h"
#include "vorlan/scanlib_spectroscopy.h"

namespace {

// The record's own text fields hold 41 bytes, so a full 40-byte text from the item fits with one
// byte to spare.
constexpr int kTextChars = 40;  // 39 characters and the terminator
// The header byte after the history codes: 0 with a colour look-up table.
constexpr int kLookUpByte = 49;

void TraceExport(const char* name) { ShowMessageOrTrace(2, nullptr, name, "", 0); }

// A unit has to fit the record's eight-byte sourceUnit field with its terminator, so seven
// characters at most. A source without a case, kNone included, gives an empty unit and no error.
const char* UnitOfSource(u32 source) {
  switch (source) {
    case src::kTopography: return "nm";
    case src::kLinearCurrent:
    case src::kLogCurrent: return "nA";
    case src::kForce:
    case src::kFriction:
    case src::kAux1:
    case src::kAux2:
    case src::kAux3:
    case src::kForce2:
    case src::kPreScan: return "V";
    case src::kPhase: return "deg";
    default: return "";
  }
}

// Accepts the sources that UnitOfSource has a unit for, and kNone as well, so the host can set an
// item to no source. A new source needs a case in both functions.
bool SettableSource(u32 source) {
  switch (source) {
    case src::kNone:
    case src::kTopography:
    case src::kLinearCurrent:
    case src::kLogCurrent:
    case src::kForce:
    case src::kFriction:
    case src::kPhase:
    case src::kAux1:
    case src::kAux2:
    case src::kAux3:
    case src::kForce2:
    case src::kPreScan: return true;
    default: return false;
  }
}

// Sets bit c for each code c, so Bits({17, 18, 19}) is 0xE0000. Codes must lie in 0 to 31, because
// a longer shift of a 32-bit value is undefined.
u32 Bits(std::initializer_list<int> codes) {
  u32 mask = 0;
  for (int c : codes) mask |= 1u << c;
  return mask;
}

// The interface acquisition codes valid in the STM and AFM dialogue for
// images (filter 1) or spectra (filter 2).
u32 GetValidAcqModes1(int filter) {
  u32 mask = 0;
  // Both tests must hold for the short set; with SPMMode 3 the long set applies whatever the scan
  // mode is.
  if (stm_getSPMScanMode() != spmscan::kNormal && SPMModeSetting.SPMMode != 3) {
    mask = Bits({17, 18, 19});
  } else {
    mask = Bits({5, 6, 7, 8, 9, 17, 18, 19, 20, 21, 22, 23, 27, 28});
    if (PspsFlag.load()) mask |= 1u << 25;
  }
  if (filter == 1) {
    if (PspsFlag.load())
      mask &= ~Bits({10, 11, 12, 14, 15, 16, 24, 26});
    else
      mask &=
          Bits({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 17, 18, 19, 20, 21, 22, 23, 27, 28, 29, 30, 31});
  } else if (filter == 2) {
    // Of the codes collected above only 27 passes this filter, and none does after the short set,
    // so the result for spectra can be 0.
    mask &= Bits({10, 11, 12, 14, 15, 27});
  }
  return mask;
}

}  // namespace

// Without a current item or a record it returns before writing anything. Otherwise it fills the
// record field by field, and a field that a branch below skips keeps what the host had in it.
void dl_GetParamParam(wint_ParamParamType* r) {
  TraceExport("dl_GetParamParam");
  ImageHeaderType* item = GetCurrentData();
  if (!item || !r) return;
  // The terminator goes into the item itself, so merely reading the parameters already cuts an
  // over-long title or comment in the header to 39 characters.
  item->title[kTextChars - 1] = '\0';
  strncpy0(r->title, item->title, kTextChars);
  for (int i = 0; i < 5; ++i) {
    item->comment[i][kTextChars - 1] = '\0';
    strncpy0(r->comment[i], item->comment[i], kTextChars);
  }
  // Type 2 is the current-controlled case; any other type is treated as reference-controlled, with
  // its AFM mode deciding the code further down.
  const bool current = item->spmType == 2;
  strncpy0(r->unitText, current ? "Current/nA" : "Reference/V", sizeof r->unitText);
  r->signalKind = current ? 1 : 3;
  r->setPoint = item->setPoint;
  r->bias = item->biasVoltage;
  // Any byte below 255 counts as set, while dl_SetParamParam writes only 0 or 255: a stored 7
  // reads as 1 and returns from the dialogue as 0.
  r->colourFlag = item->history[kLookUpByte] < 255 ? 1 : 0;
  if (current) {
    r->mode = 1;
  } else {
    switch (item->afmMode) {
      case afm::kContact: r->mode = 2; break;
      case afm::kAc: r->mode = 3; break;
      case afm::kNcAfm: r->mode = 4; break;
      case afm::kFms: r->mode = 5; break;
      case afm::kPhase: r->mode = 6; break;
      // An unknown AFM mode is reported but does not stop the export: r->mode stays unwritten and
      // the remaining fields are still filled.
      default:
        ReportError(kInternalError, "dl_GetParamParam mode = %d %d", item->spmType,
                    static_cast<int>(item->afmMode));
        break;
    }
  }
  const bool image = CheckHeaderIsImageType(item), spectrum = CheckHeaderIsSpecType(item);
  if (image) {
    r->scanSizeX = item->scanSizeX;
    r->scanSizeY = item->scanSizeY;
    r->dataAtRaw0 = item->dataAtRaw0;
    r->dataAtRaw65535 = item->dataAtRaw65535;
    r->xAxisTitle[0] = r->yAxisTitle[0] = '\0';
  } else if (spectrum) {
    strncpy0(r->xAxisTitle, item->xAxisTitle, sizeof r->xAxisTitle);
    strncpy0(r->yAxisTitle, item->yAxisTitle, sizeof r->yAxisTitle);
  } else {
    ReportError(kInternalError, "%s", "dl_GetParamParam");
  }
  // An item that is neither image nor spectrum has been reported above, yet still gets kind 3,
  // with its scan sizes and axis titles left unwritten.
  r->kind = image ? 1 : 3;
  r->fortySeven = 47;
  r->dataSource = item->adcSourceBit;
  // The base value is 0x21C2D. Contact mode makes it 0x21C3D; AC mode makes it 0x41E2D, since the
  // sum carries out of bit 17.
  u32 offered = 0x21C0D | 0x20;
  if (!current && item->afmMode == afm::kContact) offered += 16;
  if (!current && item->afmMode == afm::kAc) offered += 0x20200;
  r->offeredItems = offered;
  strncpy0(r->sourceUnit, UnitOfSource(item->adcSourceBit), sizeof r->sourceUnit);
  r->acqMode = AcqMode2Wint(item->mode);
  // The constants add codes whatever the controller state: 0 to 3, 30 and 31 for images, 29 for
  // spectra. A spectrum therefore never gets an empty mask.
  r->validAcqModes =
      image ? GetValidAcqModes1(1) | 0xC000000Fu : GetValidAcqModes1(2) | 0x20000000u;
  r->three[0] = r->three[1] = 3;
  DisplayImageInformation(item);
}

void dl_SetParamParam(const wint_ParamParamType* r) {
  TraceExport("dl_SetParamParam");
  ImageHeaderType* item = GetCurrentData();
  if (!item || !r) return;
  // The host's texts need not be terminated: each is cut at 39 characters.
  strncpy0(item->title, r->title, kTextChars);
  for (int i = 0; i < 5; ++i) strncpy0(item->comment[i], r->comment[i], kTextChars);
  item->setPoint = static_cast<f32>(r->setPoint);
  item->biasVoltage = static_cast<f32>(r->bias);
  item->history[kLookUpByte] = r->colourFlag ? 0 : 255;
  // Contact mode and type 1 are set before the switch, so code 2 needs no assignment and an
  // unknown code, once reported, leaves the item in that state.
  item->afmMode = afm::kContact;
  item->spmType = 1;
  // The dialogue's microscope code: 1 STM, 2 to 6 the AFM modes.
  const u32 microscope = r->mode;  // not an acquisition mode
  switch (microscope) {
    case 1: item->spmType = 2; break;
    case 2: break;
    case 3: item->afmMode = afm::kAc; break;
    case 4: item->afmMode = afm::kNcAfm; break;
    case 5: item->afmMode = afm::kFms; break;
    case 6: item->afmMode = afm::kPhase; break;
    default:
      ReportError(kInternalError, "dl_SetParamParam %d", static_cast<int>(microscope));
      break;
  }
  item->mode = Wint2AcqMode(r->acqMode);
  // The source bit and its channel change together or not at all; an unlisted source from the host
  // leaves both as they were.
  if (SettableSource(r->dataSource)) {
    item->adcSourceBit = r->dataSource;
    item->source = AdcSource2Channel(r->dataSource);
  }
  // The item's own header decides which fields are taken, not r->kind, so the host cannot turn an
  // image into a spectrum through that field.
  if (CheckHeaderIsImageType(item)) {
    item->scanSizeX = static_cast<f32>(r->scanSizeX);
    item->scanSizeY = static_cast<f32>(r->scanSizeY);
    item->dataAtRaw0 = static_cast<f32>(r->dataAtRaw0);
    item->dataAtRaw65535 = static_cast<f32>(r->dataAtRaw65535);
  } else if (CheckHeaderIsSpecType(item)) {
    strncpy0(item->xAxisTitle, r->xAxisTitle, sizeof item->xAxisTitle);
    strncpy0(item->yAxisTitle, r->yAxisTitle, sizeof item->yAxisTitle);
  }
}
