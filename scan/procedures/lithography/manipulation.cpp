/*
 * Moves the probe, writes controller settings and draws on the dialog for the lithography jobs.
 * Positions are spot units, clamped to 0..1023 before they reach the spot outputs, and the bias
 * goes out in whole millivolts. A job brackets its work with JobStart and JobEnd, which write
 * their texts through a LithoDialog; the dialog and device context it points to are borrowed, so
 * they must outlive it.
 */
#include "scan/procedures/lithography/manipulation.h"

#include <algorithm>
#include <cmath>

#include "base/timers.h"
#include "platform/dialog.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/coarse_stage.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/scan_control.h"
#include "scan/hardware/scan_geometry.h"

namespace {

constexpr i64 kSlowMoveUs = 4000;
constexpr i64 kJobMoveUs = 1000;

u16 Spot(i32 v) { return static_cast<u16>(std::clamp(v, 0, kLastSpot)); }

}  // namespace

void InitManipulationPosition(u16 x, u16 y, bool keep_scanning) {
  if (keep_scanning) stm_setScanEnable(1);
  SlowSetSpot(static_cast<i16>(Spot(x)), static_cast<i16>(Spot(y)), kSlowMoveUs, 1, 0);
  if (!keep_scanning) stm_setScanEnable(0);
  ap_ShowTipPosition(x, y, -1);
}

void SetManipulationPosition(i32 x, i32 y) {
  stm_setspotx(Spot(x));
  stm_setspoty(Spot(y));
  ap_ShowTipPosition(Spot(x), Spot(y), -1);
}

void HoldSwitch(u32 now, u32 before) {
  // The two arguments are compared, not the hardware; callers undo a switch by passing the same
  // values swapped. Equal values cost no write and no 10 ms.
  if (now == before) return;
  stm_setMainSampleHold(now);
  Delay_ms(10);
}

void SetAddBits(i32 add_x, i32 add_y, i32 add_z, i32 add_b) {
  stm_setSPSBit4(static_cast<i16>(add_x != 0));
  stm_setSPSBit5(static_cast<i16>(add_y != 0));
  stm_setMisc1Bit0(static_cast<i16>(add_z != 0));
  stm_setApproachBit7(static_cast<i16>(add_b != 0));
}

void SetBiasVolts(f64 volts) {
  const f64 mv = volts * 1000.0;
  // The clamp keeps the conversion to i32 defined, and NaN or infinity becomes 0 mV. Fractions are
  // cut: 0.0125 V is written as 12 mV.
  stm_setbias_check(std::isfinite(mv) ? static_cast<i32>(std::clamp(mv, -2e9, 2e9)) : 0);
}

LithoDialog::LithoDialog(vorlan::platform::DeviceContext* dc, vorlan::platform::Dialog* dialog,
                         int text_control)
    : dc_(dc), dialog_(dialog), text_control_(text_control) {
  if (dc_) {
    // A size below 2 keeps the default 2.0, which avoids dividing by zero. A client 1024 pixels
    // wide gives 1.0, so spot 1023 lands on pixel 1023.
    if (dc_->Width() >= 2) sx_ = 1023.0 / (dc_->Width() - 1);
    if (dc_->Height() >= 2) sy_ = 1023.0 / (dc_->Height() - 1);
  }
}

void LithoDialog::Text(const char* text) {
  if (dialog_) dialog_->SetControlText(text_control_, text);
}

void LithoDialog::Point(f64 x, f64 y, vorlan::platform::Colour colour) {
  if (dc_) dc_->SetPixel(static_cast<int>(x / sx_), static_cast<int>(y / sy_), colour);
}

void LithoDialog::Line(f64 x0, f64 y0, f64 x1, f64 y1, vorlan::platform::Colour colour) {
  if (!dc_) return;
  const vorlan::platform::Pen old = dc_->SelectPen({colour, 1});
  dc_->MoveTo(static_cast<int>(x0 / sx_), static_cast<int>(y0 / sy_));
  dc_->LineTo(static_cast<int>(x1 / sx_), static_cast<int>(y1 / sy_));
  dc_->SelectPen(old);
}

void JobStart(LithoDialog& dialog) {
  dialog.Text("The probe is moving to initial position now.");
  stm_setScanEnable(1);
  SlowSetSpot(0, 0, kJobMoveUs, 1, 1);
  dialog.Text("Now processing (press ESC to cancel)");
}

void JobEnd(LithoDialog& dialog) {
  dialog.Text("The probe is moving to initial position now.");
  SlowSetSpot(0, 0, kJobMoveUs, 1, 0);
  stm_setScanEnable(0);
}
