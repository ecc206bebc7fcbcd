/*
 * Runs cantilever measurements on a worker thread: force curves, drive-frequency and
 * drive-amplitude sweeps, and maps with a curve at every pixel. StartLMCThread creates the one
 * CLMC object, publishes it in g_lmc, sets it up and starts DoLMCScan, which goes straight to
 * DoSPSScan for repeated sweeps or through MapRows, which calls it pixel by pixel. The worker
 * writes values into the image first and raises pointsDone_ afterwards; that count is how the
 * user-interface side knows which lines are complete. LMCProcessing, called on each tick, shows
 * those lines, and once the ended worker has been post-processed it releases worker and object.
 * The settings are copied at set-up, so the worker does not read the shared record.
 */
#include "scan/engine/lmc.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/acquisition_modes.h"
#include "base/cits_data_set.h"
#include "base/data_items.h"
#include "base/data_sources.h"
#include "base/errors.h"
#include "base/image_header.h"
#include "base/item_services.h"
#include "base/memory.h"
#include "base/message_boxes.h"
#include "base/messages.h"
#include "base/timers.h"
#include "platform/clock.h"
#include "platform/kolt_unit.h"
#include "scan/engine/acquisition_buffers.h"
#include "scan/engine/acquisition_header.h"
#include "scan/engine/live_display.h"
#include "scan/engine/lmc_header.h"
#include "scan/engine/scan_info.h"
#include "scan/engine/scan_process.h"
#include "scan/engine/scan_save.h"
#include "scan/engine/scan_state.h"
#include "scan/engine/scan_variables.h"
#include "scan/engine/start_scan.h"
#include "scan/engine/window_titles.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/coarse_stage.h"
#include "scan/hardware/controller_links.h"
#include "scan/hardware/daq_board.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/kfm_lockin_switches.h"
#include "scan/hardware/option_flags.h"
#include "scan/hardware/raw_conversion.h"
#include "scan/hardware/sampling_clock.h"
#include "scan/hardware/scan_control.h"
#include "scan/hardware/scan_geometry.h"
#include "scan/hardware/signal_sources.h"
#include "scan/hardware/spm_calibration.h"

