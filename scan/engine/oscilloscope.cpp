/*
 * Captures blocks of one or two A/D signals for the host's oscilloscope window and converts them
 * into screen counts. OscilStts decides what a call may do: InitOscil makes it ready, StartOscilDA
 * arms the board and marks it acquiring, and GetOscilData takes the block, frees its buffer and
 * returns to ready. OscilStop gives up an unwanted block, and OscilPause blocks new starts until
 * it is released. StartOscilDA also fills OscilSourceTable and copies the parameters to
 * OscilRunParam; GetOscilData needs both to unpack the interleaved samples.
 */
#include "scan/engine/oscilloscope.h"
#include "scan/engine/pd_adjustment.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/data_sources.h"
#include "base/errors.h"
#include "base/image_levelling.h"
#include "base/messages.h"
#include "scan/engine/acquisition_buffers.h"
#include "scan/engine/pre_scan.h"
#include "scan/engine/scan_state.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/daq_board.h"
#include "scan/hardware/feature_mask.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/message_ring.h"
#include "scan/hardware/raw_conversion.h"

namespace ol = vorlan::platform;

OscilSourceEntry OscilSourceTable[kOscilSourceEntries] = {};
u32 OscilStts = kOscilOff;
i16 OscilInitialised = 0;
u32 OscilWindow = 0;
ol::OlHandle OscilBufNo = 0;
u16* OscilBufPtr = nullptr;
i16 OscilBufFree = 1;
wint_OscilParamType OscilRunParam{};

