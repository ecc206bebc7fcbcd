/*
 * Starts, watches and ends the tip's coarse approach. TipApproach switches the controller's coarse
 * Z mode, optionally exchanging the scan's feedback settings for the approach's;
 * CheckApproachCurrent has to be called repeatedly meanwhile, since each call takes one reading
 * and decides whether to stop. The saved settings, the count of looks and the approached flag live
 * in g_approach, whereas whether an approach runs is asked of the controller.
 */
#include "scan/procedures/tip_approach.h"

#include <cmath>

#include "base/data_sources.h"
#include "base/messages.h"
#include "base/timers.h"
#include "platform/tone.h"
#include "scan/engine/oscilloscope.h"
#include "scan/engine/status_line.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/coarse_stage.h"
#include "scan/hardware/daq_board.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/raw_conversion.h"
#include "scan/hardware/spm_calibration.h"
#include "scan/hardware/spm_condition_record.h"

namespace {

// One approach at a time: a second save would overwrite the first.
struct ApproachState {
  // The scan's feedback while an approach with its own settings runs.
  i32 savedBias = 0;  // mV
  f64 savedFilter = 0.0;
  f64 savedSetpoint = 0.0;
  u32 savedLoopGain = 0;
  f64 baseline = 0.0;  // V, the topography signal at the start
  u32 checks = 0;      // looks at the signal since the start
  bool approached = false;
};
ApproachState g_approach;

constexpr u32 kToneHz = 1000;
constexpr u32 kToneMs = 1000;

}  // namespace

f64 ReadTopographySignal(f64* height) {
  OscilStop();
  u32 gain = 1;
  i32 offset = 0;
  ADCChannels.GetGainOffset(&gain, &offset, src::kTopography);
  // Gain 1 and offset 0 must match the arguments of the conversions below; the channel's own
  // values go back once the reading is taken.
  ADCChannels.SetGainOffset(1, 0, src::kTopography);
  const u16 channel = static_cast<u16>(CADCChannel::Source2Channel(src::kTopography));
  i32 code = 0;
  ReadADCValue(channel, 1, &code);
  if (height) *height = ADC2Height(static_cast<u32>(code), 1, 0);
  ADCChannels.SetGainOffset(gain, offset, src::kTopography);
  return ADC2Volts(static_cast<u32>(code), 1, 0);
}

bool ApproachRunning() { return stm_getCoarseZMode() != 0; }

// Must not run twice without a restore between, or the approach's settings would be kept as the
// scan's. TipApproach ensures this by saving only when no approach is running.
void SaveApproachFeedback() {
  g_approach.savedBias = stm_getbias();
  g_approach.savedFilter = stm_getFBfilter();
  g_approach.savedSetpoint = stm_getCurrent();
  g_approach.savedLoopGain = getLoopGain();
  stm_setbias_check(stm_getTipBias());
  stm_setFBfile(qvSTM.approachFBFilter);
  stm_setCurrent(stm_getApproachCurrent());
  stm_setLoopGain(qvSTM.approachWord);
}

void RestoreApproachFeedback() {
  stm_setbias_check(g_approach.savedBias);
  stm_setFBfile(g_approach.savedFilter);
  stm_setCurrent(g_approach.savedSetpoint);
  stm_setLoopGain(g_approach.savedLoopGain);
  ap_RefreshParamDisplays();
}

// Pass the same use_approach_settings on start and stop: a stop with it set writes back whatever
// was saved last.
void TipApproach(i16 start, i16 use_approach_settings) {
  const bool running = ApproachRunning();
  if (start != 0 && !running) {
    if (use_approach_settings != 0) SaveApproachFeedback();
    stm_setHold(0);
    ADCChannels.SetOffset(0, src::kTopography);
    // Gives the signal time to settle after the hold release and the offset change, before the
    // baseline is read.
    Delay_ms(50);
    g_approach.baseline = ReadTopographySignal(nullptr);
    g_approach.checks = 0;
    stm_setCoarseZMode(1, stm_getCoarseType());
    ap_ApproachStarted("Approach");
  } else if (start == 0 && running) {
    if (use_approach_settings != 0) RestoreApproachFeedback();
    stm_setCoarseZMode(0, stm_getCoarseType());
  }
}

bool CheckApproachCurrent() {
  if (!ApproachRunning()) return false;
  OscilStop();
  const f64 v = ReadTopographySignal(nullptr);
  // With a piezo voltage of 100 and an approach Z offset of 50 the threshold is 50 / (100 / 10) =
  // 5 V, and a reading of exactly 5 V counts as arrived.
  const f64 piezo = CurrentSPMCal().piezoVoltage;
  // Without a piezo voltage there is no threshold: no reading counts as the
  // surface, and the step limit ends the approach.
  const bool arrived = piezo > 0.0 && v >= qvSTM.approachZOffset / (piezo / 10.0);
  if (!arrived) {
    // The count goes up before the comparison, so the 20000th look without arrival is the one that
    // stops.
    if (++g_approach.checks < kApproachStepLimit) return false;
    TracePrintf("%s", "Approach stopped at its step limit\n");
    TipApproach(0, static_cast<i16>(qvSTM.approachKind));
    ap_RefreshParamDisplays();
    UpdateStatusLine();
    return true;
  }
  TipApproach(0, static_cast<i16>(qvSTM.approachKind));
  g_approach.approached = true;
  ap_RefreshParamDisplays();
  UpdateStatusLine();
  vorlan::platform::Tone(kToneHz, kToneMs);
  return true;
}

bool GetApproachedFlag() { return g_approach.approached; }
void SetApproachedFlag(bool approached) { g_approach.approached = approached; }

void ResetTipApproach() { g_approach = ApproachState{}; }
