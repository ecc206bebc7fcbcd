/*
 * Brings samples from the board's buffers into the scan item. LineArrived reads one board message
 * and tells whether a buffer is done; GetNewScanLine then takes it, sorts its samples by
 * acquisition mode and advances CurBufRecv and CurPointRecv, until a full image sets ScanMode to
 * kScanAllPoints. Buffers are expected in ring order, so the one delivered must match index
 * CurBufRecv % NBuff. WatchLineDelivery handles missing notices: after a silence it collects done
 * buffers itself, and stops the scan if there are none. Offline, the buffers are read without
 * asking the driver for them.
 */
#include "scan/engine/line_acquisition.h"

#include <algorithm>
#include <cstdio>

#include "base/acquisition_modes.h"
#include "base/cits_data_set.h"
#include "base/data_sources.h"
#include "base/errors.h"
#include "base/image_header.h"
#include "base/messages.h"
#include "base/timers.h"
#include "platform/daq_board.h"
#include "scan/engine/acquisition_buffers.h"
#include "scan/engine/live_display.h"
#include "scan/engine/scan_actions.h"
#include "scan/engine/scan_module.h"
#include "scan/engine/scan_state.h"
#include "scan/engine/scan_variables.h"
#include "scan/engine/spm_condition.h"
#include "scan/engine/start_scan.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/daq_board.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/message_ring.h"
#include "scan/hardware/option_flags.h"
#include "scan/hardware/raw_conversion.h"
#include "scan/hardware/sampling_clock.h"
#include "scan/hardware/scan_control.h"

namespace ol = vorlan::platform;

namespace {

// The pixels (scan_nx x scan_ny, row-major) of plane `plane` of the item's
// mapping data set, or null when it has no such plane.
u16* MappingPlane(ImageHeaderType* item, i32 plane) {
  CITSHeaderType* set = item ? item->mappingSetData : nullptr;
  return set && plane >= 0 && plane < set->ImageCount ? GetCITSImagePtr(set, plane, 0) : nullptr;
}

// The data source of the item's mapping data set; none without one.
i32 MappingSource(const ImageHeaderType* item) {
  const CITSHeaderType* set = item ? item->mappingSetData : nullptr;
  return set && set->ImageCount > 0 ? static_cast<i32>(CITSRecord(set, 0)->DataSource) : src::kNone;
}

bool Offline() { return AllInternalFlag.load() != 0; }
bool Debug() { return DebugFlag.load() != 0; }

constexpr u32 kWmUser = 0x400;

bool SingleChannelMode(i32 mode) {
  return mode == acq::kLine1024 || (mode >= acq::kImage512 && mode <= acq::kLine128) ||
         acq::IsCurveMode(mode) || mode == acq::kMirrorImage512 || mode == acq::kImage1024 ||
         mode == acq::kImage64;
}
bool TwoChannelMode(i32 mode) {
  return mode == acq::kTwoInputs || (mode >= acq::kSkpm && mode <= acq::kFfm) ||
         (mode >= acq::kTwoInputs512 && mode <= acq::kMfmLiftLine);
}
bool FourChannelMode(i32 mode) {
  return mode == acq::kFourInputs || (mode >= acq::kVeAfm && mode <= acq::kLmFfm);
}

// Image modes an over-run restarts from the top.
bool RestartsAfterOverrun(i32 mode) {
  return (mode >= acq::kLine1024 && mode <= acq::kFrictionForceCurve) || mode == acq::kSingleSps ||
         (mode >= acq::kMirrorImage512 && mode <= acq::kImage64);
}

// Each buffer of a curve acquisition is one curve: the controller is armed
// again for the next one.
void RearmForNextCurve() {
  // Curves shorter than 256 points need only the reset pulse; longer ones also get the sample hold
  // and LSTS handling below.
  if (scan_nx < 256) {
    stm_resetScan(1);
    stm_resetScan(0);
    return;
  }
  // When the sample hold was 0 before the scan and is 1 now, it is dropped for 20 ms between
  // curves and raised again.
  if (ScanWindUpSnapshot.sampleHoldChanged && ScanWindUpSnapshot.mainSampleHold == 0 &&
      stm_getMainSampleHold() == 1) {
    stm_setMainSampleHold(0);
    Delay_ms(20);
    stm_setMainSampleHold(1);
  }
  // The order matters: the reset is raised while LSTS is disabled and released only after LSTS is
  // enabled again.
  stm_setLSTSEnable(0);
  stm_resetScan(1);
  stm_setLSTSEnable(1);
  stm_resetScan(0);
}

}  // namespace

