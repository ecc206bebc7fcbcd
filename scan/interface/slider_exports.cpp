// The host's slider buttons and the scroll-bar reports of the sliders they
// open, the scan-area buttons and the pre-scan table.
#include <cstdio>

#include "base/errors.h"
#include "base/messages.h"
#include "scan/engine/live_sliders.h"
#include "scan/engine/pre_scan.h"
#include "scan/engine/scan_area_picks.h"
#include "scan/interface/interface_conversions.h"
#include "scan/interface/param_values.h"
#include "scan/lockin/lockin_commands.h"
#include "vorlan/scanlib_live.h"

namespace {

// The lock-in number of a button: 0 or 1; another is reported with the
// export's name and 0 is used.
i16 ButtonLockIn(const char* name, i16 n) {
  // Each button that takes a lock-in number passes it through here, so the lock-in code behind
  // them receives 0 or 1.
  if (n == 0 || n == 1) return n;
  ReportError(kInternalError, "%s LockInAmpN = %d", name, static_cast<int>(n));
  return 0;
}

// Shared path of the lock-in slider buttons: trace the export's name, check the number, then call
// the given shift routine. The same name goes into the trace and into an error report.
i32 LockInButton(const char* name, i16 n, void (*shift)(i16)) {
  TraceParamExport(name);
  shift(ButtonLockIn(name, n));
  return 0;
}

// The one- and two-value reports go to the message routine at level 0,
// which neither shows nor traces them.
void QuietTrace(const char* text) { ShowMessageOrTrace(0, nullptr, text, "qvwint1", 0); }

}  // namespace

