/*
 * Takes a topography image with a worker thread and lets the user-interface thread measure a
 * spectrum wherever the worker stops at a listed point. StartPSPSThread builds the object, sets it
 * up and launches DoTopoScan, and from then on PSPSProcessing advances the other side once per
 * tick. The two sides meet through atomics: the worker publishes a pixel count and raises the
 * point flag, and the tick draws the complete rows, starts the spectrum and lowers the flag once
 * it has ended. The object is released only after its worker has ended and the image was
 * post-processed, and a repetition starts after that.
 */
#include "scan/engine/psps.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <tuple>

#include "base/data_items.h"
#include "base/errors.h"
#include "base/image_header.h"
#include "base/image_levelling.h"
#include "base/item_services.h"
#include "base/memory.h"
#include "base/messages.h"
#include "base/timers.h"
#include "display/image_layout.h"
#include "platform/clock.h"
#include "scan/engine/acquisition_buffers.h"
#include "scan/engine/acquisition_header.h"
#include "scan/engine/live_display.h"
#include "scan/engine/psps_points.h"
#include "scan/engine/scan_info.h"
#include "scan/engine/scan_process.h"
#include "scan/engine/scan_save.h"
#include "scan/engine/scan_state.h"
#include "scan/engine/scan_variables.h"
#include "scan/engine/start_scan.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/daq_board.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/raw_conversion.h"
#include "scan/hardware/sampling_clock.h"
#include "scan/hardware/scan_control.h"
#include "scan/hardware/scan_geometry.h"
#include "scan/hardware/spm_calibration.h"