// The complement reverses the order of signed samples without overflow: -32768 becomes 32767,
// whereas negating it would not fit 16 bits. Sources other than the two current signals pass
// unchanged.
u16 InvertCITSSample(const ImageHeaderType* item, u16 value) {
  const i32 source = MappingSource(item);
  return source == src::kLinearCurrent || source == src::kLogCurrent ? static_cast<u16>(~value)
                                                                     : value;
}

void ReverseLine(u16* values, u32 n) { std::reverse(values, values + n); }

// n counts the points of all channels together, so each segment has n / channels: 1024 points in 2
// channels invert 512 values, starting at ChannelLineLength * channel.
void InvertChannelLine(u16* line, i32 n, i32 channels, u32 channel, i32 source) {
  if ((source != src::kLinearCurrent && source != src::kLogCurrent) || channels < 1) return;
  u16* seg = line + static_cast<i32>(ChannelLineLength) * static_cast<i32>(channel);
  for (i32 j = 0; j < n / channels; ++j) seg[j] = static_cast<u16>(~seg[j]);
}

i16 LineArrived() {
  const i32 ms = ScanMode.load();
  // Returning before the message is read leaves it in the queue; nothing is consumed unless a scan
  // is active and points are still missing.
  if ((ms != kScanScanning && ms != kScanPaused) || CurPointRecv >= scan_nx * scan_ny) return 0;
  u16 message = 0;
  u32 wparam = 0, lparam = 0;
  if (!OLGetMessage(&message, &wparam, &lparam)) return 0;
  // A wrong tag is only reported; the message is still handled as if it belonged to the scan.
  if (lparam != kTagScan)
    ReportError(kInternalError, "LineArrived lParam=%x. Expecting %x\n", lparam, kTagScan);
  switch (message) {
    case ol::kOlMsgBufferDone: return 1;
    case ol::kOlMsgQueueDone:
      if (Debug()) TracePrintf("%s", "OLDA_WM_QUEUE_DONE\n");
      return 0;
    case ol::kOlMsgOverrun: {
      // Computed before the stop, which ends the single-scan request.
      const i16 repeat = StopAtEndOfScan == 0 ? 1 : 0;
      // The scan is stopped for every mode; only those accepted by RestartsAfterOverrun are
      // started again here.
      StopScan();
      const i32 mode = static_cast<i32>(qvSTM.acqMode);
      if (mode == 256) {
        TracePrintf("%s", "OVER-RUN ERROR IN NOISE ANALYSIS - ABORT AND START AGAIN\n");
      } else if (RestartsAfterOverrun(mode)) {
        TracePrintf("%s", "OVER-RUN ERROR - ABORT AND START AGAIN\n");
        // The image starts again from the top in a fresh item: nothing of
        // the stopped acquisition (buffers on the board, the partial item
        // the start would refuse to overwrite) may survive into it.
        AbortAndFreeScanImages(mode);
        StartScan(&ScanSlots[ScanSlotIndex], repeat, 0, kStartNormal);
      } else if (mode == acq::kFrequencySweep) {
        TracePrintf("%s", "OVER-RUN ERROR IN DDS - ABORT AND START AGAIN\n");
      } else {
        ReportError(err::DriverStatus(ol::kOlOverrun), "%s", "");
        TracePrintf("%s", "OVER-RUN ERROR - ABORT AND START AGAIN\n");
      }
      return 0;
    }
    default: {
      // The range is kWmUser + 100 to kWmUser + 111 (1024 + 100 = 1124). It only selects the
      // wording, since either kind of message stops the scan.
      const bool known = message >= 1124 && message <= 1135;
      char text[80];
      const i32 expect = NBuff > 0 ? CurBufRecv % NBuff : 0;
      std::snprintf(
          text, sizeof text,
          known ? "!!DATX msg=0x%X hdass=0x%X lParam=0x%X.Expect 0x%X. WM_USER=0x%X\n"
                : "!!Unknown DATX msg=0x%X hdass=0x%X lParam=0x%X.Expect 0x%X. WM_USER=0x%X\n",
          static_cast<u32>(message), wparam, lparam, static_cast<u32>(expect), kWmUser);
      ReportError(kInternalError, "%s", text);
      StopScan();
      return 0;
    }
  }
}