extern "C" {

std::int32_t dl_pb_BiasSample() {
  TraceParamExport("dl_pb_BiasSample");
  ShiftBias();
  // The slider buttons return a constant 0, so the host learns nothing from it about the slider.
  return 0;
}

std::int32_t dl_pb_BiasBackScan() {
  TraceParamExport("dl_pb_BiasBackScan");
  ShiftBackBias();
  return 0;
}

std::int32_t dl_pb_BiasOffset() {
  TraceParamExport("dl_pb_BiasOffset");
  ShiftBiasOffset();
  return 0;
}

std::int32_t dl_pb_FeedbackSet() {
  TraceParamExport("dl_pb_FeedbackSet");
  ShiftCurrent();
  // Of the buttons here, this one alone also marks its slider as active, after ShiftCurrent has
  // been called.
  SetSetPointSliderActive(true);
  return 0;
}

std::int32_t dl_pb_ContrastBrighness() {
  // The trace spells "Brightness" in full, unlike the export's own name.
  TraceParamExport("dl_pb_ContrastBrightness");
  ShiftContrastBrightness();
  return 0;
}

std::int32_t dl_pb_SPMParamSource(std::int32_t n) {
  TraceParamExport("dl_pb_SPMParamSource");
  // The host's index n is turned into a source number and set before ShiftADCOffset is called, so
  // the offset slider finds its source in place.
  SetSliderADCSource(static_cast<i32>(SPMParamSource_n2Src(n)));
  ShiftADCOffset();
  return 0;
}

std::int32_t dl_pb_LockInAmp_FilterFreq(std::int16_t n) {
  return LockInButton("dl_pb_LockInAmp_FilterFreq", n, ShiftLockInAmpFilterFreq);
}
std::int32_t dl_pb_LockInAmp_OffsetCh1(std::int16_t n) {
  return LockInButton("dl_pb_LockInAmp_OffsetCh1", n, ShiftLockInAmpOffsetCh1);
}
std::int32_t dl_pb_LockInAmp_OffsetCh2(std::int16_t n) {
  return LockInButton("dl_pb_LockInAmp_OffsetCh2", n, ShiftLockInAmpOffsetCh2);
}
std::int32_t dl_pb_LockInAmp_RefPhase(std::int16_t n) {
  return LockInButton("dl_pb_LockInAmp_RefPhase", n, ShiftLockInAmpRefPhase);
}
std::int32_t dl_pb_LockInAmp_OscFreq(std::int16_t n) {
  return LockInButton("dl_pb_LockInAmp_OscFreq", n, ShiftLockInAmpOscFreq);
}
std::int32_t dl_pb_LockInAmp_OscLevel(std::int16_t n) {
  return LockInButton("dl_pb_LockInAmp_OscLevel", n, ShiftLockInAmpOscLevel);
}

std::int32_t dl_pb_LockInAmp_RefPhase_90(std::int16_t n) {
  TraceParamExport("dl_pb_LockInAmp_RefPhase_90");
  // The number is checked once and then used for both the read and the write, so the phase goes
  // back to the lock-in it came from.
  n = ButtonLockIn("dl_pb_LockInAmp_RefPhase_90", n);
  f64 phase = lia_getRefPhase(n, 0) + 90.0;
  // Keeps the sum within -180 to 180 for a phase that starts there: 120 + 90 = 210 becomes -150,
  // while 90 + 90 = 180 stays.
  if (phase > 180.0) phase -= 360.0;
  (void)lia_setRefPhase(n, phase);
  return 0;
}

void dl_pb_LockInAmp_AutoConfigure(std::int16_t n) {
  TraceParamExport("dl_pb_LockInAmp_AutoConfigure");
  // A number other than 0 or 1 is reported, and lock-in 0 is configured in its place.
  lia_AutoConfigure(ButtonLockIn("dl_pb_LockInAmp_AutoConfigure", n), 0);
}

void dl_pb_LockInAmp_AutoSensitivityConfigure() {
  // The traced name is spelled differently from the export; search a trace for this spelling.
  TraceParamExport("dl_pb_LockInAmp_AutoSencetivityConfigure");
  lia_AutoSensitivityConfigure();
}

void dl_pb_LockInAmp_AutoPhaseConfigure() {
  TraceParamExport("dl_pb_LockInAmp_AutoPhaseConfigure");
  lia_AutoPhaseConfigure();
}

std::int16_t dl_pb_BiasClean(std::int16_t n) {
  TraceParamExport("dl_pb_BiasClean");
  // Here n goes on without the lock-in number check, and the host gets BiasClean's own result.
  return BiasClean(n);
}

std::int16_t dl_Horz_Scroll_Bar1_Callback(std::int16_t id, std::int16_t state, float value) {
  // The traced names of the scroll-bar reports begin with "DLL_" and end in a space, unlike the
  // export names.
  QuietTrace("DLL_Horz_Scroll_Bar1_Callback ");
  // The slider code's answer goes back to the host unchanged, as in the other three scroll-bar
  // reports.
  return SliderScrollBar1(id, state, value);
}

std::int16_t dl_Horz_Scroll_Bar2_Callback(std::int16_t id, std::int16_t state, float low,
                                          float high) {
  QuietTrace("DLL_Horz_Scroll_Bar2_Callback ");
  return SliderScrollBar2(id, state, low, high);
}

std::int16_t dl_Horz_Vert_Scroll_Bar1_Callback(std::int16_t id, std::int16_t state, float x1,
                                               float x2, float x3, float x4) {
  // The reports with four and five values are traced like ordinary exports, not through
  // QuietTrace.
  TraceParamExport("DLL_Horz_Vert_Scroll_Bar1_Callback ");
  return SliderScrollBar4(id, state, x1, x2, x3, x4);
}

std::int16_t dl_Horz2_Vert_Scroll_Bar1_Callback(std::int16_t id, std::int16_t state, float x1,
                                                float x2, float x3, float x4, float x5) {
  TraceParamExport("DLL_Horz2_Vert_Scroll_Bar1_Callback ");
  return SliderScrollBar5(id, state, x1, x2, x3, x4, x5);
}

std::int32_t dl_pb_ScanArea() {
  TraceParamExport("dl_pb_ScanArea");
  ShiftPicture();
  return 0;
}

std::int32_t dl_pb_Zoom() {
  TraceParamExport("dl_pb_Zoom");
  // Zoom hands back StartZoom's result, where the scan area, rotate, tilt and lift buttons return
  // 0.
  return StartZoom();
}

void dl_pb_Drag() {
  TraceParamExport("dl_pb_Drag");
  StartDragScanOffset();
}

std::int32_t dl_pb_Rotate() {
  TraceParamExport("dl_pb_Rotate");
  ShiftScanAngle();
  return 0;
}

std::int32_t dl_pb_TiltXY() {
  TraceParamExport("dl_pb_TiltXY");
  ShiftTiltXY();
  return 0;
}

std::int32_t dl_pb_Lift() {
  TraceParamExport("dl_pb_Lift");
  ShiftLift();
  return 0;
}

std::int32_t dl_GetPreScanSettings(PreScanSettingsType* settings) {
  TraceParamExport("dl_GetPreScanSettings");
  // The host receives the result of the pre-scan code as it is, both here and when it sets the
  // table.
  return GetPreScanSettings(settings);
}

std::int32_t dl_SetPreScanSettings(const PreScanSettingsType* settings) {
  TraceParamExport("dl_SetPreScanSettings");
  return SetPreScanSettings(settings);
}

}  // extern "C"
