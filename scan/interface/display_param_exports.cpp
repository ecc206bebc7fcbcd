// scanlib's display, plot and colour records of the host's dialogs, the SPM
// display parameters of the live display and the bitmap of the current
// image.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/data_items.h"
#include "base/image_header.h"
#include "base/image_size_conversion.h"
#include "base/message_boxes.h"
#include "display/colour_param.h"
#include "display/display_param.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/scan_control.h"
#include "scan/hardware/signal_sources.h"
#include "scan/hardware/spm_condition_record.h"
#include "scan/interface/display_exports.h"
#include "scan/interface/interface_conversions.h"
#include "scan/interface/param_values.h"
#include "vorlan/colour_records.h"
#include "vorlan/display_param.h"
#include "vorlan/scanlib_display.h"

namespace {

constexpr u16 kBitmapSide = 512;
constexpr i32 kUnitsChannel = 1;
constexpr f64 kMinBrightness = -2048.0, kMaxBrightness = 2047.0;

// The display word the host set last; the library does not read it.
u32 g_display_word = 0;

}  // namespace

void dl_GetDisplayParam(wint_DisplayParamType* record) {
  TraceParamExport("dl_GetDisplayParam");
  GetDisplayParamRecord(record);
}

void dl_SetDisplayParam(const wint_DisplayParamType* record) {
  TraceParamExport("dl_SetDisplayParam");
  if (record != nullptr) SetDisplayParamRecord(*record);
}

void dl_SetColourParam(const wint_ColourParamType* record) {
  TraceParamExport("dl_SetColourParam   ");
  if (record == nullptr) return;
  // The record carries a colour for the overlay, which is turned into its lookup-table index
  // before the record is applied.
  ApplyColourParam(*record, GetColurLUTIndex(static_cast<i16>(record->overlayColour)));
}

void dl_pb_ColourOpen(const char* fileName) {
  TraceParamExport("dl_pb_ColourOpen    ");
  OpenColourTableFile(fileName);
}

// Fills a buffer of the caller with 512 by 512 grey indices, one byte each, so it needs 262144
// bytes. A missing item, data that is not an image, a null buffer or a failed conversion shows a
// message and returns false.
bool dl_GetBitmapDataFromCurrentImage(std::uint8_t* pixels) {
  ImageHeaderType* item = GetCurrentData();
  if (item == nullptr || !CheckHeaderIsImageType(item)) {
    MessageOK("No ImageData", false);
    return false;
  }
  if (pixels == nullptr || !ImageGreyIndices(item, kBitmapSide, pixels, kBitmapSide, kBitmapSide)) {
    MessageOK("Cannot conversion image size to 512x512", false);
    return false;
  }
  return true;
}

std::int16_t dl_GetSPMParamDisplay(wint_SPMParamDisplayType* record) {
  TraceParamExport("dl_GetSPMParamDisplay");
  if (record == nullptr) return 0;
  record->displayWord = g_display_word;
  // The shared qvSTM record is refreshed from the getters first and then copied out, so both hold
  // the same values.
  qvSTM.displayMode = stm_getDisplayMode();
  qvSTM.tiltX = stm_getTiltX();
  qvSTM.tiltY = stm_getTiltY();
  qvSTM.brightness = stm_getBrightness();
  qvSTM.contrast = stm_getContrast();
  record->displayMode = static_cast<u16>(qvSTM.displayMode);
  record->tiltX = qvSTM.tiltX;
  record->tiltY = qvSTM.tiltY;
  record->brightness = qvSTM.brightness;
  record->contrast = qvSTM.contrast;
  // The zeros end the five letters copied next, which carry no terminator of their own. That text
  // is a default for SetSourceUnitStr to replace with the unit of channel 1's source.
  std::memset(record->units, 0, sizeof record->units);
  std::memcpy(record->units, "UNITS", 5);
  SetSourceUnitStr(record->units, ADCChannels.GetSrc(kUnitsChannel),
                   static_cast<i16>(sizeof record->units));
  return 0;
}

// Mode, tilt and contrast are passed on as given, while the brightness is limited first.
std::int16_t dl_SetSPMParamDisplay(wint_SPMParamDisplayType* record) {
  TraceParamExport("dl_SetSPMParamDisplay");
  if (record == nullptr) return 0;
  g_display_word = record->displayWord;
  stm_setDisplayMode(record->displayMode);
  stm_setTiltX(record->tiltX);
  stm_setTiltY(record->tiltY);
  stm_setContrast(record->contrast);
  // The limited value is written back, so the host sees what was applied: a brightness of 3000
  // comes back as 2047.
  record->brightness = ClampHostValue(record->brightness, kMinBrightness, kMaxBrightness, 0.0);
  stm_setBrightness(record->brightness);
  // Runs last, so that the captured condition includes the settings just made.
  CaptureSPMCondition();
  return 0;
}

// Resets only the host's word; the display mode, tilt, brightness and contrast are left as they
// are.
void ResetDisplayParamExports() { g_display_word = 0; }
