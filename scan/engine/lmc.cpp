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
#include "base/missing_features.h"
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
WorkerThread g_thread;
bool g_tip_status = false;

bool Debug() { return DebugFlag.load() != 0; }

// Ramps that run from the end value to the start value, and those that run
// there and back.
bool Reversing(u32 ramp) { return (ramp & (2 | 16 | 32 | 128 | 512)) != 0; }
bool ThereAndBack(u32 ramp) { return (ramp & (32 | 64 | 512 | 1024)) != 0; }

bool CurrentSource(i32 source) {
  return source == src::kLinearCurrent || source == src::kLogCurrent;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction (user-interface thread)

CLMC::CLMC() = default;

bool CLMC::SetUp() {
  CaptureSPMCondition();
  condition = qvSTM;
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
  const i32 points = static_cast<i32>(std::max<u32>(param_.pointsPerSweep, 1));
  if (mode != kLMCMapping) return false;
  acq_mode = acq::kSpsMapping;
  nx = ny = std::max<i32>(param_.imageSize, 1);
  planes_ = std::min({points, (512 / nx) * 512 / nx, 1024});
  hmask = param_.hmask;
  vmask = param_.vmask;
  ScanChannels[0].source = src::kTopography;
  ScanChannels[1].source = static_cast<i32>(param_.source1);
  if (param_.threshold.enabled2) ScanChannels[2] = {static_cast<i32>(param_.source2), 1};
  ScanChannels[3].source = static_cast<i32>(param_.source1);
  scan_pa = 1;
  scan_nx = static_cast<i16>(nx);
  scan_ny = static_cast<i16>(ny);
  scan_pl = static_cast<i16>(nx * (points + 1));
  ScanPlanes = static_cast<i16>(planes_);
  ScanCondition = condition;
  ScanCondition.acqMode = static_cast<u32>(acq_mode);

  for (int c = 0; c < 4; ++c) {
    source_[c] = ScanChannels[c].source;
    u32 g = 1;
    ADCChannels.GetGainOffset(&g, &offset[c], source_[c] ? source_[c] : src::kTopography);
    gain[c] = static_cast<i32>(g);
    adc_[c] = CADCChannel::Source2Channel(source_[c] ? source_[c] : src::kTopography);
  }
  direction0_ = ScanChannels[0].direction;
  ResetRawValueTrackers();
  InitialiseDisplay(acq_mode);
  CurBufRecv = CurPointRecv = CurLineProc = 0;

  if (InitialiseRawDataBuffer(&image, acq::kLmc) != 0 || !image) {
    DeallocateBuffers2821(acq_mode);
    image = nullptr;
    return false;
  }
  CITSHeaderType* set = image->mappingSetData;
  if (set) {
    for (i32 i = 0; i < set->ImageCount; ++i)
      CITSRecord(set, i)->Voltage = static_cast<f32>(GetXAxis(i, points));
  }
  image->mappingMode = acq::kLmc;
  StoreLMCParamInHeader(image);
  image->mode = acq::kLmc;
  return true;
}

CLMC::~CLMC() {
  if (image) FreeScanImage(&image);
}

bool CLMC::IsPointsLeft() const {
  return LMCThread_StillActive() && nx != 0 && ny != 0 && PointsDone() < nx * ny;
}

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

f64 CLMC::GetXAxis(i32 i, i32 n) const {
  const wint_LMCantileverType& p = param_;
  switch (mode) {
    case kLMCForceCurve:
    case kLMCMapping: {
      const bool z = p.spsAcqMode == 1;
      f64 start = z ? p.zCentre - p.zHalfRange : p.biasStart;
      f64 end = z ? p.zCentre + p.zHalfRange : p.biasEnd;
      if (Reversing(p.rampCode)) std::swap(start, end);
      if (ThereAndBack(p.rampCode) && n >= 4) {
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

void CLMC::SetXAxis(f64 value) {
  switch (mode) {
    case kLMCForceCurve:
    case kLMCMapping:
      if (param_.spsAcqMode == 1) {
        stm_setBiasControlBit3(1);
        const f64 per_volt =
            param_.softForceCurve && !softDialog_ ? 16.6667 * zRangeFactor_ : zNmPerVolt_;
        stm_setLargeSTSBias((per_volt > 0.0 ? -value / per_volt : 0.0) + zBase_);
        stm_setBiasControlBit3(0);
      } else if (param_.spsAcqMode == 2) {
        stm_setbias(static_cast<i32>(value * 1000.0) / biasFactor_);
      } else {
        ReportError(kInternalError, "CLMC::SetXAxis sps_mode=%d",
                    static_cast<int>(param_.spsAcqMode));
      }
      break;
    case kLMCFrequencySweep: stm_setCantileverFreq(value); break;
    case kLMCAmplitudeSweep: {
      if (!softDialog_) {
        // A sensitivity that is not positive gives no drive rather than a
        // division by zero sent to the amplifier.
        const f64 s = param_.vibrationSensitivity;
        value = s > 0.0 ? value / s : 0.0;
      }
      stm_setCantileverAmp(value);
      break;
    }
    default: ReportError(kInternalError, "CLMC::SetXAxis   lmc_mode=%d", static_cast<int>(mode));
  }
}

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
  const f64 x0 = GetXAxis(0, static_cast<i32>(param_.pointsPerSweep));
  SetXAxis(x0);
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
  for (i32 step = 0; e >= 0.01 || e <= -0.01; ++step) {
    if (step >= kZeroDeflectionSteps || Stopped(stop)) return false;
    k += e > 0.0 ? -1 : 1;
    SetXAxis(x0 - k);
    e = error();
  }
  stm_setMisc1Bit0(1);
  SetXAxis(x0);
  stm_setMisc1Bit7(1);
  WaitUs(static_cast<i64>(lmcPeriod));
  return true;
}

bool CLMC::DoSPSScan(const std::stop_token& stop, i32 x, i32 y, u16 hold, bool store) {
  const i16 misc1 = stm_getMisc1Bit1();
  const i32 bias = stm_getbias();
  const i16 sample_hold = stm_getMainSampleHold();
  const i16 bit2 = stm_getBiasControlBit2();
  if (store && (x < 0 || x >= nx || y < 0 || y >= ny)) {
    ReportError(kInternalError, "DoSPSScan xmi=%d, ymi=%d", static_cast<int>(x),
                static_cast<int>(y));
    x = y = 0;
  }
  const i32 np = static_cast<i32>(std::max<u32>(param_.pointsPerSweep, 1));
  const bool soft = param_.softForceCurve && !softDialog_;

  stm_setMisc1Bit1(0);
  bool curve = true;
  if (soft) {
    curve = ZeroDeflectionSearch(stop);
    // A search that gives up skips the curve: its error goes to the
    // user-interface side.
    if (!curve) errors.Post(4);
  } else if (param_.spsAcqMode == 1) {
    zBase_ = 0.0;
    stm_setMainSampleHold(1);
    WaitUs(static_cast<i64>(topoPeriod));
    SetXAxis(GetXAxis(0, np));
    stm_setOutSrcBit7(1);
    stm_setZscan_ofsV(19, std::numeric_limits<f32>::max());
    stm_setLSTSEnable(1);
    setSpecMode(15);
    stm_setMisc1Bit1(0);
    stm_setMisc1Bit7(1);
    WaitUs(1000);
  } else if (param_.spsAcqMode == 2) {
    stm_setMainSampleHold(1);
    WaitUs(static_cast<i64>(topoPeriod));
    SetXAxis(GetXAxis(0, np));
    WaitUs(static_cast<i64>(lmcPeriod));
  } else {
    ReportError(kInternalError, "DoSPSScan LMCantileverParam.wint_LMCSPSAcqMode = %d",
                static_cast<int>(param_.spsAcqMode));
  }

  vorlan::platform::Clock& clock = vorlan::platform::GetClock();
  const bool locked = curve && LockADC() == 0;
  CITSHeaderType* set = image ? image->mappingSetData : nullptr;
  if (curve) WaitUs(static_cast<i64>(lmcPeriod));
  const u64 sweep_start = clock.Microseconds();
  i64 t = 0;
  for (i32 i = 0; curve && i < np && !Stopped(stop); ++i) {
    SetXAxis(GetXAxis(i, np));
    if (i == 0 || (ThereAndBack(param_.rampCode) && i == np / 2)) {
      WaitUs(param_.rampDelay);
      t += param_.rampDelay;
    }
    t += static_cast<i64>(lmcPeriod);
    const i64 reading = std::max<i64>(t - static_cast<i64>(clock.Microseconds() - sweep_start), 0);
    const i32 value = locked ? ReadADCAverage(1, reading) : 0;
    if (store && set && i < planes_) {
      if (u16* row = GetCITSImagePtr(set, i, y)) row[x] = static_cast<u16>(value);
    }
  }
  if (curve) WaitUs(param_.rampDelay);
  if (locked) UnlockADC();

  if (soft) {
    stm_setLMCAcqBits(0);
    stm_setMisc1Bit0(0);
  }
  stm_setMisc1Bit7(0);
  if (param_.spsAcqMode == 1) {
    stm_setOutSrcBit7(0);
    if (hold) stm_setLSTSEnable(bit2);
  }
  stm_setbias(bias);
  stm_setMisc1Bit1(misc1);
  WaitUs(static_cast<i64>(topoPeriod));
  stm_setMainSampleHold(static_cast<u32>(sample_hold));
  return curve;
}

void CLMC::DoLMCScan(std::stop_token stop) {
  vorlan::platform::Clock& clock = vorlan::platform::GetClock();
  const u64 begin = clock.Milliseconds();
  SlowSetSpot(0, 0, static_cast<i64>(topoPeriod), 1, 0);
  stm_setScanEnable(1);
  biasFactor_ = stm_getHighBias() ? 20 : 1;
  conversions_ = 0;
  clock.SleepMs(10);

  const u16 hold = LMCAcquisitionOf(image).hold;
  const i16 main_hold = stm_getMainSampleHold();
  const i16 bit2 = stm_getBiasControlBit2();
  stm_setMainSampleHold(hold ? 0 : 1);
  const i32 rows = ny + vmask;
  const auto spot = [](i32 v, i32 n) { return static_cast<u16>(n > 1 ? v * 1023 / (n - 1) : 0); };
  const auto wait_from = [&clock](u64 since, i64 us) {
    const i64 rest = us - static_cast<i64>(clock.Microseconds() - since);
    if (rest > 0) Delay_us(rest);
  };
  // One pixel of a line at x: the topography average over its time and the
  // force curve; stored when the pixel lies in the image.
  const auto pixel = [&](i32 x, i32 y, i32 image_x, bool measure, u64& clock_start, i32& last) {
    while (GetFinishFlag() && !Stopped(stop)) {
      clock.SleepMs(100);
      clock_start = clock.Microseconds();
      last = x;
    }
    if (Stopped(stop)) return;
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

  durationMs = static_cast<u32>(clock.Milliseconds() - begin);
  conversionsPerPixel = nx * ny > 0 ? static_cast<f64>(conversions_) / (nx * ny) : 0.0;
  SlowSetSpot(0, 0, static_cast<i64>(topoPeriod), 1, 0);
}

// ---------------------------------------------------------------------------
// The user-interface side

void CLMC::Abort() {
  SetFinishFlag(0);
  AbortWorker(g_thread, errors, &g_tip_status);
}

void CLMC::MainProcessing() {
  posts.Drain();
  ReportOldestWorkerError("CLMC", errors);
  if (IsPointsLeft())
    ProcessNewLines();
  else if (!postProcessed && !LMCThread_StillActive())
    PostLMCScanProcessing();
}

void CLMC::ProcessNewLines() {
  while (nx > 0 && PointsDone() >= (linesShown + 1) * nx) {
    CurPointRecv += nx;
    DisplayNewScanLine(image);
    ++linesShown;
    ShowScanInfo(0, nullptr, nullptr, nullptr);
  }
}

void CLMC::PostLMCScanProcessing() {
  postProcessed = 1;
  if (!image) {
    ReportError(kInternalError, "%s", "CLMC::PostLMCScanProcessing LMCImagePtr is NULL");
    return;
  }
  ProcessNewLines();
  const i32 done = PointsDone();
  i32 rows = ny;
  if (done < nx * ny) {
    if (done > nx * ny / 3 && AskYesNo("Keep partial image?", true, false)) {
      rows = done / nx;
      image->partialRows = static_cast<u16>(rows + 1);
    } else {
      FreeScanImage(&image);
      return;
    }
  }
  ShowScanInfo(0, nullptr, nullptr, nullptr);
  StoreLMCParamInHeader(image);
  GetDataWindowTitle(image, image->title, sizeof image->title, 1);
  if (!qvSTM.AutoTitle && EnterTitle(image, "LMC Mapping Scan", nullptr) == 0) {
    FreeScanImage(&image);
    return;
  }
  image->scanSizeX = static_cast<f32>(condition.scanSize * nx / (nx + hmask));
  image->scanSizeY = static_cast<f32>(condition.scanSize * ny / (ny + vmask));

  // Topography: scaled, its range from the channel's ADC; force planes: each
  // with its sweep value and range.
  const i32 amp = getHAgain();
  i32 mn = 0, mx = 0;
  f64 coefficients[3] = {};
  if (ScaleScanImage(image, acq::kSpsMapping, 0, rows, src::kTopography, 0, &mn, &mx,
                     coefficients)) {
    image->adcRawAtData0 = static_cast<u16>(mn);
    image->adcRawAtData65535 = static_cast<u16>(mx);
    image->dataAtRaw0 = ADC2real(static_cast<u32>(mn), src::kTopography, gain[0], offset[0], amp);
    image->dataAtRaw65535 =
        ADC2real(static_cast<u32>(mx), src::kTopography, gain[0], offset[0], amp) -
        image->dataAtRaw0;
    image->dataAtRaw0 = 0.0f;
  }
  if (CITSHeaderType* set = image->mappingSetData) {
    const i32 points = static_cast<i32>(std::max<u32>(param_.pointsPerSweep, 1));
    for (i32 i = 0; i < set->ImageCount; ++i) {
      CITSImageRecordType* record = CITSRecord(set, i);
      record->Voltage = static_cast<f32>(GetXAxis(i, points));
      if (!ScaleScanImage(image, acq::kSpsMapping, 0, rows, source_[1], static_cast<i16>(i + 1),
                          &mn, &mx, coefficients))
        continue;
      record->AdcLow = static_cast<i16>(mn);
      record->AdcHigh = static_cast<i16>(mx);
      record->DataMin = ADC2real(static_cast<u32>(mn), source_[1], gain[1], offset[1], amp);
      record->DataMax = ADC2real(static_cast<u32>(mx), source_[1], gain[1], offset[1], amp);
    }
  }

  SetCurrentData(GetLastDataItem());
  ImageHeaderType* item = CopyDataItem(image, GetLastDataItem());
  if (!item) {
    FreeScanImage(&image);
    return;
  }
  FreeHeader(image);
  image = nullptr;
  SetCurrentData(item);
  ap_AnnounceDataItem(item, 0);
  ap_ShowDisplayWindow(0, 1);
  DisplayCurrentData();
  DumpImageToTempDirectory(item, acq::kLmc, -1);
}

// ---------------------------------------------------------------------------
// Start, tick and links

CLMC* LMCObject() { return g_lmc.get(); }

bool LMCThread_StillActive() { return g_thread.Exists() && g_thread.Active(); }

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
  if (p.LMCMode != kLMCMapping) {
    RefuseMissingFeature(MissingFeature::kLMCSweeps);
    return 1;
  }
  if (p.threshold.enabled1 || p.threshold.enabled2) {
    RefuseMissingFeature(MissingFeature::kLMCThresholds);
    return 1;
  }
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
  lmc->savedAmplitude = KOLTParam.GetAmpV(-1, 0);
  lmc->savedFrequency = KOLTParam.GetFrequency(-1);
  if (!StartObjectWorker(g_thread, g_lmc, &CLMC::DoLMCScan, WorkerPriority::kTimeCritical,
                         "Failed to start LMC Scan Thread"))
    return 1;
  g_tip_status = false;
  return 0;
}

i32 LMCProcessing() {
  CLMC* lmc = LMCObject();
  if (!lmc) {
    ReportError(kInternalError, "LMCProcessing LMC=%p", static_cast<void*>(lmc));
    return 0;
  }
  if (!LMCThread_StillActive() && g_tip_status) ShowTipReturning(false, &g_tip_status);
  lmc->MainProcessing();
  if (g_thread.Exists()) {
    if (ReleaseEndedWorker("CLMC", g_thread, lmc->posts, 10, lmc->durationMs,
                           lmc->conversionsPerPixel)) {
      // The unit's drive back as it was, unless the dialogue owns it.
      if (!Enable_LMCSoftFC_Dlg) {
        stm_setCantileverFreq(lmc->savedFrequency);
        stm_setCantileverAmp(lmc->savedAmplitude);
      }
      g_lmc.reset();
    } else if (!g_tip_status && lmc->PointsDone() >= lmc->nx * lmc->ny) {
      ShowTipReturning(true, &g_tip_status);
    }
  }
  return 0;
}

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