namespace {

bool Debug() { return DebugFlag.load() != 0; }

// Seconds per division of time base codes 1..27.
constexpr f64 kTimePerDivision[27] = {1e-6, 2e-6, 5e-6, 10e-6, 20e-6, 50e-6, 100e-6, 200e-6, 500e-6,
                                      1e-3, 2e-3, 5e-3, 10e-3, 20e-3, 50e-3, 100e-3, 200e-3, 500e-3,
                                      1.0,  2.0,  5.0,  10.0,  20.0,  50.0,  100.0,  200.0,  500.0};

// Source units per division of sensitivity codes 1..25.
constexpr f64 kSensitivity[25] = {0.001, 0.002, 0.005, 0.01,  0.02,  0.05,  0.1,   0.2, 0.5,
                                  1,     2,     5,     10,    20,    50,    100,   200, 500,
                                  1000,  2000,  5000,  10000, 20000, 50000, 100000};

// Counts per division on the screen (eight divisions span 2047 counts).
constexpr f64 kCountsPerDivision = 2047.0 / 4.0 / 2.0;

// The tag of the oscilloscope's notification messages.
constexpr u32 kTag = kTagOscil;

// A source the instrument cannot show is replaced by its sibling current
// channel when that one is selectable, else by topography.
u32 SelectableSource(u32 source, u32 mask) {
  // Sources are tested as bits of the feature mask. Source 0 means an unused trace and passes
  // through unchanged, so that it gets no channel later.
  if (source == 0 || (source & mask) != 0) return source;
  if (source == src::kLinearCurrent && (mask & src::kLogCurrent)) return src::kLogCurrent;
  if (source == src::kLogCurrent && (mask & src::kLinearCurrent)) return src::kLinearCurrent;
  return src::kTopography;
}

// Clears the record only. The buffer must already be freed on the board, because its handle is
// lost here.
void ForgetBuffer() {
  OscilBufNo = 0;
  OscilBufPtr = nullptr;
  OscilBufFree = 1;
}

// The step list that arms one block acquisition; false on the first board
// failure (the state stays ready).
bool ArmAcquisition(const wint_OscilParamType* param, i32 points, i32 traces) {
  const ol::OlHandle ad = DAQBoard.ad;
  if (CheckOLError(710, 0, OLInitMessageQueue(ad, kTag, OscilWindow))) return false;
  if (CheckOLError(709, 0, ol::olDaSetWndHandle(ad, ScanHostWindow, kTag))) return false;
  if (CheckOLError(728, 0, ol::olDaSetClockSource(ad, ol::kOlInternalClock))) return false;
  if (CheckOLError(711, 0, ol::olDaSetDataFlow(ad, ol::kOlContinuous))) return false;
  // Without wrapping the board stops when its one queued buffer is full, so a finished block is
  // not overwritten before GetOscilData reads it.
  if (CheckOLError(713, 0, ol::olDaSetWrapMode(ad, ol::kOlWrapNone))) return false;
  const f64 hz = GetOscilClockFrequency(param->timeBaseIndex, points, traces);
  if (CheckOLError(714, 0, ol::olDaSetClockFrequency(ad, hz))) return false;
  if (DAQBoard.type == kDT2821 || DAQBoard.type == kDT2827)
    if (CheckOLError(715, 0, ol::olDaSetDmaUsage(ad, 1))) return false;
  // The list position is counted apart from the trace number so that the channel list has no gap:
  // with only trace 1 in use, its channel is entry 0. GetOscilData counts the same way when it
  // unpacks the block.
  u32 entry = 0;
  for (int t = 0; t < kOscilMaxTraces; ++t) {
    const i32 source = static_cast<i32>(OscilSourceTable[t].source);
    if (source == 0) continue;
    const auto channel = static_cast<u32>(CADCChannel::Source2Channel(source));
    if (CheckOLError(716, 0, ol::olDaSetChannelListEntry(ad, entry, channel))) return false;
    if (CheckOLError(718, 0, ol::olDaSetGainListEntry(ad, entry, 1.0))) return false;
    ++entry;
  }
  if (CheckOLError(720, 0, ol::olDaSetChannelListSize(ad, static_cast<u32>(traces)))) return false;
  if (CheckOLError(727, 0, ol::olDaSetTrigger(ad, ol::kOlSoftwareTrigger))) return false;
  if (CheckOLError(721, 0, ol::olDaConfig(ad))) return false;
  ol::OlHandle buffer = 0;
  // One 2-byte sample for each point of each trace: 512 points of two traces take 1024 samples.
  const auto samples = static_cast<u32>(points * traces);
  if (CheckOLError(723, 0, ol::olDmAllocBuffer(0, 0, samples, 2, &buffer))) return false;
  OscilBufNo = buffer;
  // The buffer counts as outstanding from here on, before it is queued, so OscilStop and
  // GetOscilData can still free it when a later step fails and the state stays ready.
  OscilBufFree = 0;
  void* data = nullptr;
  if (CheckOLError(724, 0, ol::olDmGetBufferPtr(buffer, &data))) return false;
  OscilBufPtr = static_cast<u16*>(data);
  if (CheckOLError(725, 0, ol::olDaPutBuffer(ad, buffer))) return false;
  if (CheckOLError(726, 0, ol::olDaStart(ad))) {
    // The queued buffer comes back to the done list, so that the next stop
    // can take it back and free it.
    ol::olDaFlushBuffers(ad);
    return false;
  }
  return true;
}

// Reports a board message taken while acquiring and stops the acquisition.
void HandleAcquisitionMessage(u16 message, u32 wparam, u32 lparam) {
  // A foreign tag is reported, but the message is still acted on and the acquisition still ends.
  if (lparam != kTag)
    ReportError(kInternalError, "StartOscilDA Handle=%x. Expecting %x\n", lparam, kTag);
  char text[80];
  switch (message) {
    case ol::kOlMsgOverrun:
      TracePrintf("%s", "OVER-RUN ERROR - ABORT OSCILLOSCOPE - SHOULD RESTART AUTOMAITCALLY\n");
      break;
    case ol::kOlMsgBufferDone:
    case ol::kOlMsgQueueDone: break;
    case 1124:
    case 1125:
    case 1129:
    case 1130:
    case 1131:
    case 1132:
    case 1133:
    case 1134:
    case 1135:
      std::snprintf(text, sizeof text, "!!msg=0x%X hdass=0x%X lParam=0x%X.\n",
                    static_cast<unsigned>(message), wparam, lparam);
      ReportError(kInternalError, "%s", text);
      break;
    default:
      std::snprintf(text, sizeof text, "!!Unknown msg=0x%X hdass=0x%X lParam=0x%X.\n",
                    static_cast<unsigned>(message), wparam, lparam);
      ReportError(kInternalError, "%s", text);
      break;
  }
  // Every message ends the acquisition, buffer-done included. A block whose message is taken here
  // is therefore released undelivered, and the state is ready for the next StartOscilDA.
  OscilStop();
}

}  // namespace

// A wrong earlier state is reported but not refused: the fields are set afresh and the result is 0
// in any case.
i32 InitOscil(u32 window) {
  if (OscilStts != kOscilOff)
    ReportError(kInternalError, "InitOscil OscilStts=%d", static_cast<int>(OscilStts));
  if (OscilInitialised) ReportError(kInternalError, "%s", "InitOscil OscilInitialised");
  OscilBufNo = 0;
  OscilBufPtr = nullptr;
  OscilBufFree = 1;
  OscilInitialised = 1;
  OscilWindow = window;
  OscilStts = kOscilReady;
  return 0;
}