namespace {

bool ScanSizeUsable(const ImageHeaderType* item) {
  // A scan with no pixels or no averaging would divide by zero below.
  if (scan_pa >= 1 && scan_nx > 0 && scan_ny > 0 && NBuff >= 1 && item && item->pixelData)
    return true;
  ReportError(kInternalError, "GetNewScanLine scan_nx=%d scan_ny=%d scan_pa=%d", scan_nx, scan_ny,
              scan_pa);
  return false;
}

// The board's oldest done buffer, taken from it (0: none); false, with the
// scan stopped, when the board fails.
bool TakeDoneBuffer(OlHandle* handle) {
  *handle = 0;
  // Success with a handle of 0 means that no buffer is done yet, which callers must tell apart
  // from a failure.
  if (CheckOLError(12, 1, ol::olDaGetBuffer(DAQBoard.ad, handle)) == 0) return true;
  ReportError(kInternalError, "%s", "ATLAB 1");
  StopScan();
  return false;
}

// Takes the buffer `handle` (taken from the board already; unused offline)
// into the item.
i32 TakeBufferLine(ImageHeaderType* item, i32 mode, OlHandle handle) {
  // The buffers form a ring: with NBuff = 4, the tenth one taken (CurBufRecv = 9) is at index 1.
  const i32 k = CurBufRecv % NBuff;
  const bool dual = stm_getADFilterSelect() == 3;
  const i32 sp = dual ? 2 : 1;
  u32 n = 0;
  if (!Offline()) {
    // In this mode an empty queue is expected, so the call ends without an error and without
    // advancing the counters.
    if (handle == 0 && mode == acq::kPrepareForSps) {
      if (Debug()) TracePrintf("%s", "GetNewScanLine next_buff_no = 0\n");
      return 0;
    }
    // The samples are read through index k, not through the handle; after a mismatch the lines
    // would come from the wrong buffer, so the scan is stopped.
    if (handle != BufferHandles[k]) {
      char where[64] = "(Not found)";
      for (int i = 0; i < kMaxScanBuffers; ++i)
        if (handle != 0 && BufferHandles[i] == handle) {
          std::snprintf(where, sizeof where, "(Represents buf_no=%d, free=%d)", i, BufferFree[i]);
          break;
        }
      ReportError(kInternalError, "ATLAB 2: buf_n=%d next_buff_no=%d BufNo[]=%d Diff=%d.   %s", k,
                  static_cast<i32>(handle), static_cast<i32>(BufferHandles[k]),
                  (static_cast<i32>(handle) - static_cast<i32>(BufferHandles[k])) / 4, where);
      StopScan();
      return 0;
    }
    if (CheckOLError(1013, 1, ol::olDmGetValidSamples(handle, &n)) != 0) {
      // The line is lost: the image cannot be completed.
      StopScan();
      return 0;
    }
  } else {
    // A mapping pixel has one topography sample and one per plane: 128 pixels with 10 planes make
    // 1408 samples.
    n = static_cast<u32>(mode == acq::kSpsMapping ? scan_nx * (CITSPlanes + 1) : scan_nx);
  }
  u16* src = BufferAddresses[k];
  if (!src) return 0;
  const i32 total = scan_nx * scan_ny;
  // Points beyond the image are cut by this limit. When the image is full, dst points just past
  // its end and room is 0, so no pixel is written there.
  const i32 room = std::max(0, total - CurPointRecv);
  u16* const pixels = item->pixelData;
  u16* dst = pixels + std::min(CurPointRecv, total);
  i32 p = 0;
  if (SingleChannelMode(mode)) {
    // scan_pa samples are combined into one pixel: 2048 samples at scan_pa = 4 give 512 pixels.
    p = static_cast<i32>(n) / scan_pa;
    if (p > room) {
      ReportError(kInternalError, "GetNewScanLine cbr=%d cpr=%d scan_nx=%d scan_ny=%d", CurBufRecv,
                  CurPointRecv + p, scan_nx, scan_ny);
      p = room;
    }
    ConvertRawData2ImSigned(dst, src, static_cast<u32>(p * scan_pa), scan_pa);
    if (ScanChannels[0].direction == 2) ReverseLine(dst, static_cast<u32>(p));
    InvertChannelLine(dst, p, 1, 0, ScanChannels[0].source);
  } else if (mode == acq::kMirrorImage) {
    p = static_cast<i32>(n) / scan_pa;
    if (n % static_cast<u32>(scan_nx) != 0 || scan_nx != 512 || scan_ny != 512)
      ReportError(kInternalError, "GetNewScanLine ndata_in_buf=%d scan_nx=%d scan_ny=%d", n,
                  scan_nx, scan_ny);
    // Rounded down to whole lines, because the loop below places and mirrors complete lines.
    p = std::min(p, room) / scan_nx * scan_nx;
    const u16* s = src;
    for (i32 done = 0; done < p; done += scan_nx) {
      const i32 point = CurPointRecv + done;
      const i32 half = total / 2;
      const i32 target = point < half ? point : (scan_ny - 1) * scan_nx - (point - half);
      u16* line = pixels + target;
      ConvertRawData2ImSigned(line, s, static_cast<u32>(scan_nx * scan_pa), scan_pa);
      // Only half of the line is reversed: the right half for direction 1, the left half
      // otherwise.
      ReverseLine(ScanChannels[0].direction == 1 ? line + scan_nx / 2 : line,
                  static_cast<u32>(scan_nx / 2));
      InvertChannelLine(line, scan_nx, 1, 0, ScanChannels[0].source);
      s += scan_nx * scan_pa;
    }
  } else if (TwoChannelMode(mode) || FourChannelMode(mode)) {
    const i32 c = TwoChannelMode(mode) ? 2 : 4;
    const i32 len = ChannelLineLength;
    if (scan_pa != sp)
      ReportError(kInternalError, "GetNewScanLine Topo2x scan_pa =%d %d", scan_pa, sp);
    if (static_cast<i32>(n) != len * c * sp)
      ReportError(kInternalError, "GetNewScanLine ndatainbuf=%d %d", n, sp);
    // Never read past the valid samples nor write past the image.
    const i32 fit = std::min({len, static_cast<i32>(n) / (c * sp), room / c});
    p = fit * c;
    // Converted in place before sorting, so the copy below moves finished values and needs no
    // averaging.
    ConvertRawData2ImSigned(src, src, n, 1);
    for (i32 i = 0; i < c; ++i) {
      // In the dual setting the buffer holds two passes of the line, and a channel whose direction
      // is not 1 is read from the second. With c = 2 and fit = 512, its first point for channel 1
      // is src[512 * 2 + 1] = src[1025].
      const i32 o = (dual && ScanChannels[i].direction != 1) ? fit : 0;
      // Samples arrive interleaved by channel and are stored as one segment per channel, len
      // values apart.
      for (i32 j = 0; j < fit; ++j) dst[len * i + j] = src[(o + j) * c + i];
    }
    for (i32 i = 0; i < c; ++i) {
      if (ScanChannels[i].direction == 2) ReverseLine(dst + len * i, static_cast<u32>(fit));
      InvertChannelLine(dst, p, c, static_cast<u32>(i), ScanChannels[i].source);
    }
    // In these two modes the fourth segment is blanked, whatever was sampled for it.
    if (mode == acq::kVeAfm || mode == acq::kLmFfm) std::fill_n(dst + len * 3, fit, u16{0});
    if (mode == acq::kMfm) {
      for (i32 j = 0; j < fit; ++j) {
        // Segments 0 and 3 are averaged with each other, as are 1 and 2, and both members of a
        // pair receive the result: 100 and 103 give 101. The sums are formed in int, so they
        // cannot overflow.
        const auto a = static_cast<i16>(dst[j]), d = static_cast<i16>(dst[len * 3 + j]);
        const auto b = static_cast<i16>(dst[len + j]), e = static_cast<i16>(dst[len * 2 + j]);
        dst[j] = dst[len * 3 + j] = static_cast<u16>((a + d) / 2);
        dst[len + j] = dst[len * 2 + j] = static_cast<u16>((b + e) / 2);
      }
    }
  } else if (mode == acq::kSpsMapping) {
    // One topography sample, then one sample per plane, for every pixel.
    const i32 s = scan_pl / scan_nx;
    if (scan_pl < 1 || n % static_cast<u32>(scan_pl) != 0)
      ReportError(kInternalError, "GetNewScamLine scan_pl=%d ndata_in_buf=%d", scan_pl, n);
    if (scan_pa != 1) ReportError(kInternalError, "GetNewScanLine scan_pa=%d", scan_pa);
    if (s < 1) {
      ReportError(kInternalError, "GetNewScanLine scan_pl=%d scan_nx=%d", scan_pl, scan_nx);
    } else {
      p = std::min(static_cast<i32>(n) / s, room);
      const i32 planes = std::min<i32>(CITSPlanes, s - 1);
      ConvertRawData2ImSigned(src, src, static_cast<u32>(p * s), 1);
      for (i32 j = 0; j < p; ++j) dst[j] = src[s * j];
      for (i32 q = 0; q < planes; ++q) {
        u16* plane = MappingPlane(item, q);
        // A missing plane is skipped without shifting the others, since each sample's place
        // follows from q. The topography above is stored without inversion.
        if (!plane) continue;
        for (i32 j = 0; j < p; ++j)
          plane[CurPointRecv + j] = InvertCITSSample(item, src[s * j + 1 + q]);
      }
    }
  } else if (mode == acq::kPrepareForSps) {
    // The first buffer after a resume starts at the column where the
    // spectroscopy point interrupted the line (a pixel column: scan_pa
    // samples each).
    p = std::min(static_cast<i32>(n) / scan_pa, room);
    // Columns before x keep the pixels stored before the interruption, yet p still counts the
    // whole line. The clamp keeps a column beyond the buffer from giving a negative length.
    const i32 x = std::clamp(RestartState.column, 0, p);
    ConvertRawData2ImSigned(dst + x, src + x * scan_pa, static_cast<u32>((p - x) * scan_pa),
                            scan_pa);
    if (ScanChannels[0].direction == 2) ReverseLine(dst + x, static_cast<u32>(p - x));
    InvertChannelLine(dst + x, p - x, 1, 0, ScanChannels[0].source);
    // Used once: the following lines start at column 0 again.
    RestartState.column = 0;
  } else if (mode == acq::kMontage128 || mode == acq::kMontage256) {
    // No pixels are stored here for the montage modes, but the buffer is still counted and
    // released below.
    p = 0;
  } else {
    ReportError(kInternalError, "GetNewScanLine - AD_DA=%d mode=%d scan_pa=%d", DAQBoard.type, mode,
                scan_pa);
  }
  CurBufRecv += 1;
  CurPointRecv += p;
  if (acq::IsCurveMode(mode)) {
    // After the last curve the controller is not armed again.
    if (CurPointRecv < total) RearmForNextCurve();
    DisplayNewScanLine(item);
  }
  // The BufferFree mark prevents the same buffer from being released twice.
  if (!Offline() && !BufferFree[k]) {
    CheckOLError(11, 0, ol::olDmFreeBuffer(BufferHandles[k]));
    BufferFree[k] = 1;
  }
  if (CurPointRecv >= total) ScanMode = kScanAllPoints;
  // The result is the number of samples, not pixels; TakeUnnoticedLines treats 0 as a reason to
  // stop collecting.
  return static_cast<i32>(n);
}

i32 TakeScanLine(ImageHeaderType* item, i32 mode) {
  if (!ScanSizeUsable(item)) return 0;
  OlHandle handle = 0;
  if (!Offline() && !TakeDoneBuffer(&handle)) return 0;
  return TakeBufferLine(item, mode, handle);
}

}  // namespace

