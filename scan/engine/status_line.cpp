/*
 * Composes the texts of the host's status line and sends them on. UpdateStatusLine has a static
 * record filled by dl_GetSttsLineInfo1, which clears it and picks one of two fillers by whether a
 * controller is in use. With a controller the texts come from the calibration, the clock table,
 * the A/D range and the scan engine's counters; without one they come from a walk of the data-item
 * list. Fields a filler does not write stay empty because of the clearing.
 */
#include "scan/engine/status_line.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/acquisition_modes.h"
#include "base/code_page.h"
#include "base/data_items.h"
#include "base/image_header.h"
#include "base/strings.h"
#include "scan/engine/scan_state.h"
#include "scan/engine/scan_variables.h"
#include "scan/engine/spm_condition.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/clock_table.h"
#include "scan/hardware/controller_port.h"
#include "scan/hardware/daq_board.h"
#include "scan/hardware/option_flags.h"
#include "scan/hardware/raw_conversion.h"
#include "scan/hardware/scan_geometry.h"
#include "scan/hardware/spm_calibration.h"

i16 EndOfScanProcessing = 0;

namespace {

bool g_in_progress = false;
wint_SttsLineInfoType g_record{};

// Formats into an 80-character buffer, turns it to the host's code page and
// keeps at most 29 characters.
void Put(char* field, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Put(char* field, const char* format, ...) {
  char text[80];
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  DosToWinText(text);
  strncpy0(field, text, 30);
}

// The curves averaged by a spectroscopy mode's curve; -1 for other modes.
i16 CurvesOfMode(u32 mode) {
  switch (mode) {
    case acq::kIVCurve: return static_cast<i16>(sts_param.iv.curveCount);
    case acq::kSVCurve: return static_cast<i16>(sts_param.sv.curveCount);
    case acq::kISCurve: return static_cast<i16>(sts_param.is.curveCount);
    case acq::kForceCurve: return static_cast<i16>(sts_param.fc.curveCount);
    case acq::kFrictionForceCurve: return static_cast<i16>(sts_param.ffc.curveCount);
    default: return -1;
  }
}

int ItemCount() {
  int n = 0;
  // An item whose next points to itself ends the list just as a null does; following such a link
  // would loop forever.
  for (ImageHeaderType* im = GetDataListHead(); im; im = im->next == im ? nullptr : im->next) ++n;
  return n;
}

// Buffer cleaning goes before end-of-scan processing, and both go before the ScanMode. An unlisted
// ScanMode writes nothing, which leaves the field empty since the caller has zeroed the record.
void FillActivity(char* field, const wint_SPMCalType& cal) {
  if (BufferCleaning) return Put(field, "%s", "Buffer Cleaning");
  if (EndOfScanProcessing) return Put(field, "%s", "Data Processing");
  // Read once, so that the switch and the pause test judge the same state even if ScanMode changes
  // meanwhile.
  const i32 state = ScanMode.load();
  switch (state) {
    case kScanFinished:
    case kScanAllPoints: return Put(field, "%s", "Finishing");
    case kScanClosed:
    case kScanIdle:
    case kScanAborted:
    case kScanNoiseAborting: return Put(field, "%s", "Waiting");
    case kScanNoise: return Put(field, "%s", "Noise Measuring");
    case kScanScanning:
    case kScanPaused:
    case kScanRepeat: break;
    default: return;
  }
  const bool paused = state == kScanPaused;
  if (acq::IsCurveMode(qvSTM.acqMode)) return Put(field, "%s", paused ? "Pausing" : "Measuring");
  const i32 width = ChannelNx;
  const i32 height = ChannelNy;
  const bool masking =
      LMCModeOfObject() != 0 ? CurPointRecv == width * height / 2 : CurLineProc == 0;
  if (masking) {
    // With 256 points, xOverScan 10, yOverScan 4 and a clock of 0.1 ms this gives (256 + 20) * 4 *
    // 0.0001 * 2 = 0.22 s.
    const f64 period_s = ScanClockTable.GetClock_s(static_cast<i32>(qvSTM.clockIndex));
    const f64 seconds = (width + 2.0 * static_cast<i32>(cal.xOverScan)) *
                        static_cast<i32>(cal.yOverScan) * period_s * 2.0;
    return Put(field, "Mask Scanning (%.2lfs)", seconds);
  }
  const f64 percent = height > 0 ? static_cast<f64>(CurLineProc) / height * 100.0 : 0.0;
  Put(field, paused ? "Pausing (%3.0f%%)" : "Measuring (%3.0f%%)", percent);
}

void FillWithController(wint_SttsLineInfoType* info) {
  const wint_SPMCalType& cal = CurrentSPMCal();
  Put(info->scanner, "%s", cal.name);

  const f64 range = ScanGeometry.maxScanSize / 1000.0;
  Put(info->maxRange, "Max X,Y %.*f um", StatusDecimals(range), range);

  const i32 preamp = qvSTM.ampGain;
  const f64 top = ADC2real(static_cast<u32>(DAQBoard.ad_format.high_code), 1, 1, 0, preamp);
  const f64 bottom = ADC2real(static_cast<u32>(DAQBoard.ad_format.low_code), 1, 1, 0, preamp);
  const f64 height = (top - bottom) / 1000.0;
  Put(info->maxHeight, "Max Z %.*f um", StatusDecimals(height), height);

  // TipVelocity returns the speed and hands back the scan time through this variable, which the
  // single-scan branch below shows.
  f64 seconds = 0.0;
  const f64 v =
      TipVelocity(static_cast<i32>(qvSTM.acqMode),
                  ScanClockTable.GetClock_ms(static_cast<i32>(qvSTM.clockIndex)), qvSTM.scanSize,
                  CurvesOfMode(qvSTM.acqMode), &seconds, static_cast<i32>(sts_param.mappingPoints));
  // v is in nm/s, so 2500 is shown as 2.50 um/s; the decimals are chosen for the scaled number,
  // not for v.
  if (v < 1000.0)
    Put(info->velocity, "Velocity %.*f nm/s", StatusDecimals(v), v);
  else if (v < 1000000.0)
    Put(info->velocity, "Velocity %.*f um/s", StatusDecimals(v / 1000.0), v / 1000.0);
  else
    Put(info->velocity, "Velocity %.*f mm/s", StatusDecimals(v / 1000000.0), v / 1000000.0);

  // The count includes the current scan: with a total of 5, a count of 5 shows 1/5 and a count of
  // 1 shows 5/5.
  if (GrabRepeatCount > 0) {
    Put(info->scanTime, "Scan Time %.*f s", StatusDecimals(TipVelocityScanTime),
        TipVelocityScanTime);
    Put(info->imageCount, "Grab & Repeat %d/%d", GrabRepeatTotal - GrabRepeatCount + 1,
        GrabRepeatTotal);
  } else {
    if (qvSTM.upDownScan) seconds *= 2.0;
    Put(info->scanTime, "Scan Time %.*f s", StatusDecimals(seconds), seconds);
    Put(info->imageCount, "Grabbed Images %d", ItemCount());
  }
  FillActivity(info->activity, cal);
}

void FillWithoutController(wint_SttsLineInfoType* info) {
  int images = 0;
  int spectra = 0;
  for (ImageHeaderType* im = GetDataListHead(); im; im = im->next == im ? nullptr : im->next) {
    if (CheckHeaderIsImageType(im))
      ++images;
    else if (CheckHeaderIsSpecType(im))
      ++spectra;
  }
  Put(info->scanner, "Images : %d", images);
  Put(info->maxRange, "Spectra: %d", spectra);
  Put(info->activity, "%s", "Cannot Use");
}

}  // namespace

// The decimals are chosen before rounding, so 99.96 gets one decimal and prints as 100.0.
int StatusDecimals(f64 value) {
  const f64 m = std::fabs(value);
  if (m >= 100.0) return 0;
  if (m >= 10.0) return 1;
  if (m >= 1.0) return 2;
  return 3;
}

void dl_GetSttsLineInfo1(wint_SttsLineInfoType* info) {
  // A call that arrives while a fill is under way returns at once and leaves info untouched.
  if (g_in_progress || !info) return;
  g_in_progress = true;
  std::memset(info, 0, sizeof *info);
  if (!NoSpmFlag && ControllerOpen)
    FillWithController(info);
  else
    FillWithoutController(info);
  g_in_progress = false;
}

i16 UpdateStatusLine() {
  dl_GetSttsLineInfo1(&g_record);
  return ap_StatusLineInfo(&g_record);
}