i16 FinishOscil() {
  i16 result = 1;
  if (OscilStts == kOscilOff) {
    ReportError(kInternalError, "FinishOscil OscilOff=%d", static_cast<int>(OscilStts));
  } else if (OscilInitialised) {
    // Must run while OscilInitialised is still set, since OscilStop returns at once without it and
    // the buffer would stay with the board.
    OscilStop();
    ap_OscilloscopeState(0);
    result = 0;
  } else {
    ReportError(kInternalError, "%s", "FinishOscil OscilInitialised");
  }
  OscilInitialised = 0;
  OscilStts = kOscilOff;
  return result;
}

// Made to be called repeatedly. During an acquisition a call takes at most one board message and
// returns 1; in the ready state it arms a new block, provided that no scan or photodiode
// adjustment is using the board.
i16 StartOscilDA(const wint_OscilParamType* param) {
  switch (OscilStts) {
    case kOscilAcquiring: {
      if (Debug()) TracePrintf("%s", "StartOscilDA: Acquisition in progress\n");
      u16 message = 0;
      u32 wparam = 0, lparam = 0;
      if (!OLGetMessage(&message, &wparam, &lparam)) return 1;
      HandleAcquisitionMessage(message, wparam, lparam);
      return 1;
    }
    case kOscilPaused: return 1;
    case kOscilReady: break;
    default:
      ReportError(kInternalError, "StartOscilDA OscilStts=  %d", static_cast<int>(OscilStts));
      break;
  }
  const i32 mode = ScanMode.load();
  if ((mode != kScanClosed && mode != kScanFinished) || PDAdjustmentInProgress()) {
    if (Debug()) TracePrintf("%s", "D/A board in use - Oscilloscope disabled.\n");
    return 1;
  }
  if (!param) return 1;
  const i32 points = param->points;
  const i32 traces = OscilTraceCount(param);
  if (points < 0 || points > kOscilMaxPoints || !OscilInitialised) {
    ReportError(kInternalError, "dl_StartOscilDA %d %d", static_cast<int>(points),
                static_cast<int>(OscilInitialised));
    return 1;
  }
  // With no trace selected the call succeeds without arming anything, and the state stays ready.
  if (traces == 0) return 0;
  const u32 mask = GetFeatureMask();
  // All four entries are cleared, so none left by the noise analysis is taken for a trace.
  for (auto& e : OscilSourceTable) e = {};
  for (int t = 0; t < kOscilMaxTraces; ++t)
    OscilSourceTable[t].source = SelectableSource(param->trace[t].source, mask);
  // The traces are read against the ADC offsets of the moment.
  DoPreScan(0);
  if (!ArmAcquisition(param, points, traces)) return 1;
  // GetOscilData compares its parameters with this copy. The state changes last, so a failed
  // arming never shows as acquiring.
  std::memcpy(&OscilRunParam, param, sizeof OscilRunParam);
  OscilStts = kOscilAcquiring;
  return 0;
}