i32 GetNewScanLine(ImageHeaderType* item, i32 mode) {
  const i32 n = TakeScanLine(item, mode);
  // Runs even when no line was taken, so pending points do not depend on the success of this call.
  MarkPendingSPSPoints();
  return n;
}

namespace {

// The buffers received when the watch last saw the board deliver (-1: not
// watching), and its stopwatch.
struct DeliveryWatch {
  i32 buffers = -1;
  u32 stopwatch = 0;
};
DeliveryWatch g_delivery_watch;

// Takes the buffers the board completed whose notices never came (its done
// buffers, oldest first) into the item; the count taken.
i32 TakeUnnoticedLines(ImageHeaderType* item, i32 mode) {
  if (!ScanSizeUsable(item)) return 0;
  i32 taken = 0;
  OlHandle handle = 0;
  // The checks come before TakeDoneBuffer because a buffer taken from the board is gone from its
  // queue and must be stored. The loop ends when the image fills, the queue is empty or a buffer
  // cannot be used.
  while (ScanMode.load() == kScanScanning && CurPointRecv < scan_nx * scan_ny &&
         TakeDoneBuffer(&handle) && handle != 0 && TakeBufferLine(item, mode, handle) != 0)
    ++taken;
  MarkPendingSPSPoints();
  return taken;
}

}  // namespace

