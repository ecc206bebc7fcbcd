// The host's single instrument actions and small queries: tip approach and
// retract, the approached flag, external Z control, the bias and mode
// queries, the photodiode signals of the host's adjustment dialogue and the
// coarse-approach indicator, which watches the automatic approach.
#include "vorlan/scanlib_actions.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include "base/data_sources.h"
#include "base/timers.h"
#include "display/image_layout.h"
#include "platform/kolt_unit.h"
#include "scan/engine/pd_adjustment.h"
#include "scan/engine/window_titles.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/amplifier_unit.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/coarse_stage.h"
#include "scan/hardware/controller_port.h"
#include "scan/hardware/daq_board.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/kfm_lockin_switches.h"
#include "scan/hardware/lift_z.h"
#include "scan/hardware/option_flags.h"
#include "scan/hardware/raw_conversion.h"
#include "scan/hardware/scan_control.h"
#include "scan/hardware/scan_geometry.h"
#include "scan/hardware/spm_condition_record.h"
#include "scan/hardware/stored_blocks.h"
#include "scan/interface/interface_conversions.h"
#include "scan/interface/param_values.h"
#include "scan/procedures/tip_approach.h"
#include "scan/procedures/tip_position.h"

namespace {

// The indicator's Z position as a ratio of its range, kept for the calls
// that cannot read the sensors.
f32 g_indicator_ratio = 0.0f;

constexpr i32 kPDSum = src::kAdc6;              // 64
constexpr i32 kPDDifference1 = src::kForce;     // 16: A-B
constexpr i32 kPDDifference2 = src::kFriction;  // 32: C-D

// The scan modes whose lock-in signal the photodiode adjustment switches
// off meanwhile.
bool LockInScanMode(u32 mode) { return mode == 2 || mode == 4; }

// One reading of a photodiode source at ADC offset 0, in volts at gain 1.
f32 ReadPDSource(i32 source) {
  // The source's own offset is put back after the reading, so the channel setup used for scanning
  // is unchanged. Gain 1 goes straight to the read and to the conversion, and the two must agree.
  const i32 offset = ADCChannels.GetOffset(source);
  ADCChannels.SetOffset(0, source);
  i32 code = 0;
  ReadADCValue(static_cast<u16>(CADCChannel::Source2Channel(source)), 1, &code);
  ADCChannels.SetOffset(offset, source);
  return ADC2Volts(static_cast<u32>(code), 1, 0);
}

}  // namespace

std::int32_t dl_pb_TipApproach(std::int16_t /*unused*/) {
  TraceParamExport("dl_pb_TipApproach");
  // The first argument 1 starts the approach, where 0 stops it elsewhere in the library. The
  // returned 1 is fixed and does not tell whether the tip arrived.
  TipApproach(1, static_cast<i16>(qvSTM.approachKind));
  return 1;
}

void dl_TipRetract(std::int16_t hold) {
  TraceParamExport("dl_TipRetract");
  stm_setHold(static_cast<i16>(hold != 0));
  // Only a hold clears the flag. Releasing the hold with 0 leaves the flag as it is and does not
  // mark the tip as approached.
  if (hold != 0) SetApproachedFlag(false);
  ap_RefreshParamDisplays();
}

void dl_pb_TipPosition() {
  (void)ap_ShowDisplayWindow(0, 1);
  DisplayCurrentData();
  TraceParamExport("dl_pb_TipPosition");
  // A running scan blocks only the positioning; the window and the displayed data are brought up
  // in either case.
  if (stm_isScanning() == 0) StartTipPosition();
}

std::int16_t dl_getApproachedFlag() { return GetApproachedFlag() ? 1 : 0; }
void dl_setApproachedFlag(bool approached) { SetApproachedFlag(approached); }

std::int32_t dl_GetExtermalZControl() { return stm_getExtZControl() != 0 ? 1 : 0; }

std::int32_t dl_SetExtermalZControl(std::int32_t on) {
  TraceParamExport("dl_SetExtermalZControl");
  if (ControllerOpen != 0) {
    // The hold goes on before Z control changes hands, in both directions, and stays on
    // afterwards. The caller has to release it, for example with dl_TipRetract(0).
    stm_setHold(1);
    stm_setExtZControl(static_cast<i16>(on != 0));
  }
  // Reads the state back instead of echoing the request, so with the controller closed the host
  // sees the unchanged setting.
  return dl_GetExtermalZControl();
}

void dl_SetTopo2_ffmDefault() {
  TraceParamExport("dl_SetTopo2_ffmDefault");
  // The angle is turned to 90 degrees under hold, with 2 ms of settling before and after. The
  // earlier hold is then restored, so a tip that was already held stays held.
  const i16 hold = stm_getHold();
  stm_setHold(1);
  Delay_ms(2);
  stm_setScanAngle(90.0);
  Delay_ms(2);
  stm_setHold(hold);
}

std::int16_t dl_GetHighBias() { return stm_getHighBias() != 0 ? 1 : 0; }
std::int16_t dl_AskHighBiasON() { return dl_GetHighBias(); }
std::int32_t dl_GetBiasSelect() { return stm_getBiasSelect(); }
// On the STM stage the answer is 0 whatever AFM mode is still set.
std::int32_t dl_GetAFMMode() { return StageMode.load() == kStageSTM ? 0 : stm_getAFMMode(); }