// Delivers a block only if the board hands back our buffer and the parameters are those it was
// started with. Whatever the outcome, the buffer is freed at the end, so a block can be fetched
// once at most.
i16 GetOscilData(i16* data, const wint_OscilParamType* param) {
  i16 result = 1;
  // Noted before the work below, because it decides at the end whether the board is reconfigured.
  const bool owned = OscilStts == kOscilAcquiring;
  if (OscilStts == kOscilAcquiring && !OscilBufFree) {
    const i32 points = param ? param->points : 0;
    const i32 traces = param ? OscilTraceCount(param) : 0;
    ol::OlHandle back = 0;
    if (!data || !param || !OscilBufPtr || points < 0 || points > kOscilMaxPoints || traces < 0 ||
        traces > 2) {
      ReportError(kInternalError, "GetOscilData np=%d, ntrace=%d %fp", static_cast<int>(points),
                  static_cast<int>(traces),
                  static_cast<double>(reinterpret_cast<std::uintptr_t>(OscilBufPtr)));
    } else if (CheckOLError(727, 0, ol::olDaGetBuffer(DAQBoard.ad, &back)) == 0) {
      if (back != OscilBufNo) {
        // The block is not complete: its samples are not ours to read yet.
        ReportError(kInternalError, "GetOscilData OscilBufNo %d %d", static_cast<int>(back),
                    static_cast<int>(OscilBufNo));
      } else if (std::memcmp(param, &OscilRunParam, sizeof OscilRunParam) != 0) {
        // The block is dropped when any parameter byte differs from the start. Matching parameters
        // also guarantee that points * traces is the size the buffer was allocated with.
        if (Debug()) TracePrintf("%s", "GetOscilData scan param do not match");
      } else {
        const auto samples = static_cast<u32>(points * traces);
        // Converted in place: the raw codes are gone afterwards and the same memory is read as
        // signed samples.
        ConvertRawData2ImSigned(OscilBufPtr, OscilBufPtr, samples, 1);
        const auto* signed_samples = reinterpret_cast<const i16*>(OscilBufPtr);
        const i32 amp_gain = static_cast<i32>(getHAgain());
        // k is the place in the interleaved block, t the trace. With only trace 1 in use, its
        // samples start at index 0 with stride 1, but its output still starts at data + points.
        i32 k = 0;
        for (int t = 0; t < kOscilMaxTraces; ++t) {
          const i32 source = static_cast<i32>(OscilSourceTable[t].source);
          if (source == 0) continue;
          u32 gain = 1;
          i32 offset = 0;
          ADCChannels.GetGainOffset(&gain, &offset, source);
          // The source comes from the table, not from the parameters, because StartOscilDA may
          // have replaced it by a selectable one.
          OscilConvertTrace(&param->trace[t], signed_samples + k, data + t * points, source, points,
                            static_cast<i32>(gain), offset, amp_gain, traces);
          ++k;
        }
        result = 0;
      }
    }
  } else if (OscilStts == kOscilAcquiring) {
    ReportError(kInternalError, "%s", "GetOscilData Buf Free");
  } else if (OscilStts == kOscilReady) {
    if (Debug()) TracePrintf("%s", "GetOscilData: Acquisition not in progress\n");
  } else if (OscilStts != kOscilOff && OscilStts != kOscilPaused) {
    ReportError(kInternalError, "GetOscilData OscilStts = %d", static_cast<int>(OscilStts));
  }
  // Only an acquisition of ours gives the A/D subsystem back: a stray call
  // must not reset it under a running scan. Single-value mode first, which
  // also takes an unfinished block off the queue so its buffer can be freed.
  if (owned) ConfigureDAQBoard();
  if (OscilBufNo) CheckOLError(730, 0, ol::olDmFreeBuffer(OscilBufNo));
  ForgetBuffer();
  OscilStts = kOscilReady;
  return result;
}

// Releasing a pause does not restart the acquisition; it makes the state ready, and the next
// StartOscilDA arms a block. While off, the request is ignored. The argument is returned as given.
u16 OscilPause(u16 pause) {
  switch (OscilStts) {
    case kOscilOff: break;
    case kOscilAcquiring:
    case kOscilReady:
      if (pause) {
        // OscilStop leaves the state ready, so paused has to be set after it.
        OscilStop();
        OscilStts = kOscilPaused;
      }
      ap_OscilloscopeState(pause);
      break;
    case kOscilPaused:
      if (!pause) OscilStts = kOscilReady;
      ap_OscilloscopeState(pause);
      break;
    default:
      ReportError(kInternalError, "OscilPause OscilStts=%d", static_cast<int>(OscilStts));
      break;
  }
  return pause;
}

// Stops the board, takes the buffer back and frees it, in that order, because the buffer belongs
// to the board while it is queued. In the ready state it still releases a buffer left by a failed
// start; with none outstanding it leaves the board alone.
void OscilStop() {
  if (!OscilInitialised) return;
  switch (OscilStts) {
    case kOscilAcquiring: {
      ol::OlStatus status = ol::olDaAbort(DAQBoard.ad);
      // A block that has just filled ends the acquisition by itself, so "not running" is no error
      // here.
      if (status == ol::kOlNotRunning) status = 0;
      CheckOLError(811, 0, status);
      // Flushing moves the unfinished buffer to the done list, where olDaGetBuffer below can fetch
      // it.
      CheckOLError(812, 0, ol::olDaFlushBuffers(DAQBoard.ad));
      OscilStts = kOscilReady;
      break;
    }
    case kOscilPaused:
    case kOscilReady: break;
    default:
      ReportError(kInternalError, "OscilAbort OscilStts=%d", static_cast<int>(OscilStts));
      break;
  }
  if (OscilBufFree) return;
  ol::OlHandle back = 0;
  if (CheckOLError(808, 0, ol::olDaGetBuffer(DAQBoard.ad, &back)) == 0 && back != OscilBufNo)
    ReportError(kInternalError, "FinishOscil %d %d", static_cast<int>(back),
                static_cast<int>(OscilBufNo));
  CheckOLError(830, 0, ol::olDmFreeBuffer(OscilBufNo));
  ForgetBuffer();
  ConfigureDAQBoard();
}

