/*
 * Prepares a scan's sample buffers and the A/D settings that fill them, and takes the buffers down
 * again. InitialiseBuffers2821 splits the scan into buffers and queues them on the board;
 * DeallocateBuffers2821 stops the board, takes them back and frees them. Both work on the shared
 * tables BufferHandles, BufferAddresses and BufferFree, with NBuff as the count and -1 for no
 * ring. Initialise2821_Acq writes the clock, trigger and channel lists through setip_ADC and then
 * configures the subsystem. Offline, buffers are still allocated but the board is left alone.
 */
#include "scan/engine/acquisition_buffers.h"

#include <algorithm>
#include <cstring>

#include "base/acquisition_modes.h"
#include "base/errors.h"
#include "base/image_header.h"
#include "base/messages.h"
#include "base/timers.h"
#include "platform/daq_board.h"
#include "scan/engine/scan_variables.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/daq_board.h"
#include "scan/hardware/message_ring.h"
#include "scan/hardware/option_flags.h"
#include "scan/hardware/scan_control.h"

namespace ol = vorlan::platform;

u32 ScanHostWindow = 0;

// The driver could not lock the buffer in memory; reported as 0x801C.
constexpr OlStatus kQueueNoMemory = 203;

namespace {

bool Offline() { return AllInternalFlag.load() != 0; }
bool Debug() { return DebugFlag.load() != 0; }

// Takes back and frees every queued buffer after a failed queueing.
void TakeBackQueued() {
  // The flush must come first: it moves the queued buffers to the done queue, the only place
  // olDaGetBuffer can fetch them from. Entries with BufferFree 1 were not queued and are skipped.
  CheckOLError(5, 0, ol::olDaFlushBuffers(DAQBoard.ad));
  for (int i = 0; i < kMaxScanBuffers; ++i) {
    if (BufferFree[i] != 0) continue;
    OlHandle done = 0;
    CheckOLError(7, 0, ol::olDaGetBuffer(DAQBoard.ad, &done));
    CheckOLError(6, 0, ol::olDmFreeBuffer(BufferHandles[i]));
    BufferHandles[i] = 0;
    BufferAddresses[i] = nullptr;
    BufferFree[i] = 1;
  }
}

// The board gain for an ADC gain: the older boards divide gains above 8
// by 16, the newer ones use 1 instead.
double BoardGain(u32 gain) {
  // On the older boards 16 becomes 1, 32 becomes 2 and 128 becomes 8. The final max turns a 0,
  // from the input or from dividing 9 to 15 by 16, into 1.
  if (gain > 8) gain = (DAQBoard.type == kDT2821 || DAQBoard.type == kDT2827) ? gain / 16 : 1;
  return static_cast<double>(std::max<u32>(gain, 1));
}

}  // namespace

// The test relies on the numeric order of the acq constants, so a new buffered mode must fall
// inside one of these two ranges or the ring functions will reject it.
bool IsBufferedAcqMode(i32 mode) {
  return (mode >= acq::kLine1024 && mode <= acq::kPrepareForSps) ||
         (mode >= acq::kMirrorImage512 && mode <= acq::kImage64);
}

// setip_ADC uses this count as the length of the channel list, and treats 0 as an unknown mode.
i32 AcqModeChannelCount(i32 mode) {
  switch (mode) {
    case acq::kTwoInputs:
    case acq::kSkpm:
    case acq::kFfm:
    case acq::kTwoInputs512:
    case acq::kScfm:
    case acq::kMfmLiftLine: return 2;
    case acq::kFourInputs:
    case acq::kVeAfm:
    case acq::kMfm:
    case acq::kLmFfm: return 4;
    case acq::kSpsMapping:
    case acq::kLine1024:
    case acq::kMirrorImage:
    case acq::kImage512:
    case acq::kImage256:
    case acq::kImage128:
    case acq::kLine512:
    case acq::kLine256:
    case acq::kLine128:
    case acq::kIVCurve:
    case acq::kSVCurve:
    case acq::kISCurve:
    case acq::kForceCurve:
    case acq::kFrictionForceCurve:
    case acq::kMontage128:
    case acq::kMontage256:
    case acq::kPrepareForSps:
    case acq::kMirrorImage512:
    case acq::kImage1024:
    case acq::kImage64: return 1;
    default: return 0;
  }
}