namespace {

// The object and its worker; both only touched by the user-interface
// thread. The worker's body holds the object too, so an object whose
// worker did not stop outlives its release here.
std::shared_ptr<CLMC> g_lmc;
// StartLMCThread refuses to start while this worker or g_lmc still exists, so an ended measurement
// has to be released by LMCProcessing before the next one can begin.
WorkerThread g_thread;
// Keeps the tip-returning notice from being raised again on every tick: LMCProcessing raises it
// when all points are done but the worker still runs, and takes it down once the worker has ended.
bool g_tip_status = false;

bool Debug() { return DebugFlag.load() != 0; }

// Ramps that run from the end value to the start value, and those that run
// there and back.
bool Reversing(u32 ramp) { return (ramp & (2 | 16 | 32 | 128 | 512)) != 0; }

// The data source of a threshold image: the sweep value (a length) at which
// a threshold was hit.
constexpr u32 kThresholdSource = 26;

// Readings of these sources are inverted with ~ after each conversion. ~v equals -v - 1, so 100
// becomes -101 and -32768 becomes 32767, where a plain minus would leave the 16-bit range.
bool CurrentSource(i32 source) {
  return source == src::kLinearCurrent || source == src::kLogCurrent;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction (user-interface thread)

CLMC::CLMC() = default;

// Returns false when the image or its hit records cannot be allocated; StartLMCThread then drops
// the object and no worker starts. g_lmc must already point to this object, because
// HasThresholdImage asks LMCObject() and would otherwise answer false.
bool CLMC::SetUp() {
  CaptureSPMCondition();
  condition = qvSTM;
  // The worker uses this copy, so a change in the dialogue during a measurement does not reach it.
  // Corrections made below therefore go into both the copy and LMCantileverParam.
  param_ = LMCantileverParam;
  softDialog_ = Enable_LMCSoftFC_Dlg;
  const wint_SPMCalType& cal = CurrentSPMCal();
  zNmPerVolt_ = cal.zSensitivity * cal.piezoVoltage / 10.0;
  zRangeFactor_ = cal.piezoVoltage / 10.0;
  topoPeriod = static_cast<u64>(param_.topoClock.GetCurrentClock_us());
  lmcPeriod = static_cast<u64>(param_.lmcClock.GetCurrentClock_us());
  mode = param_.LMCMode;

  for (ScanChannelType& c : ScanChannels) c = {0, 0};
  ScanChannels[0].direction = ScanChannels[1].direction = 1;
  i32 acq_mode = acq::kLmc;
  const i32 points = SweepPoints();
  // At least one sweep is made, and the upper limit keeps ny within the i16 of scan_ny.
  const i32 sweeps = static_cast<i32>(std::clamp<u32>(param_.sweepsToAverage, 1, 32767));
  if (mode != kLMCForceCurve && mode != kLMCFrequencySweep && mode != kLMCAmplitudeSweep &&
      mode != kLMCMapping) {
    ReportError(kInternalError, "CLMC::CLMC  Mode = %d", static_cast<int>(mode));
    LMCantileverParam.LMCMode = param_.LMCMode = mode = kLMCAmplitudeSweep;
  }
  if (mode == kLMCMapping) {
    acq_mode = acq::kSpsMapping;
    // A record stored by an earlier version may hold a side no file holds.
    LMCantileverParam.imageSize = param_.imageSize = MapSideForFile(param_.imageSize);
    nx = ny = param_.imageSize;
    channels_ = points;
    // A map keeps only as many planes as this limit allows: with nx = 128, (512 / 128) * 512 / 128
    // gives 16, so a 100-point curve is still measured at all 100 points but only points 0 to 15
    // are stored.
    planes_ = std::min({points, (512 / nx) * 512 / nx, 1024});
    hmask = param_.hmask;
    vmask = param_.vmask;
    ScanChannels[0].source = src::kTopography;
    ScanChannels[1].source = static_cast<i32>(param_.source1);
    if (param_.threshold.enabled2) ScanChannels[2] = {static_cast<i32>(param_.source2), 1};
    ScanChannels[3].source = static_cast<i32>(param_.source1);
    scan_pl = static_cast<i16>(nx * (points + 1));
    ScanPlanes = static_cast<i16>(planes_);
  } else {
    // Each sweep is one row: the channels' sweeps side by side.
    channels_ = mode == kLMCForceCurve ? 3 : 1;
    // With three channels of 100 points a row has 300 columns, and columns 100 to 199 hold the
    // second source. DoSPSScan and ProcessNewLines both rely on this layout.
    nx = channels_ * points;
    ny = sweeps;
    ScanChannels[0].source = static_cast<i32>(param_.source1);
    if (mode == kLMCForceCurve) {
      ScanChannels[1].source = static_cast<i32>(param_.source2);
      ScanChannels[2].source = static_cast<i32>(param_.source3);
    }
    scan_pl = static_cast<i16>(nx);
  }
  scan_pa = 1;
  scan_nx = static_cast<i16>(nx);
  scan_ny = static_cast<i16>(ny);
  ScanCondition = condition;
  ScanCondition.acqMode = static_cast<u32>(acq_mode);

  for (int c = 0; c < 4; ++c) {
    // An unused channel (source 0) takes the topography's gain, offset and ADC channel, so these
    // arrays hold usable values for every index; source_ itself stays 0.
    source_[c] = ScanChannels[c].source;
    u32 g = 1;
    ADCChannels.GetGainOffset(&g, &offset[c], source_[c] ? source_[c] : src::kTopography);
    gain[c] = static_cast<i32>(g);
    adc_[c] = CADCChannel::Source2Channel(source_[c] ? source_[c] : src::kTopography);
  }
  direction0_ = ScanChannels[0].direction;
  ResetRawValueTrackers();
  if (IsMapping()) InitialiseDisplay(acq_mode);
  CurBufRecv = CurPointRecv = CurLineProc = 0;

  if (InitialiseRawDataBuffer(&image, acq::kLmc) != 0 || !image) {
    DeallocateBuffers2821(acq_mode);
    // Cleared so that the destructor does not pass the pointer to FreeScanImage after the buffers
    // were given back.
    image = nullptr;
    return false;
  }
  const bool thresholds = param_.threshold.enabled1 || param_.threshold.enabled2;
  if (IsMapping()) {
    CITSHeaderType* set = image->mappingSetData;
    if (set) {
      // Each stored plane is labelled with the sweep value of its point. The axis is computed over
      // all points, not over ImageCount, so the labels stay right when fewer planes than points
      // are kept.
      for (i32 i = 0; i < set->ImageCount; ++i)
        CITSRecord(set, i)->Voltage = static_cast<f32>(GetXAxis(i, points));
    }
    // A map without its hit records would lose what the thresholds found.
    if (thresholds && AllocateHeaderMemory_LMCThresholdHitDataPtr(image, nx, ny) != 0) {
      FreeScanImage(&image);
      return false;
    }
    image->mappingMode = acq::kLmc;
  }
  StoreLMCParamInHeader(image);
  if (HasThresholdImage(image)) {
    // The map of the sweep values at which a threshold was hit.
    f64 lo = GetXAxis(0, points), hi = lo;
    for (i32 i = 1; i < points; ++i) {
      lo = std::min(lo, GetXAxis(i, points));
      hi = std::max(hi, GetXAxis(i, points));
    }
    image->source = kThresholdSource;
    image->dataAtRaw0 = static_cast<f32>(lo);
    image->dataAtRaw65535 = static_cast<f32>(hi);
  }
  image->mode = acq::kLmc;
  return true;
}

i32 CLMC::SweepPoints() const {
  // The lower limit of 1 means that every sweep has a point, so the row ranges in ProcessNewLines
  // are not empty.
  return static_cast<i32>(std::clamp<u32>(param_.pointsPerSweep, 1, 2048));
}

CLMC::~CLMC() {
  if (image) FreeScanImage(&image);
}

// Turns false as soon as the worker ends, even with points missing, so that MainProcessing can go
// on to post-process a stopped measurement.
bool CLMC::IsPointsLeft() const {
  return LMCThread_StillActive() && nx != 0 && ny != 0 && PointsDone() < nx * ny;
}

// The answer depends on the current object as well as on the header: without a running map object
// it is false for any image.
bool CLMC::HasThresholdImage(const ImageHeaderType* header) {
  const CLMC* lmc = LMCObject();
  if (!lmc || !lmc->IsMapping() || !header) return false;
  return LMCAcquisitionOf(header).hold == 0 &&
         (header->lmcThreshold1On != 0 || header->lmcThreshold2On != 0);
}

// ---------------------------------------------------------------------------
// The worker

void CLMC::WaitUs(i64 us) {
  if (us > 0) Delay_us(us);
}

// Gives the sweep value of point i of n, in the units of the settings record. It is used both to
// drive the hardware and to label the data, so a change here moves both together.
f64 CLMC::GetXAxis(i32 i, i32 n) const {
  const wint_LMCantileverType& p = param_;
  switch (mode) {
    case kLMCForceCurve:
    case kLMCMapping: {
      const bool z = p.spsAcqMode == 1;
      f64 start = z ? p.zCentre - p.zHalfRange : p.biasStart;
      f64 end = z ? p.zCentre + p.zHalfRange : p.biasEnd;
      if (Reversing(p.rampCode)) std::swap(start, end);
      if (ThereAndBackRamp() && n >= 4) {
        // The turning value occurs twice, so that point i and point n - 1 - i share a value. From
        // 0 to 8 with n = 10 the step is 8 / 4 = 2 and the points are 0, 2, 4, 6, 8, 8, 6, 4, 2,
        // 0. DoSPSScan's jump after a threshold hit needs this symmetry.
        const f64 step = (end - start) / (n / 2 - 1);
        return i < n / 2 ? start + i * step : end - (i - n / 2) * step;
      }
      return n > 1 ? start + (end - start) / (n - 1) * i : start;
    }
    case kLMCFrequencySweep:
    case kLMCAmplitudeSweep: {
      const bool f = mode == kLMCFrequencySweep;
      const f64 start = f ? p.freqSweepStart : p.ampSweepStart;
      const f64 end = f ? p.freqSweepEnd : p.ampSweepEnd;
      return n > 1 ? start + (end - start) * std::clamp(i, 0, n - 1) / (n - 1) : start;
    }
    default:
      ReportError(kInternalError, "CLMC::GetXAxis   lmc_mode=%d", static_cast<int>(mode));
      return 0.0;
  }
}

// The kind is passed in rather than taken from mode, because DoLMCScan also uses this to set the
// frequency and the amplitude before a sweep of another kind.
void CLMC::SetXAxis(u32 kind, f64 value) {
  switch (kind) {
    case kLMCForceCurve:
    case kLMCMapping:
      if (param_.spsAcqMode == 1) {
        stm_setBiasControlBit3(1);
        const f64 per_volt =
            param_.softForceCurve && !softDialog_ ? 16.6667 * zRangeFactor_ : zNmPerVolt_;
        // The output runs against the sweep value and is centred on zBase_: at 65 per volt a value
        // of 130 gives -2 V plus zBase_. A scale that is not positive leaves the output at zBase_.
        stm_setLargeSTSBias((per_volt > 0.0 ? -value / per_volt : 0.0) + zBase_);
        stm_setBiasControlBit3(0);
      } else if (param_.spsAcqMode == 2) {
        // The value is scaled by 1000, then divided by the high-bias factor: 1.5 becomes 1500, and
        // with a factor of 20 the controller is given 75. DoLMCScan sets the factor before the
        // first sweep.
        stm_setbias(static_cast<i32>(value * 1000.0) / biasFactor_);
      } else {
        ReportError(kInternalError, "CLMC::SetXAxis sps_mode=%d",
                    static_cast<int>(param_.spsAcqMode));
      }
      break;
    // The record holds kHz; the controller's setter takes Hz.
    case kLMCFrequencySweep: stm_setCantileverFreq(value * 1000.0); break;
    case kLMCAmplitudeSweep: {
      // Without the soft dialogue the value is an amplitude to be divided by the sensitivity: 20
      // at a sensitivity of 10 sends 2. With the dialogue the value is sent as it is.
      if (!softDialog_) {
        // A sensitivity that is not positive gives no drive rather than a
        // division by zero sent to the amplifier.
        const f64 s = param_.vibrationSensitivity;
        value = s > 0.0 ? value / s : 0.0;
      }
      stm_setCantileverAmp(value);
      break;
    }
    default: ReportError(kInternalError, "CLMC::SetXAxis   lmc_mode=%d", static_cast<int>(kind));
  }
}

// Averages conversions over the period and returns when it is over. The caller must hold the ADC
// lock. About the first half of a long period is slept away to free the processor: 5000 us gives 2
// ms of sleep, conversions until 4850 us, and a wait for the rest.
i32 CLMC::ReadADCAverage(i32 channel, i64 period_us) {
  vorlan::platform::Clock& clock = vorlan::platform::GetClock();
  const u64 start = clock.Microseconds();
  if (period_us >= 2000)
    clock.SleepMs(static_cast<u32>(period_us / 2000));
  else if (period_us > 1500)
    clock.SleepMs(1);
  const i32 source = source_[std::clamp(channel, 0, 3)];
  i64 sum = 0;
  i32 count = 0;
  // The body runs before the test, so a period of zero or less still yields one conversion and the
  // division by count is defined.
  do {
    i32 value = 0;
    ReadADCSingle(static_cast<u16>(adc_[std::clamp(channel, 0, 3)]), 1, &value);
    sum += CurrentSource(source) ? ~value : value;
    ++count;
  } while (static_cast<i64>(clock.Microseconds() - start) < period_us - 150 && count < 16000);
  conversions_ += static_cast<u64>(count);
  WaitUs(period_us - static_cast<i64>(clock.Microseconds() - start));
  return static_cast<i32>(sum / count);
}

// For callers that do not hold the lock, such as the topography reading in MapRows. When the lock
// is refused the result is 0, and the period is not waited out.
i32 CLMC::GetADCAverage(i32 channel, i64 period_us) {
  if (LockADC() != 0) return 0;
  const i32 value = ReadADCAverage(channel, period_us);
  UnlockADC();
  return value;
}

// Finds the Z drive at which the deflection signal is zero before a force
// curve. Bounded, and stopped by the stop request; false when it gives up.
bool CLMC::ZeroDeflectionSearch(const std::stop_token& stop) {
  stm_setMainSampleHold(1);
  stm_setMisc1Bit7(1);
  WaitUs(100);
  f64 sum = 0.0;
  for (int k = 0; k < 10; ++k) {
    i32 value = 0;
    ReadADCSingle(static_cast<u16>(adc_[3]), 1, &value);
    if (CurrentSource(source_[3])) value = ~value;
    f64 v = ADC2Volts(static_cast<u32>(value), 1, 0) * 10000.0 / std::max(gain[3], 1);
    if (gain[3] == 16) v *= 2.0;
    if (gain[3] == 32) v *= 4.0;
    sum += v;
  }
  zBase_ = sum / 10.0 / 250.0;
  const f64 x0 = GetXAxis(0, SweepPoints());
  SetXAxis(mode, x0);
  stm_setOutSrcBit7(1);
  stm_setZscan_ofsV(19, std::numeric_limits<f32>::max());
  stm_setLSTSEnable(1);
  setSpecMode(15);
  stm_setMisc1Bit1(0);
  stm_setLMCAcqBits(1);
  const auto error = [] {
    f64 position[3] = {};
    stm_getCoarsePosition(position);
    return -position[0];
  };
  i32 k = 0;
  f64 e = error();
  // Moves one unit of the axis per step towards a smaller error: a positive error lowers k, which
  // raises the drive value x0 - k. The limit and the stop request are tested before each move, and
  // giving up needs no undoing here because DoSPSScan does its closing steps even without a curve.
  for (i32 step = 0; e >= 0.01 || e <= -0.01; ++step) {
    if (step >= kZeroDeflectionSteps || Stopped(stop)) return false;
    k += e > 0.0 ? -1 : 1;
    SetXAxis(mode, x0 - k);
    e = error();
  }
  stm_setMisc1Bit0(1);
  SetXAxis(mode, x0);
  stm_setMisc1Bit7(1);
  WaitUs(static_cast<i64>(lmcPeriod));
  return true;
}

// Returns 0 for no hit, 1 or 2 for the threshold that was crossed; the first wins when both are.
// Comparison 3 means the value fell below the threshold, 1 that it rose above it, and other codes
// never hit. A map's values[0] comes from channel 1, hence the shifted gain and offset index.
i32 CLMC::ThresholdHit(const i32* values) const {
  const LMCThresholdType& t = param_.threshold;
  const auto crosses = [](u32 comparison, f64 threshold, f64 value) {
    return (comparison == 3 && threshold > value) || (comparison == 1 && value > threshold);
  };
  const i32 g1 = IsMapping() ? gain[1] : gain[0], o1 = IsMapping() ? offset[1] : offset[0];
  if (t.enabled1 &&
      crosses(t.comparison1, t.threshold1, ADC2Volts(static_cast<u32>(values[0]), g1, o1)))
    return 1;
  if (!t.enabled2) return 0;
  i32 second = values[1];
  if (IsMapping()) {
    // The second threshold's signal is read once at the point.
    ReadADCSingle(static_cast<u16>(adc_[2]), 1, &second);
    if (CurrentSource(source_[2])) second = ~second;
  }
  const i32 c = IsMapping() ? 2 : 1;
  return crosses(t.comparison2, t.threshold2,
                 ADC2Volts(static_cast<u32>(second), gain[c], offset[c]))
             ? 2
             : 0;
}

// Measures one curve at a map pixel, or all the sweeps of the other modes, and puts back the
// controller state it read at the start. With store false a map's curve is driven and read but not
// kept; the other modes write their rows regardless. Returns false only when the zero search gave
// up.
bool CLMC::DoSPSScan(const std::stop_token& stop, i32 x, i32 y, u16 hold, bool store) {
  const i16 misc1 = stm_getMisc1Bit1();
  const i32 bias = stm_getbias();
  const i16 sample_hold = stm_getMainSampleHold();
  const i16 bit2 = stm_getBiasControlBit2();
  const f64 unit_khz = KOLTParam.GetFrequency(0);
  const f64 unit_volts = KOLTParam.GetAmpV(0, 0);
  if (store && (x < 0 || x >= nx || y < 0 || y >= ny)) {
    ReportError(kInternalError, "DoSPSScan xmi=%d, ymi=%d", static_cast<int>(x),
                static_cast<int>(y));
    x = y = 0;
  }
  const bool mapping = IsMapping();
  const bool curves = mapping || mode == kLMCForceCurve;
  const i32 np = mapping ? SweepPoints() : nx / channels_;
  const i32 rows = mapping ? 1 : ny;
  const bool soft = curves && param_.softForceCurve && !softDialog_;

  bool curve = true;
  if (!curves) {
    stm_setMisc1Bit7(1);
  } else if (soft) {
    stm_setMisc1Bit1(0);
    curve = ZeroDeflectionSearch(stop);
    // A search that gives up skips the curve: its error goes to the
    // user-interface side.
    if (!curve) errors.Post(4);
  } else if (param_.spsAcqMode == 1) {
    stm_setMisc1Bit1(0);
    zBase_ = 0.0;
    stm_setMainSampleHold(1);
    WaitUs(static_cast<i64>(topoPeriod));
    SetXAxis(mode, GetXAxis(0, np));
    stm_setOutSrcBit7(1);
    stm_setZscan_ofsV(19, std::numeric_limits<f32>::max());
    stm_setLSTSEnable(1);
    setSpecMode(15);
    stm_setMisc1Bit1(0);
    stm_setMisc1Bit7(1);
    WaitUs(1000);
  } else if (param_.spsAcqMode == 2) {
    stm_setMisc1Bit1(0);
    stm_setMainSampleHold(1);
    WaitUs(static_cast<i64>(topoPeriod));
    SetXAxis(mode, GetXAxis(0, np));
    WaitUs(static_cast<i64>(lmcPeriod));
  } else {
    stm_setMisc1Bit1(0);
    ReportError(kInternalError, "DoSPSScan LMCantileverParam.wint_LMCSPSAcqMode = %d",
                static_cast<int>(param_.spsAcqMode));
  }

  vorlan::platform::Clock& clock = vorlan::platform::GetClock();
  // The lock is held over all rows, so the loop calls ReadADCAverage and not GetADCAverage, which
  // would take it again. If it is refused, the sweep still runs and zeros are recorded.
  const bool locked = curve && LockADC() == 0;
  CITSHeaderType* set = image ? image->mappingSetData : nullptr;
  u8* hits = store && image ? image->lmcThresholdHitData : nullptr;
  const bool there_and_back = ThereAndBackRamp();
  // The value of channel c at point i of the row (sweeps at one place) or
  // of plane i at the pixel (a stored mapping curve).
  const auto cell = [&](i32 r, i32 c, i32 i) -> u16* {
    if (!mapping) return &image->pixelData[static_cast<std::size_t>(r) * nx + c * np + i];
    if (!store || !set || i >= planes_) return nullptr;
    u16* row = GetCITSImagePtr(set, i, y);
    return row ? row + x : nullptr;
  };
  for (i32 r = 0; curve && r < rows && !Stopped(stop); ++r) {
    i32 hit = 0;
    WaitUs(static_cast<i64>(lmcPeriod));
    const u64 sweep_start = clock.Microseconds();
    i64 t = 0;
    for (i32 i = 0; i < np && !Stopped(stop); ++i) {
      SetXAxis(mode, GetXAxis(i, np));
      if (i == 0 || (there_and_back && i == np / 2)) {
        // Extra settling time at the first point and at the turn. It is added to t as well, so
        // that it does not shorten the point's reading time.
        WaitUs(param_.rampDelay);
        t += param_.rampDelay;
      }
      t += static_cast<i64>(lmcPeriod);
      // t is the planned end of this point counted from the sweep's start, so a late point
      // shortens the next one instead of delaying the whole sweep. With one channel and a period
      // of 1000 us, a first point ending at 1200 us leaves 800 us for the second.
      const i64 reading =
          std::max<i64>(t - static_cast<i64>(clock.Microseconds() - sweep_start), 0);
      i32 values[4] = {};
      const i32 read = mapping ? 1 : channels_;
      for (i32 c = 0; c < read; ++c) {
        values[c] = locked ? ReadADCAverage(mapping ? 1 : c, reading) : 0;
        if (u16* v = cell(r, c, i)) *v = static_cast<u16>(values[c]);
      }
      // Thresholds are tested on the way out only, and only until the first hit. The last outward
      // point is left out because no further way remains to be skipped.
      if (hit || param_.rampCode != 32 || i >= np / 2 - 1) continue;
      hit = ThresholdHit(values);
      if (!hit) continue;
      // The tip goes no further: the rest of the way out and the same way
      // back keep the values of the point of the hit, and the sweep goes on
      // from the mirrored point of the return.
      for (i32 j = i + 1; j <= np - i - 2; ++j) {
        for (i32 c = 0; c < read; ++c) {
          if (u16* v = cell(r, c, j)) *v = static_cast<u16>(values[c]);
        }
      }
      if (mapping && hits) {
        // One record per pixel, in row order: for nx = 64 the pixel x = 3, y = 2 has record 131.
        // The fields are packed as state at byte 0, source at 2 and sweep value at 6, so they are
        // copied with memcpy rather than written through possibly unaligned pointers.
        u8* record = hits + (static_cast<std::size_t>(y) * nx + x) * kLMCHitRecordBytes;
        const u16 state = static_cast<u16>(hit);
        const u32 code = hit == 1 ? param_.source1 : param_.source2;
        const f32 value = static_cast<f32>(GetXAxis(i, np));
        std::memcpy(record, &state, sizeof state);
        std::memcpy(record + 2, &code, sizeof code);
        std::memcpy(record + 6, &value, sizeof value);
      }
      // The loop's ++i then lands on the mirrored point. With np = 10 and a hit at i = 2, points 3
      // to 6 were filled, i becomes 6 and the sweep goes on at 7, which has the same axis value as
      // 2. The delay at the turn is skipped with them.
      i = np - i - 2;
    }
    // Counted only after the whole row is written, so that the display side does not take up a row
    // still being filled. A sweep cut short by the stop request is not counted.
    if (!mapping && !Stopped(stop))
      pointsDone_.fetch_add(channels_ * np, std::memory_order_acq_rel);
    WaitUs(param_.rampDelay);
  }
  if (locked) UnlockADC();

  // From here on everything also runs when the curve was skipped or stopped, so the controller
  // does not keep the sweep's settings.
  if (soft) {
    stm_setLMCAcqBits(0);
    stm_setMisc1Bit0(0);
  }
  stm_setMisc1Bit7(0);
  if (curves && param_.spsAcqMode == 1) {
    stm_setOutSrcBit7(0);
    // With hold set, this is put back after every curve; otherwise MapRows does it once after the
    // last row.
    if (hold) stm_setLSTSEnable(bit2);
  }
  stm_setbias(bias);
  stm_setMisc1Bit1(misc1);
  // Only a drive the sweep changed is written back: a map's curves leave it
  // alone, and the controller's port stays free for the scan tick.
  if (!softDialog_ && KOLTParam.GetFrequency(0) != unit_khz)
    stm_setCantileverFreq(unit_khz * 1000.0);
  if (!softDialog_ && KOLTParam.GetAmpV(0, 0) != unit_volts) stm_setCantileverAmp(unit_volts);
  WaitUs(static_cast<i64>(topoPeriod));
  stm_setMainSampleHold(static_cast<u32>(sample_hold));
  return curve;
}

// The worker's body. The bias factor has to be read before any SetXAxis, and both drives are set
// even if only one is swept: the swept one to its start value, the other to its fixed value.
void CLMC::DoLMCScan(std::stop_token stop) {
  vorlan::platform::Clock& clock = vorlan::platform::GetClock();
  const u64 begin = clock.Milliseconds();
  if (IsMapping()) SlowSetSpot(0, 0, static_cast<i64>(topoPeriod), 1, 0);
  stm_setScanEnable(1);
  biasFactor_ = stm_getHighBias() ? 20 : 1;
  conversions_ = 0;
  SetXAxis(kLMCFrequencySweep,
           mode == kLMCFrequencySweep ? param_.freqSweepStart : param_.driveFrequency);
  SetXAxis(kLMCAmplitudeSweep,
           mode == kLMCAmplitudeSweep ? param_.ampSweepStart : param_.driveAmplitude);
  clock.SleepMs(10);
  if (IsMapping())
    MapRows(stop);
  else
    DoSPSScan(stop, -1, -1, 1, false);
  durationMs = static_cast<u32>(clock.Milliseconds() - begin);
  conversionsPerPixel = nx * ny > 0 ? static_cast<f64>(conversions_) / (nx * ny) : 0.0;
  if (IsMapping()) SlowSetSpot(0, 0, static_cast<i64>(topoPeriod), 1, 0);
}

// Scans the map line by line. Lines below vmask and pixels in the lead-in only bring the scanner
// into steady motion or are measured without being stored; direction0_ selects which of the two
// passes of a line measures, while the other just moves and waits.
void CLMC::MapRows(const std::stop_token& stop) {
  vorlan::platform::Clock& clock = vorlan::platform::GetClock();
  const u16 hold = LMCAcquisitionOf(image).hold;
  const i16 main_hold = stm_getMainSampleHold();
  const i16 bit2 = stm_getBiasControlBit2();
  stm_setMainSampleHold(hold ? 0 : 1);
  const i32 rows = ny + vmask;
  // Spreads n positions over the spot range 0 to 1023: position 32 of 64 gives 32 * 1023 / 63 =
  // 519. A single position gives 0 instead of a division by zero.
  const auto spot = [](i32 v, i32 n) { return static_cast<u16>(n > 1 ? v * 1023 / (n - 1) : 0); };
  const auto wait_from = [&clock](u64 since, i64 us) {
    const i64 rest = us - static_cast<i64>(clock.Microseconds() - since);
    if (rest > 0) Delay_us(rest);
  };
  // One pixel of a line at x: the topography average over its time and the
  // force curve; stored when the pixel lies in the image.
  const auto pixel = [&](i32 x, i32 y, i32 image_x, bool measure, u64& clock_start, i32& last) {
    // The scan pauses here while the finish flag is set. Restarting the clock and setting last to
    // x keeps the pause out of the timing; the next reading then has no time left and takes a
    // single conversion.
    while (GetFinishFlag() && !Stopped(stop)) {
      clock.SleepMs(100);
      clock_start = clock.Microseconds();
      last = x;
    }
    if (Stopped(stop)) return;
    // The time due for the distance moved since the last pixel, less what has already passed. The
    // clock restarts after each curve, so the curve's duration is not charged to the next pixel.
    const i64 time = static_cast<i64>(topoPeriod) * std::abs(x - last) -
                     static_cast<i64>(clock.Microseconds() - clock_start);
    if (!measure) {
      WaitUs(time);
    } else {
      const i32 topo = GetADCAverage(0, time);
      const bool store = image_x >= 0 && image_x < nx;
      if (store) {
        image->pixelData[static_cast<std::size_t>(y - vmask) * nx + image_x] =
            static_cast<u16>(topo);
      }
      const bool done = DoSPSScan(stop, store ? image_x : -1, store ? y - vmask : -1, hold, store);
      // A pixel whose zero search ran out of steps still counts, otherwise the line would never
      // become complete and be shown. One whose search was ended by the stop request does not.
      if (store && (done || !Stopped(stop))) pointsDone_.fetch_add(1, std::memory_order_acq_rel);
    }
    clock_start = clock.Microseconds();
    last = x;
  };

  for (i32 y = 0; y < rows && !Stopped(stop); ++y) {
    stm_setspotx(0);
    WaitUs(static_cast<i64>(topoPeriod));
    stm_setspoty(spot(y, rows));
    WaitUs(16 * static_cast<i64>(topoPeriod));
    u64 clock_start = clock.Microseconds();
    i32 last = 0;
    const bool forward = y >= vmask && direction0_ == 1;
    // With hmask = 4, x = 0 to 3 give negative image columns and are not stored, and x = 4 fills
    // column 0.
    for (i32 x = 0; x < nx + hmask && !Stopped(stop); ++x) {
      stm_setspotx(spot(x, nx + hmask));
      pixel(x, y, forward ? x - hmask : -1, forward, clock_start, last);
    }
    wait_from(clock_start, 16 * static_cast<i64>(topoPeriod) - 1000);
    clock_start = clock.Microseconds();
    last = nx + vmask - 1;
    const bool backward = y >= vmask && direction0_ == 2;
    for (i32 x = nx + vmask - 1; x >= 0 && !Stopped(stop); --x) {
      stm_setspotx(spot(x, nx + vmask));
      pixel(x, y, backward ? x : -1, backward, clock_start, last);
    }
  }
  if (!hold) stm_setLSTSEnable(bit2);
  stm_setMainSampleHold(static_cast<u32>(main_hold));
}

// ---------------------------------------------------------------------------
// The user-interface side

void CLMC::Abort() {
  // Clears the pause first, so that a worker waiting in MapRows can move on and end.
  SetFinishFlag(0);
  AbortWorker(g_thread, errors, &g_tip_status);
}

// One step of the user-interface side. Post-processing waits for the worker to have ended, so it
// does not meet an image that is still being written.
void CLMC::MainProcessing() {
  posts.Drain();
  ReportOldestWorkerError("CLMC", errors);
  if (IsPointsLeft())
    ProcessNewLines();
  else if (!postProcessed && !LMCThread_StillActive())
    PostLMCScanProcessing();
}

void CLMC::ProcessNewLines() {
  while (image && nx > 0 && PointsDone() >= (linesShown + 1) * nx) {
    CurPointRecv += nx;
    if (IsMapping()) {
      DisplayNewScanLine(image);
    } else {
      // Each channel's part of the new sweep widens its raw range.
      const i16* row = reinterpret_cast<const i16*>(image->pixelData) +
                       static_cast<std::size_t>(linesShown) * nx;
      const i32 np = nx / channels_;
      for (i32 c = 0; c < channels_ && c < kScanChannelCount; ++c) {
        const auto [lo, hi] = std::minmax_element(row + c * np, row + (c + 1) * np);
        ScanRawMin2[c] = std::min(ScanRawMin2[c], *lo);
        ScanRawMax2[c] = std::max(ScanRawMax2[c], *hi);
      }
    }
    ++linesShown;
    ShowScanInfo(0, nullptr, nullptr, nullptr);
  }
}

// ---------------------------------------------------------------------------
// Start, tick and links

CLMC* LMCObject() { return g_lmc.get(); }

bool LMCThread_StillActive() { return g_thread.Exists() && g_thread.Active(); }

// Returns 0 when the worker has started and 1 otherwise. The order matters: the drive is read into
// the record before SetUp copies it, and g_lmc is set before SetUp runs.
i32 StartLMCThread() {
  if (g_lmc || g_thread.Exists()) {
    ReportError(kInternalError, "StartPSPThread LMC=%p LMCThreadHandle=%p",
                static_cast<void*>(g_lmc.get()), static_cast<const void*>(&g_thread));
    return 1;
  }
  const wint_LMCantileverType& p = LMCantileverParam;
  if (Debug())
    TracePrintf(
        "StartLMCThread Clck=%d, TopoClck=%d, No2Avrg=%d, NoPoints=%d, ImageSize=%d, "
        "LMCMode=%d, LMCSPSAcqMode=%d, Thresh1/2=%d/%d, HMask=%d, VMask=%d, Ramp=%d, Src1=%d, "
        "Src2=%d\n",
        static_cast<int>(p.lmcClock.GetCurrentClock_us()),
        static_cast<int>(p.topoClock.GetCurrentClock_us()), static_cast<int>(p.sweepsToAverage),
        static_cast<int>(p.pointsPerSweep), static_cast<int>(p.imageSize),
        static_cast<int>(p.LMCMode), static_cast<int>(p.spsAcqMode), p.threshold.enabled1,
        p.threshold.enabled2, p.hmask, p.vmask, static_cast<int>(p.rampCode),
        static_cast<int>(p.source1), static_cast<int>(p.source2));
  // The unit's drive as the measurement starts; with the soft force-curve
  // dialogue the record follows the unit.
  if (Enable_LMCSoftFC_Dlg) {
    const f64 amplitude = KOLTParam.GetAmpV(-1, 0);
    const f64 frequency = KOLTParam.GetFrequency(-1);
    LMCantileverParam.driveAmplitude = LMCantileverParam.ampSweepStart =
        LMCantileverParam.ampSweepEnd = amplitude;
    LMCantileverParam.driveFrequency = LMCantileverParam.freqSweepStart =
        LMCantileverParam.freqSweepEnd = frequency;
  }
  PrepareScanPreScan();
  // The object is the one object while it is set up: the acquisition item
  // asks the LMC mode of the object.
  auto lmc = std::make_shared<CLMC>();
  g_lmc = lmc;
  if (!lmc->SetUp()) {
    g_lmc.reset();
    return 1;
  }
  // Kept before the worker can change the drive, so that LMCProcessing can put it back afterwards.
  lmc->savedAmplitude = KOLTParam.GetAmpV(-1, 0);
  lmc->savedFrequency = KOLTParam.GetFrequency(-1);
  if (!StartObjectWorker(g_thread, g_lmc, &CLMC::DoLMCScan, WorkerPriority::kTimeCritical,
                         "Failed to start LMC Scan Thread"))
    return 1;
  g_tip_status = false;
  return 0;
}

// The object stays until MainProcessing has post-processed it; the test of postProcessed comes
// first, so ReleaseEndedWorker is not called earlier.
i32 LMCProcessing() {
  CLMC* lmc = LMCObject();
  if (!lmc) {
    ReportError(kInternalError, "LMCProcessing LMC=%p", static_cast<void*>(lmc));
    return 0;
  }
  if (!LMCThread_StillActive() && g_tip_status) ShowTipReturning(false, &g_tip_status);
  lmc->MainProcessing();
  if (g_thread.Exists()) {
    // A worker that ended after this step looked at it is post-processed on
    // the next tick, before the object goes.
    if (lmc->postProcessed && ReleaseEndedWorker("CLMC", g_thread, lmc->posts, 10, lmc->durationMs,
                                                 lmc->conversionsPerPixel)) {
      // The unit's drive back as it was, unless the dialogue owns it.
      if (!Enable_LMCSoftFC_Dlg) {
        // The saved frequency is in kHz and the setter takes Hz. This must come before the reset
        // below, after which lmc may no longer be used.
        stm_setCantileverFreq(lmc->savedFrequency * 1000.0);
        stm_setCantileverAmp(lmc->savedAmplitude);
      }
      g_lmc.reset();
    } else if (!g_tip_status && LMCThread_StillActive() && lmc->PointsDone() >= lmc->nx * lmc->ny) {
      // All points are in but the worker is still busy, for a map with moving the spot back to its
      // origin.
      ShowTipReturning(true, &g_tip_status);
    }
  }
  return 0;
}

// Changes only the two LMC entries of the present links, so the others are kept. Each query looks
// the object up when it is called, so it answers 0 or false once the object has been released.
void InstallLMCLinks() {
  ScanObjectLinks links = GetScanObjectLinks();
  links.lmc_points_left = [] {
    const CLMC* lmc = LMCObject();
    return lmc && lmc->IsPointsLeft() ? lmc->nx * lmc->ny - lmc->PointsDone() : 0;
  };
  links.lmc_lines = [] {
    const CLMC* lmc = LMCObject();
    return lmc ? lmc->linesShown : 0;
  };
  SetScanObjectLinks(links);
  SetLMCModeQuery([] {
    const CLMC* lmc = LMCObject();
    return lmc ? static_cast<i32>(lmc->mode) : 0;
  });
  SetLMCPointsLeftQuery([] {
    const CLMC* lmc = LMCObject();
    return lmc && lmc->IsPointsLeft();
  });
}