void ResetLineDeliveryWatch() { g_delivery_watch = {}; }

void WatchLineDelivery(ImageHeaderType* item, i32 mode, u32 limit_ms) {
  DeliveryWatch& w = g_delivery_watch;
  if (Offline() || ScanMode.load() != kScanScanning || CurPointRecv >= scan_nx * scan_ny) {
    // A pause or a full image ends the watch, so time spent there is not counted as silence when
    // scanning goes on.
    w.buffers = -1;
    return;
  }
  // Any buffer received since the last call restarts the stopwatch. With a limit of 5000 ms, a
  // count still at 7 after 5001 ms is overdue.
  if (w.buffers != CurBufRecv) {
    w.buffers = CurBufRecv;
    StartTimer(&w.stopwatch);
    return;
  }
  const u32 waited = ElapsedTime(w.stopwatch);
  if (waited <= limit_ms) return;
  // Collected buffers raise CurBufRecv, so the next call sees progress and starts timing anew.
  if (TakeUnnoticedLines(item, mode) > 0) return;
  if (ScanMode.load() != kScanScanning) return;  // the board failed: stopped and reported
  w.buffers = -1;
  ReportError(err::DriverStatus(ol::kOlNoCommandResponse), "(no data for %u ms)", waited);
  StopScan();
}