// Sizes are counted in 16-bit samples. The coarse stage scan needs no ring and returns 0 with the
// tables untouched. A non-zero start_point leaves out that many samples already covered, which
// shortens the first buffer.
u32 InitialiseBuffers2821(i32 mode, i32 start_point) {
  if (Debug())
    TracePrintf("InitialiseBuffers2821 mode = %d.  StartPoint = %d\n", mode, start_point);
  if (mode == acq::kCoarseStageScan) return 0;
  if (!IsBufferedAcqMode(mode)) {
    ReportError(kInternalError, "InitialiseBuffers2821 mode=%d", mode);
    return 1;
  }
  if (!BufferHandles || !BufferAddresses || !BufferFree) return 1;
  const i32 ny = std::max<i32>(scan_ny, 0);
  // There is one buffer per line until the table is full; beyond that each buffer takes several
  // whole lines. A scan_ny of 0 gives no buffers.
  NBuff = static_cast<i16>(std::min(ny, kMaxScanBuffers));
  const i32 lines_per_buffer = NBuff > 0 ? ny / NBuff : 0;
  const i32 per_buffer = scan_pl * lines_per_buffer;
  i32 total = NBuff * per_buffer;
  if (start_point != 0) {
    total -= start_point;
    // Rounds up, so a partly covered line still gets a buffer. With 4 lines of 512, one line per
    // buffer and start_point 700, total is 2048 - 700 = 1348 and NBuff is (1348 + 511) / 512 = 3.
    NBuff = scan_pl > 0 ? static_cast<i16>((total - 1 + scan_pl) / scan_pl) : 0;
  }

  u32 status = 0;
  const bool offline = Offline();
  if (!offline) {
    status |= CheckOLError(1510, 0,
                           OLInitMessageQueue(DAQBoard.ad, kTagScan, OLMessageRing.oscil_window));
    status |= CheckOLError(509, 0, ol::olDaSetWndHandle(DAQBoard.ad, ScanHostWindow, kTagScan));
    status |= CheckOLError(2511, 0, ol::olDaSetDataFlow(DAQBoard.ad, ol::kOlContinuous));
    // Without wrapping, a filled buffer is not reused by the driver, so the queue must hold the
    // whole scan.
    status |= CheckOLError(1513, 0, ol::olDaSetWrapMode(DAQBoard.ad, ol::kOlWrapNone));
    if (DAQBoard.type == kDT2821 || DAQBoard.type == kDT2827)
      status |= CheckOLError(515, 0, ol::olDaSetDmaUsage(DAQBoard.ad, 2));
  } else {
    // Offline the message queue is still set up, with handle 0, and its result does not count
    // towards status.
    OLInitMessageQueue(0, kTagScan, OLMessageRing.oscil_window);
  }

  // Old handles are overwritten here without being freed, so an earlier ring must have been taken
  // down first. Clearing the tables also means the failure path sees only the buffers of this
  // call.
  std::fill_n(BufferHandles, kMaxScanBuffers, 0u);
  std::fill_n(BufferAddresses, kMaxScanBuffers, nullptr);
  std::fill_n(BufferFree, kMaxScanBuffers, u8{1});

  i32 remaining = total;
  for (i32 i = 0; status == 0 && i < NBuff; ++i) {
    i32 size = std::min(per_buffer, remaining);
    // The first buffer takes the odd remainder so that the later ones end on line boundaries. In
    // the example above it gets 1348 % 512 = 324 samples, and the other two get 512 each.
    if (i == 0 && start_point != 0 && per_buffer > 0 && total % per_buffer != 0)
      size = total % per_buffer;
    remaining -= size;
    if (size < 1) {
      ReportError(kInternalError, "InitBuffers2821 i=%d alloc=%d TotBufSize=%d Bufflen=%d NBuff=%d",
                  i, size, total, per_buffer, NBuff);
      status |= kInternalError;
      break;
    }
    OlHandle buffer = 0;
    void* data = nullptr;
    // The offline check hides board statuses, so the allocation is checked
    // by its result too: an offline scan reads these buffers.
    const OlStatus alloc = ol::olDmAllocBuffer(0, 0, static_cast<u32>(size), 2, &buffer);
    status |= CheckOLError(2, 0, alloc);
    if (alloc != 0 || buffer == 0) {
      status |= alloc ? alloc : ol::kOlCannotAllocBuffer;
      break;
    }
    const OlStatus ptr = ol::olDmGetBufferPtr(buffer, &data);
    status |= CheckOLError(3, 0, ptr);
    if (ptr != 0 || !data) {
      // The buffer is not in the tables yet, so the failure path below would miss it and it has to
      // be freed here.
      ol::olDmFreeBuffer(buffer);
      status |= ptr ? ptr : ol::kOlBadBufferHandle;
      break;
    }
    BufferHandles[i] = buffer;
    BufferAddresses[i] = static_cast<u16*>(data);
    std::memset(data, 0x01, static_cast<size_t>(size) * 2);
    if (offline) {
      // Offline, 0 only marks the entry as allocated, which is what the clean-up below looks for.
      BufferFree[i] = 0;
      continue;
    }
    const OlStatus queued = ol::olDaPutBuffer(DAQBoard.ad, buffer);
    if (queued == kQueueNoMemory) {
      ReportError(err::kImageLock, "%s", "");
      // The board did not take this buffer, so it is freed on the spot. Its BufferFree is still 1,
      // which makes TakeBackQueued pass over it.
      CheckOLError(9, 0, ol::olDmFreeBuffer(buffer));
      BufferHandles[i] = 0;
      BufferAddresses[i] = nullptr;
      status |= queued;
      break;
    }
    if (queued != 0) {
      status |= CheckOLError(4, 0, queued);
      ol::olDmFreeBuffer(buffer);
      BufferHandles[i] = 0;
      BufferAddresses[i] = nullptr;
      break;
    }
    // Set only once the board has accepted the buffer, because TakeBackQueued expects to get back
    // one buffer for each 0.
    BufferFree[i] = 0;
  }
  if (status != 0) {
    if (offline) {
      for (int i = 0; i < kMaxScanBuffers; ++i) {
        if (BufferFree[i] != 0) continue;
        ol::olDmFreeBuffer(BufferHandles[i]);
        BufferHandles[i] = 0;
        BufferAddresses[i] = nullptr;
        BufferFree[i] = 1;
      }
    } else {
      TakeBackQueued();
    }
    NBuff = -1;
  }
  return status;
}