// A query only, in spite of its name: nothing is stopped. An unknown state is reported and counts
// as busy.
i16 OscilAbort() {
  switch (OscilStts) {
    case kOscilOff:
    case kOscilPaused:
    case kOscilReady: return 0;
    case kOscilAcquiring: return 1;
    default:
      ReportError(kInternalError, "OscilAbort OscilStts=%d", static_cast<int>(OscilStts));
      return 1;
  }
}

// The screen is eight divisions wide and the channels share one clock, so the rate is points / 8
// per division, times the traces. For 512 points, two traces and 1 ms per division: 64 * 2 * 1000
// = 128000 Hz. An unknown code is reported and taken as 10 ms per division.
f64 GetOscilClockFrequency(i32 time_base, i32 points, i32 traces) {
  f64 per_second = 100.0;
  if (time_base >= 1 && time_base <= 27)
    per_second = 1.0 / kTimePerDivision[time_base - 1];
  else
    ReportError(kInternalError, "GetOscilClockFrequency %d", static_cast<int>(time_base));
  return points / 4.0 / 2.0 * traces * per_second;
}

// Codes climb in 1-2-5 steps: 1 gives 0.001, 10 gives 1 and 25 gives 100000. An unknown code is
// reported and read as 10 units per division, the value of code 13.
f64 ConvertOscilSesitivity(u32 code) {
  if (code >= 1 && code <= 25) return kSensitivity[code - 1];
  ReportError(kInternalError, "ConvertOscilSesitivity %d", static_cast<int>(code));
  return 10.0;
}

i32 OscilTraceCount(const wint_OscilParamType* param) {
  if (!param) return 0;
  return (param->trace[0].source != 0 ? 1 : 0) + (param->trace[1].source != 0 ? 1 : 0);
}

// Scales the samples to screen counts, removes the mean or a fitted line according to the trace
// mode, then applies the trace offset and limits the result. Null pointers or no points return 0
// with the output untouched.
i16 OscilConvertTrace(const OscilTraceParam* trace, const i16* first, i16* out, i32 source,
                      i32 points, i32 gain, i32 offset, i32 amp_gain, i32 stride) {
  if (source == 0) return 1;
  if (!trace || !first || !out || points <= 0) return 0;
  points = std::min(points, kOscilMaxPoints);
  // Shared static storage, so the function is not re-entrant. The limit on points above keeps the
  // loops inside it.
  static f32 work[kOscilMaxPoints];
  // Source units per screen count. At 1 unit per division a count is 1 / 255.875 unit, so a value
  // of 2 units lies 511.75 counts from zero.
  const f64 per_count = ConvertOscilSesitivity(trace->sensitivityIndex) / kCountsPerDivision;
  for (i32 j = 0; j < points; ++j) {
    // Widened as a signed number first, so that a negative sample keeps its sign in the unsigned
    // code: -1 becomes 0xFFFFFFFF.
    const auto code =
        static_cast<u32>(static_cast<i32>(first[static_cast<std::size_t>(j) * stride]));
    work[j] = static_cast<f32>(ADC2real(code, source, gain, offset, amp_gain) / per_count);
  }
  if (trace->mode == 4) {  // trace mode; not an acquisition mode
    if (points >= 3)
      FitLineF(work, work, points);
    else
      std::fill(work, work + points, 0.0f);  // a line passes through one or two points
  }
  f64 mean = 0.0;
  if (trace->mode == 2 || trace->mode == 4) {  // trace mode; not an acquisition mode
    for (i32 j = 0; j < points; ++j) mean += work[j];
    mean /= points;
  }
  // The offset is in divisions and moves the trace up when positive. In mode 2 with mean 100 and
  // offset 1 the shift is 100 - 255.875 = -155.875, so a sample at the mean is drawn at 255.
  const f64 shift = mean - trace->offset * kCountsPerDivision;
  for (i32 j = 0; j < points; ++j) {
    // A host record's offset that is not a number draws the trace at 0.
    const f64 raw = static_cast<f64>(work[j]) - shift;
    // Not-a-number is caught before the limits, since clamp would let it through and its
    // conversion to an integer is undefined.
    const f64 v = std::isnan(raw) ? 0.0 : std::clamp(raw, -1024.0, 1023.0);
    out[j] = static_cast<i16>(std::trunc(v));
  }
  return 0;
}