namespace {

// The object and its worker; both only touched by the user-interface
// thread. The worker's body holds the object too, so an object whose
// worker did not stop outlives its release here.
std::shared_ptr<CPSPS> g_psps;
// Both the start and the release test this handle as well as the object.
WorkerThread g_thread;
// Kept outside the object because it is read after the object has been released. An abort, or a
// spectrum found in the finished scan, clears it.
bool g_repeat = false;
bool g_tip_status = false;

constexpr u32 kPointWaitMs = 10000;

// The topography scan's acquisition mode of an image-size code.
u32 TopographyMode(u32 image_size) {
  // Mode 0 means that no mode fits. SetUp relies on it to refuse an unknown code, for which
  // PSPSGetNp would still return 128 pixels.
  switch (image_size) {
    case 1: return 32;
    case 2: return 5;
    case 4: return 4;
    case 8: return 3;
    default: return 0;
  }
}

// An index outside the slots falls back to slot 0, so the pointer returned is valid at all times.
ImageHeaderType** CurrentSlot() {
  const i16 index = ScanSlotIndex >= 0 && ScanSlotIndex < kScanSlotCount ? ScanSlotIndex : 0;
  return &ScanSlots[index];
}

// Tuples compare field by field from the year down to the hundredths, so two items with the same
// stamp do not count as newer than each other.
auto When(const ImageHeaderType* im) {
  return std::make_tuple(im->createdDate.year, im->createdDate.month, im->createdDate.day,
                         im->createdTime.hour, im->createdTime.minute, im->createdTime.second,
                         im->createdTime.hundredths);
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction (user-interface thread)

bool CPSPS::SetUp() {
  const CSPSDisplay& list = sts_param.psps;
  // One sampling clock period is the time the tip spends on a pixel.
  pixelPeriod = static_cast<u32>(ScanClockTable.GetClock_us(stm_getClockIndex()));
  nx = ny = PSPSGetNp(list.PSPSImageSize);
  acqMode = TopographyMode(list.PSPSImageSize);
  source_ = ScanChannels[0].source;
  direction0_ = ScanChannels[0].direction;
  u32 g = 1;
  // The gain and offset read here serve the whole scan: the worker converts with this gain, and
  // the end of the scan uses both to turn raw codes into real values.
  ADCChannels.GetGainOffset(&g, &offset, source_);
  gain = static_cast<i32>(g);
  adc_ = CADCChannel::Source2Channel(source_);
  CaptureSPMCondition();
  condition = qvSTM;
  if (acqMode == 0) {
    // No topography mode fits the code: nothing is set up.
    ReportError(kInternalError, "CPSPS::CPSPS  sts_param.psps.PSPSImageSize=%d",
                static_cast<int>(list.PSPSImageSize));
    return false;
  }
  if (!InitialiseSTM(static_cast<i32>(acqMode)) ||
      !InitialiseScanVariables(static_cast<i32>(acqMode)))
    return false;
  // On failure the buffers are given back and the pointer is nulled, so the destructor finds
  // nothing to free.
  if (InitialiseRawDataBuffer(&image, static_cast<i32>(acqMode)) != 0 || !image) {
    DeallocateBuffers2821(static_cast<i32>(acqMode));
    image = nullptr;
    return false;
  }
  // The worker walks its own copy: the host may edit the list meanwhile.
  SortPSPSPoints(sts_param.psps);
  // The copy is taken after sorting, because CheckPoint ends its search at the first point of a
  // later row.
  points_ = sts_param.psps;
  // The clamp keeps the search inside the 64 entries whatever count the settings hold.
  points_.nPoints = std::clamp(points_.nPoints, 0, kPSPSMaxPoints);
  return true;
}

// After a hand-over the pointer is null, so only an image still owned here is freed.
CPSPS::~CPSPS() {
  if (image) FreeScanImage(&image);
}

void CPSPS::SetFinishFlags(u8 pause, u8 repeat) {
  SetFinishFlag(pause);
  g_repeat = repeat != 0;
}

// One flag holds one end. If the previous end has not been handled yet, the second cannot be
// recorded and error 2 is queued instead.
void CPSPS::RequestFinish() {
  if (spectrumFinished_.exchange(1, std::memory_order_acq_rel)) errors.Post(2);
}

// The flag changes under the mutex so that the worker cannot test it, find it raised and then miss
// the notification.
void CPSPS::ClearPointFlag() {
  {
    std::lock_guard<std::mutex> lock(pointMutex_);
    pointFlag_.store(0, std::memory_order_release);
  }
  pointCleared_.notify_all();
}

// The image is square, so nx * nx is the full pixel count, 65536 for 256 pixels a side. An ended
// worker gives false even if pixels are missing.
bool CPSPS::IsPointsLeft() const {
  return PSPSThread_StillActive() && nx != 0 && ny != 0 && PointsDone() < nx * nx;
}

// ---------------------------------------------------------------------------
// The worker

i32 CPSPS::ReadADCAverage(i64 period_us) {
  // Averages conversions over one pixel time. About the first half is slept away in whole
  // milliseconds, 2 ms of a 5000 us period, and the rest is spent converting.
  vorlan::platform::Clock& clock = vorlan::platform::GetClock();
  const u64 start = clock.Microseconds();
  if (period_us >= 2000)
    clock.SleepMs(static_cast<u32>(period_us / 2000));
  else if (period_us >= 1000)
    clock.SleepMs(1);
  i64 sum = 0;
  i32 count = 0;
  // The body runs at least once, so a period that is already used up, even a negative one, still
  // yields a value and the division never meets a zero count. The loop stops 150 us early to leave
  // room for the last conversion.
  do {
    i32 value = 0;
    ReadADCValue(static_cast<u16>(adc_), static_cast<u16>(gain), &value);
    sum += value;
    ++count;
  } while (static_cast<i64>(clock.Microseconds() - start) < period_us - 150 && count < 32000);
  conversions_ += static_cast<u64>(count);
  // What is left of the period is waited out, so that the conversion cap or the early stop does
  // not shorten the pixel.
  const i64 rest = period_us - static_cast<i64>(clock.Microseconds() - start);
  if (rest > 0) Delay_us(rest);
  return static_cast<i32>(sum / count);
}

// Halts the worker if the pixel is in the list. The rows are sorted, so with points in rows 3, 10
// and 12 a search for row 10 ends at the third entry. A point listed twice causes one halt.
void CPSPS::CheckPoint(const std::stop_token& stop, i32 x, i32 y) {
  const i32 n = std::min(points_.nPoints, kPSPSMaxPoints);
  bool listed = false;
  for (i32 i = 0; i < n && y >= points_.y[i] && !listed; ++i)
    listed = points_.x[i] == x && points_.y[i] == y;
  if (!listed) return;
  // The coordinates go first: the release store of the point flag publishes them to the thread
  // that then sees the flag raised.
  x_.store(x, std::memory_order_relaxed);
  y_.store(y, std::memory_order_relaxed);
  pointFlag_.store(1, std::memory_order_release);
  startRequest_.store(1, std::memory_order_release);
  // Sleeps of 1 ms on the clock service; before each the user-interface
  // thread gets up to a millisecond of real time to clear the flag, so that
  // on a test's manual clock, where sleeps take no time, the wait still
  // lasts as long as the ticks that measure the spectrum.
  vorlan::platform::Clock& clock = vorlan::platform::GetClock();
  const u64 start = clock.Milliseconds();
  while (AtPoint() && clock.Milliseconds() - start < kPointWaitMs && !stop.stop_requested()) {
    {
      std::unique_lock<std::mutex> lock(pointMutex_);
      pointCleared_.wait_for(lock, std::chrono::milliseconds(1), [this] { return !AtPoint(); });
    }
    if (AtPoint()) clock.SleepMs(1);
  }
  if (AtPoint() && !stop.stop_requested()) {
    // The spectrum did not end in time: the worker goes on; its end is
    // still handled when it comes.
    errors.Post(1);
    pointFlag_.store(0, std::memory_order_release);
  }
}

void CPSPS::DoTopoScan(std::stop_token stop) {
  vorlan::platform::Clock& clock = vorlan::platform::GetClock();
  const u64 begin = clock.Milliseconds();
  const i64 period = pixelPeriod;
  SlowSetSpot(0, 0, period, 1, 0);
  stm_setScanEnable(1);
  conversions_ = 0;
  // Spreads the pixels over spot positions 0 to 1023 in whole numbers. With 256 pixels, pixel 128
  // lands on 128 * 1023 / 255 = 513 and pixel 255 on 1023.
  const auto spot = [](i32 v, i32 n) { return static_cast<u16>(n > 1 ? v * 1023 / (n - 1) : 0); };
  const auto wait = [](i64 us) {
    if (us > 0) Delay_us(us);
  };
  const auto pixel = [&](i32 x, i32 y, bool measure, u64& line_start, i32& last) {
    stm_setspotx(spot(x, nx));
    // The due time counts from the start of the line, so a late pixel does not shift the later
    // ones. With a period of 1000 us, pixel 3 counted from 0 is due at 4000 us, and if 3200 us
    // have passed, 800 us remain.
    const i64 time =
        period * (std::abs(x - last) + 1) - static_cast<i64>(clock.Microseconds() - line_start);
    if (measure) {
      const i32 value = ReadADCAverage(time);
      image->pixelData[static_cast<std::size_t>(y) * nx + x] = static_cast<u16>(value);
      // Counted only after the pixel is stored, so a reader that sees the new count also sees the
      // value.
      pointsDone_.fetch_add(1, std::memory_order_acq_rel);
      CheckPoint(stop, x, y);
    } else {
      wait(time);
    }
    // A pause takes hold after the current pixel. The time base is moved to this pixel on every
    // turn, otherwise the rest of the line would find its due times long past and rush.
    while (GetFinishFlag() && !stop.stop_requested()) {
      clock.SleepMs(100);
      line_start = clock.Microseconds();
      last = x;
    }
  };

  for (i32 y = 0; y < ny && !stop.stop_requested(); ++y) {
    // The tip returns to the start of the line before it steps to the next row.
    stm_setspotx(0);
    wait(period);
    stm_setspoty(spot(y, ny));
    clock.SleepMs(1);
    // The settling time is 16 pixel periods including the 1 ms sleep above: 600 us more at 100 us
    // a pixel, and nothing more at 50 us, where the result is negative.
    wait(16 * period - 1000);
    u64 line_start = clock.Microseconds();
    i32 last = 0;
    for (i32 x = 0; x < nx && !stop.stop_requested(); ++x)
      pixel(x, y, direction0_ == 1, line_start, last);
    clock.SleepMs(1);
    wait(16 * period - 1000);
    line_start = clock.Microseconds();
    // The way back counts its due times from the last column. Both passes move the tip, but only
    // the one matching the channel's direction stores pixels.
    last = nx - 1;
    for (i32 x = nx - 1; x >= 0 && !stop.stop_requested(); --x)
      pixel(x, y, direction0_ == 2, line_start, last);
  }
  durationMs = static_cast<u32>(clock.Milliseconds() - begin);
  conversionsPerPixel = nx * ny > 0 ? static_cast<f64>(conversions_) / (nx * ny) : 0.0;
  // The worker is still active during this return although all pixels may be done, and
  // PSPSProcessing shows its notice in that interval.
  SlowSetSpot(0, 0, period, 1, 0);
}

// ---------------------------------------------------------------------------
// The user-interface side

void CPSPS::Abort() {
  // A worker that is paused or waiting at a point is let go first, so that it can reach its stop
  // test. The repeat flag must fall too, or releasing the object would start the next scan.
  SetFinishFlag(0);
  ClearPointFlag();
  g_repeat = false;
  AbortWorker(g_thread, errors, &g_tip_status);
}

void CPSPS::MainProcessing() {
  posts.Drain();
  ReportOldestWorkerError("CPSPS", errors);
  if (IsPointsLeft()) {
    ProcessNewLines();
    // The exchange consumes the request, so later ticks at the same point do not start a second
    // spectrum.
    if (AtPoint() && startRequest_.exchange(0, std::memory_order_acq_rel)) StartTheSPSScan();
    if (spectrumFinished_.exchange(0, std::memory_order_acq_rel)) EndTheSPSScan();
  } else if (!postProcessed && !PSPSThread_StillActive()) {
    PostTopoScanProcessing();
  }
}

void CPSPS::ProcessNewLines() {
  // Only complete rows are drawn: with 128 pixels a row and two rows shown, the third waits for
  // 384 points. The loop catches up if several rows were finished since the last tick.
  while (image && nx > 0 && PointsDone() >= (linesShown + 1) * nx) {
    const i32 row = linesShown;
    const i16* values =
        reinterpret_cast<const i16*>(image->pixelData) + static_cast<std::size_t>(row) * nx;
    // 512 is the largest side PSPSGetNp returns, so a row always fits.
    u16 line[512] = {};
    DisplayLineFit(0, nx, row, values, line);
    ap_SelectDisplayWindow(static_cast<u32>(windowId));
    SetDisplayOffset(0, 0);
    DisplayImageLine2(row, line, static_cast<i16>(nx), static_cast<u16>(windowId));
    if (row + 1 < 512) ap_FillLine(3, static_cast<u16>(nx), 0, static_cast<u16>(row + 1));
    ++linesShown;
    ShowScanInfo(0, nullptr, nullptr, nullptr);
  }
}

void CPSPS::StartTheSPSScan() {
  const i32 x = x_.load(std::memory_order_relaxed), y = y_.load(std::memory_order_relaxed);
  if (x < 0 || x >= nx || y < 0 || y >= ny) {
    ReportError(kInternalError, "CPSPS:StartTheSPSScan XPos=%d YPos=%d Nx=%d Ny=%d", x, y, nx, ny);
    return;
  }
  // Everything the spectrum changes is saved before the first change, and EndTheSPSScan puts it
  // back. The pre-scan is switched off because its raster would carry the tip away from the point
  // and alter the gains.
  savedAdc_ = ADCChannels;
  savedPreScan_ = qvSTM.preScanEnabled;
  // Each spectrum is titled from its window and saved at its end: no
  // prompt stops the scan at every point.
  savedFlag_ = static_cast<i16>(qvSTM.AutoTitle);
  qvSTM.AutoTitle = 1;
  qvSTM.preScanEnabled = 0;
  savedAcqMode_ = stm_getAcqMode();
  qvSTM.acqMode = sts_param.SPSAcqMode;
  setAcqMode(sts_param.SPSAcqMode);
  ScanMode = kScanIdle;
  SetDisplayOffset(0, 255);
  ImageHeaderType** slot = CurrentSlot();
  StartScan(slot, 0, 0, kStartSPS);
  // The start may leave the slot empty, and then there is no spectrum to mark. The position
  // written here is how EndTheSPSScan recognises the spectrum later.
  if (ImageHeaderType* spectrum = *slot) {
    spectrum->stsPointX = static_cast<i16>(x);
    spectrum->stsPointY = static_cast<i16>(static_cast<u16>(y));
    // This is the image's provisional identifier, replaced by the final one when the image enters
    // the data list.
    if (image) spectrum->groupId = static_cast<i32>(image->itemId);
  }
}

void CPSPS::EndTheSPSScan() {
  // While the slot is still occupied nothing is restored.
  if (*CurrentSlot()) return;
  SetDisplayOffset(0, 0);
  qvSTM.preScanEnabled = savedPreScan_;
  qvSTM.AutoTitle = static_cast<u16>(savedFlag_);
  ADCChannels = savedAdc_;
  qvSTM.acqMode = savedAcqMode_;
  setAcqMode(savedAcqMode_);
  // The spectrum of this point is drawn in the spectrum window.
  ImageHeaderType* newest = GetLastDataItem();
  if (newest && newest->stsPointX == x_.load(std::memory_order_relaxed) &&
      static_cast<u16>(newest->stsPointY) == y_.load(std::memory_order_relaxed)) {
    ap_SelectDisplayWindow(4);
    ShowSpectrum(newest);
    ap_SelectDisplayWindow(0);
  }
  // Lowered last: the worker moves the tip as soon as it sees this, so the settings have to be
  // restored by then.
  ClearPointFlag();
}

void CPSPS::PostTopoScanProcessing() {
  // Set before anything can fail, so the step runs once and the object can be released even after
  // an error.
  postProcessed = 1;
  if (!image) {
    ReportError(kInternalError, "%s", "CPSPS::PostTopoScanProcessing PSPSImagePtr is NULL");
    return;
  }
  // Draws the rows that were finished after the last tick that still saw the worker running.
  ProcessNewLines();
  // The spectra of this scan (newer than its image) belong to it; having
  // any ends a repetition.
  for (ImageHeaderType* im = GetDataListHead(); im; im = im->next) {
    if (When(im) > When(image)) {
      im->groupId = static_cast<i32>(image->itemId);
      g_repeat = false;
    }
  }
  // Only a complete image of a scan that is not repeating is kept. A repetition without spectra,
  // or a scan cut short, goes to the branch that frees the image.
  if (!g_repeat && PointsDone() >= nx * ny) {
    const i32 amp = getHAgain();
    i32 mn = 0, mx = 0;
    f64 coefficients[3] = {};
    if (ScaleScanImage(image, static_cast<i32>(acqMode), 1, ny, source_, 0, &mn, &mx,
                       coefficients)) {
      image->adcRawAtData0 = static_cast<u16>(mn);
      image->adcRawAtData65535 = static_cast<u16>(mx);
      image->dataAtRaw0 = ADC2real(static_cast<u32>(mn), source_, gain, offset, amp);
      image->dataAtRaw65535 = ADC2real(static_cast<u32>(mx), source_, gain, offset, amp);
      if (source_ == 1) {
        // For source 1 the values count from the lowest one: ends of 12 and 20 become 0 and 8. The
        // difference has to be taken before the lower end is zeroed.
        image->dataAtRaw65535 -= image->dataAtRaw0;
        image->dataAtRaw0 = 0.0f;
      }
      CorrectXYCalibration(image, coefficients);
    }
    // Read before the hand-over, which takes the image pointer; the spectra are still filed under
    // this identifier.
    const u32 old_id = image->itemId;
    if (ImageHeaderType* item = HandOverWorkerImage(&image, static_cast<i32>(acqMode))) {
      // The spectra follow the image under its identifier in the list.
      for (ImageHeaderType* im = GetDataListHead(); im; im = im->next)
        if (im != item && im->groupId == static_cast<i32>(old_id))
          im->groupId = static_cast<i32>(item->itemId);
      item->groupId = static_cast<i32>(item->itemId);
    }
  } else {
    // The spectra lose their group before the image is freed, so none keeps the identifier of an
    // image that is gone.
    for (ImageHeaderType* im = GetDataListHead(); im; im = im->next)
      if (im->groupId == static_cast<i32>(image->itemId)) im->groupId = -1;
    FreeScanImage(&image);
  }
  setAcqMode(20);
  ap_RefreshParamDisplays();
}

// ---------------------------------------------------------------------------
// Start, tick and links

CPSPS* PSPSObject() { return g_psps.get(); }

bool PSPSThread_StillActive() { return g_thread.Exists() && g_thread.Active(); }

i32 StartPSPSThread(u8 repeat) {
  // A scan is refused until both the object and the worker of the last one are gone.
  if (g_psps || g_thread.Exists()) {
    ReportError(kInternalError, "StartPSPThread Psps=%p PSPSThreadHandle=%p",
                static_cast<void*>(g_psps.get()), static_cast<const void*>(&g_thread));
    return 1;
  }
  g_repeat = repeat != 0;
  PrepareScanPreScan();
  ClearDisplayWindow();
  SetDisplayOffset(0, 0);
  auto psps = std::make_shared<CPSPS>();
  g_psps = psps;
  if (!psps->SetUp()) {
    g_psps.reset();
    return 1;
  }
  if (!StartObjectWorker(g_thread, g_psps, &CPSPS::DoTopoScan, WorkerPriority::kHighest,
                         "Failed to start PSPS Scan Thread"))
    return 1;
  g_tip_status = false;
  return 0;
}

i32 PSPSProcessing() {
  CPSPS* psps = PSPSObject();
  if (!psps) {
    ReportError(kInternalError, "PSPSProcessing Psps=%p", static_cast<void*>(psps));
    return 0;
  }
  psps->MainProcessing();
  if (g_thread.Exists()) {
    // A worker that ended after this step looked at it is post-processed on
    // the next tick, before the object goes.
    if (psps->postProcessed && ReleaseEndedWorker("CPSPS", g_thread, psps->posts, 25,
                                                  psps->durationMs, psps->conversionsPerPixel)) {
      // The object must go before the restart, because StartPSPSThread refuses while one exists.
      g_psps.reset();
      if (g_tip_status) ShowTipReturning(false, &g_tip_status);
      if (g_repeat) (void)StartPSPSThread(1);
    } else if (!g_tip_status && PSPSThread_StillActive() &&
               psps->PointsDone() >= psps->nx * psps->ny) {
      ShowTipReturning(true, &g_tip_status);
    }
  }
  return 0;
}

void InstallPSPSLinks() {
  // The present links are fetched and written back with two replaced, which leaves those of other
  // modules in place. Without an object both queries give 0.
  ScanObjectLinks links = GetScanObjectLinks();
  links.psps_points_left = [] {
    const CPSPS* psps = PSPSObject();
    return psps && psps->IsPointsLeft() ? psps->nx * psps->ny - psps->PointsDone() : 0;
  };
  links.psps_point_count = [] {
    const CPSPS* psps = PSPSObject();
    return psps ? psps->PointsDone() : 0;
  };
  SetScanObjectLinks(links);
}