// BufferCleaning is 1 for the whole call, and NBuff ends at -1 whatever the mode. The board must
// be stopped before its queues are flushed and emptied.
void DeallocateBuffers2821(i32 mode) {
  BufferCleaning = 1;
  if (IsBufferedAcqMode(mode)) {
    if (Debug()) TracePrintf("Abort CurBufRecv=%d NBuff=%d\n", CurBufRecv, NBuff);
    StatusPrintf("%s", "Buffer Cleaning");
    if (!Offline()) {
      u32 stamp = 0;
      StartTimer(&stamp);
      OLAbort(DAQBoard.ad);
      // An abort that took longer than 2000 on the timer counts as timed out and is repeated once.
      if (ElapsedTime(stamp) > 2000) {
        TracePrintf("%s", "_olDaAbort() time out - Do AbortScan()\n");
        TracePrintf("%s", "Retry _olDaAbort()\n");
        StatusPrintf("%s", "Retry Buffer Cleaning");
        OLAbort(DAQBoard.ad);
      }
    }
    StatusClear();
    if (Debug()) TracePrintf("%s", "Flush\n");
    OlStatus last = 0;
    int got = 0;
    if (!Offline()) {
      CheckOLError(1012, 0, ol::olDaFlushBuffers(DAQBoard.ad));
      if (Debug()) TracePrintf("%s", "Get\n");
      // The number of buffers still held is not known here, so the loop runs until the board
      // reports an error or hands back a zero handle.
      for (;;) {
        OlHandle done = 0;
        last = ol::olDaGetBuffer(DAQBoard.ad, &done);
        if (last != 0 || done == 0) break;
        CheckOLError(14, 0, ol::olDmFreeBuffer(done));
        ++got;
      }
    }
    // Buffers the board no longer holds (taken back earlier, or every
    // buffer offline) are freed from the tables, so none is lost.
    if (BufferHandles && BufferFree) {
      for (int i = 0; i < kMaxScanBuffers; ++i) {
        if (BufferHandles[i] != 0) {
          if (ol::olDmFreeBuffer(BufferHandles[i]) == 0) ++got;
          // The entry is cleared whatever the free returned, so a later call does not try the same
          // handle again.
          BufferHandles[i] = 0;
          BufferAddresses[i] = nullptr;
        }
      }
    }
    if (Debug())
      TracePrintf("Finished. Got %d buffers. Error code=%d\n", got, static_cast<int>(last));
    if (NBuff >= 1 && BufferFree) std::fill_n(BufferFree, kMaxScanBuffers, u8{1});
  } else if (mode != acq::kCoarseStageScan) {
    ReportError(kInternalError, "DeallocateBuffers2821 %d", mode);
  }
  NBuff = -1;
  BufferCleaning = 0;
}