wint_AdjustPDSaveParamType dl_InitializeAdjustPD() {
  TraceParamExport("dl_InitializeAdjustPD");
  wint_AdjustPDSaveParamType saved{};
  // The returned record must come back through dl_FinishAdjustPD, which restores the ADC settings
  // and the lock-in signal from it.
  const PDAdjustmentSaved adc = SavePDAdjustmentADC();
  saved.gain = adc.gain;
  saved.offset = adc.offset;
  saved.oscillator = static_cast<u16>(adc.oscillator);
  saved.afmMode = static_cast<u32>(stm_getAFMMode());
  saved.spmScanMode = stm_getSPMScanMode();
  if (LockInScanMode(saved.spmScanMode)) stm_setLIASignalOn(0);
  return saved;
}

void dl_GetAdjustPDSignal(wint_AdjustPDSignalData* signal) {
  if (!signal) return;
  // With this flag set no ADC is read; the host gets fixed values, with difference1 at -2 in AFM
  // mode 1 and 0 otherwise.
  if (AllInternalFlag.load() != 0) {
    signal->difference1 = stm_getAFMMode() == 1 ? -2.0f : 0.0f;
    signal->difference2 = 0.0f;
    signal->sum = 8.0f;
    return;
  }
  signal->difference2 = ReadPDSource(kPDDifference2);
  signal->difference1 = ReadPDSource(kPDDifference1);
  // The sum is doubled and its sign dropped: a reading of -3.5 V is reported as 7.0.
  signal->sum = 2.0f * std::fabs(ReadPDSource(kPDSum));
}

void dl_FinishAdjustPD(wint_AdjustPDSaveParamType saved) {
  TraceParamExport("dl_FinishAdjustPD");
  // Tests the saved scan mode, not the present one, so the signal comes back on exactly when
  // initialising switched it off, even if the mode has changed since.
  if (LockInScanMode(saved.spmScanMode)) stm_setLIASignalOn(1);
  RestorePDAdjustmentADC({saved.gain, saved.offset, static_cast<i16>(saved.oscillator)});
}

std::int16_t dl_pb_AdjustPID() {
  constexpr u16 kAllWindows = 0xFFFF;  // -1: every display window
  constexpr u16 kMeasurementWindow = 5;
  TraceParamExport("dl_pb_AdjustPID");
  // Other windows are closed first, so the adjustment has the display to itself; its own window is
  // closed when AdjustPD returns.
  ap_CloseDisplayWindow(kAllWindows);
  OpenMeasurementWindow(512, 512, "Adjust Photo Detector Position");
  (void)AdjustPD(0);
  ap_CloseDisplayWindow(kMeasurementWindow);
  ap_CloseDisplayWindow(kAllWindows);
  return 1;
}

// A null indicator skips only the texts and the ratio. The approach check and the stop request are
// still carried out.
std::int32_t dl_ArrowIndicator_Callback(ArrowIndicator_CallbackType* indicator, std::int32_t stop) {
  if (indicator) {
    indicator->inward.Assign("In");
    indicator->outward.Assign("Out");
    f64 reading[3] = {};
    if (stm_getCoarsePosition(reading) != 0) {
      // Index 2 is the Z axis. Without a conversion the distance text is not assigned, though the
      // ratio may still be updated from the raw reading.
      const std::optional<f64> mm = CoarseStageVToMm(reading[2], 2);
      if (mm) {
        char text[48];
        const bool small = std::fabs(*mm) < 1.0;
        // Magnitudes below 1 mm are shown in micrometres: 0.25 gives "250.000_um", while 1.5 gives
        // "1.500_mm".
        std::snprintf(text, sizeof text, "%.3f_%s", small ? *mm * 1000.0 : *mm,
                      small ? "um" : "mm");
        indicator->distance.Assign(text);
      }
      // Takes the lower limit as lying at or below zero. Limits of -2 and 8 give low 2 and range
      // 10, so a reading of 3 becomes 0.5.
      const f64 low = std::fabs(CoarseStageAdvParam.limit[2][0]);
      const f64 range = std::fabs(CoarseStageAdvParam.limit[2][1]) + low;
      // A Z stage without a calibrated range keeps the last ratio.
      if (range > 0.0 && std::isfinite(range))
        g_indicator_ratio = static_cast<f32>((reading[2] + low) / range);
    }
    indicator->ratio = g_indicator_ratio;
  }
  bool approaching = true;
  if (stm_getCoarseType() != 0) {
    (void)CheckApproachCurrent();
    // Read after the current check, so a change made by that check shows in this same call. With
    // coarse type 0 neither is done and the status stays "Now approaching".
    approaching = stm_getCoarseZMode() != 0;
  }
  if (indicator) {
    indicator->status.Assign(approaching ? "Now approaching" : "Auto Approach Stopped");
    indicator->button.Assign(approaching ? "Stop" : "Close");
  }
  // Comes after the texts are assigned, so they describe the state before the stop.
  if (stop != 0) TipApproach(0, static_cast<i16>(qvSTM.approachKind));
  return 1;
}