// Returns the combined statuses of the settings, 0 when they all succeeded or when offline. The
// settings take effect only with the olDaConfig call in Initialise2821_Acq.
u16 setip_ADC(i32 mode) {
  if (Offline()) return 0;
  const OlHandle ad = DAQBoard.ad;
  u32 status = 0;
  if (IntClkFlag.load() == 0) {
    status |= CheckOLError(2517, 0, ol::olDaSetClockSource(ad, ol::kOlExternalClock));
  } else {
    status |= CheckOLError(2514, 0, ol::olDaSetClockSource(ad, ol::kOlInternalClock));
    const ImageHeaderType* item = ScanSlots[ScanSlotIndex];
    const double period = item ? static_cast<double>(item->clockPeriod) : 0.0;
    // The period is in milliseconds: 0.02 gives 50000 Hz. A missing item or a period of 0 falls
    // back to the board's maximum.
    double hz = period > 0.0 ? 1000.0 / period : DAQBoard.max_clock_hz;
    // A period of 200 would give 5 Hz and is raised to 10. The clamp needs max_clock_hz to be at
    // least 10.
    hz = std::clamp(hz, 10.0, DAQBoard.max_clock_hz);
    status |= CheckOLError(1515, 0, ol::olDaSetClockFrequency(ad, hz));
    if (Debug()) TracePrintf("Internal Clock Frequency %.3f kHz\n", hz / 1000.0);
  }
  if (TrigFlag.load() != 0)
    status |= CheckOLError(519, 0, ol::olDaSetTrigger(ad, ol::kOlExternalTrigger));
  else
    status |= CheckOLError(2516, 0, ol::olDaSetTrigger(ad, ol::kOlSoftwareTrigger));

  // Fills one position of the channel list and the same position of the gain list, which the board
  // reads in step. The two site numbers tell the calls apart in error reports.
  auto entry = [&](u32 index, i32 source, int site_channel, int site_gain) {
    const i32 channel = CADCChannel::Source2Channel(source);
    u32 gain = 1;
    i32 offset = 0;
    ADCChannels.GetGainOffset(&gain, &offset, source);
    status |= CheckOLError(site_channel, 0,
                           ol::olDaSetChannelListEntry(ad, index, static_cast<u32>(channel)));
    status |= CheckOLError(site_gain, 0, ol::olDaSetGainListEntry(ad, index, BoardGain(gain)));
    return channel;
  };
  const i32 channels = AcqModeChannelCount(mode);
  // This mode also has a channel count of 1, so it must be tested before the general case. It
  // reads the second scan channel instead of the first.
  if (mode == acq::kSpsMapping) {
    const i32 ch = entry(0, ScanChannels[1].source, 536, 537);
    if (Debug()) TracePrintf("ADC Channel No %d\n", ch);
    status |= CheckOLError(538, 0, ol::olDaSetChannelListSize(ad, 1));
  } else if (channels == 1) {
    const i32 ch = entry(0, ScanChannels[0].source, 520, 521);
    if (Debug()) TracePrintf("ADC Channel No %d\n", ch);
    status |= CheckOLError(522, 0, ol::olDaSetChannelListSize(ad, 1));
  } else if (channels > 1) {
    const bool lift = stm_isLiftScanAcq(mode) != 0;
    for (i32 i = 0; i < channels; ++i) {
      // In a lift scan every list entry samples the source of channel 0; otherwise entry i samples
      // channel i.
      const i32 ch = entry(static_cast<u32>(i), ScanChannels[lift ? 0 : i].source, 523, 524);
      if (Debug()) TracePrintf("ADC Channel No %d.\n", ch);
    }
    status |= CheckOLError(525, 0, ol::olDaSetChannelListSize(ad, static_cast<u32>(channels)));
  } else {
    ReportError(kInternalError, "setip_ADC mode=%d", mode);
  }
  return static_cast<u16>(status);
}

bool Initialise2821_Acq(i32 mode) {
  if (Debug()) TracePrintf("Initialise2821_Acq mode=%d\n", mode);
  const u16 setup = setip_ADC(mode);
  // Must follow setip_ADC, since it commits the settings made there. It runs even when one of them
  // failed, and the result is true only if both steps gave 0.
  const OlStatus config = Offline() ? 0 : CheckOLError(1521, 0, ol::olDaConfig(DAQBoard.ad));
  return setup == 0 && config == 0;
}
