/*
 * Measures the minimum, maximum and mean of several input channels, one block of samples at a
 * time. StartNoiseAnalysis has SetupNoiseAnalysis configure the board, queue a single buffer and
 * start it; the scan tick then calls ProcessNoiseAnalysis, which polls the driver's messages and
 * hands a finished block to BlockDone. That analyses and frees the buffer and, while ScanMode is
 * still kScanNoise, sets up the next one. NoiseBufNo and NoiseBufPtr describe the buffer in
 * flight, and kScanNoiseAborting lets the current block finish before the state becomes
 * kScanFinished.
 */
#include "scan/engine/noise_analysis.h"

#include "base/errors.h"
#include "base/messages.h"
#include "base/timers.h"
#include "scan/engine/acquisition_buffers.h"
#include "scan/engine/oscilloscope.h"
#include "scan/engine/scan_info.h"
#include "scan/engine/scan_state.h"
#include "scan/engine/scan_variables.h"
#include "scan/engine/spm_condition.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/controller_port.h"
#include "scan/hardware/daq_board.h"
#include "scan/hardware/message_ring.h"
#include "scan/hardware/option_flags.h"
#include "scan/hardware/raw_conversion.h"

namespace ol = vorlan::platform;

ol::OlHandle NoiseBufNo = 0;
u16* NoiseBufPtr = nullptr;
u32 NoiseStartTime = 0;
u32 NoiseTimeOut = kNoiseTimeOutMs;

namespace {

constexpr u32 kTag = kTagNoise;
constexpr f64 kNoiseClockHz = 8000.0;

// The board's gain of a channel: the 12-bit boards know no gain above 8,
// the 16-bit ones take the larger codes sixteen times smaller.
f64 BoardGain(u32 g) {
  if (g <= 8) return static_cast<f64>(g);
  if (DAQBoard.type == kDT2821 || DAQBoard.type == kDT2827) return 1.0;
  // Code 32 gives a gain of 2, code 128 a gain of 8.
  return static_cast<f64>(g / 16);
}

void ForgetBuffer() {
  NoiseBufNo = 0;
  NoiseBufPtr = nullptr;
}

// The block is overdue: the acquisition is taken down and the analysis ends.
void EndOnTimeOut() {
  const ol::OlHandle ad = DAQBoard.ad;
  ol::OlStatus status = ol::olDaAbort(ad);
  // An acquisition that has already stopped is no error here.
  if (status == ol::kOlNotRunning) status = 0;
  CheckOLError(540, 0, status);
  // The flush moves a buffer still waiting to the done queue, where olDaGetBuffer can fetch it to
  // be freed.
  CheckOLError(541, 0, ol::olDaFlushBuffers(ad));
  ol::OlHandle back = 0;
  CheckOLError(8, 0, ol::olDaGetBuffer(ad, &back));
  if (back) CheckOLError(10, 0, ol::olDmFreeBuffer(back));
  if (back == NoiseBufNo) ForgetBuffer();
  CheckOLError(19, 0, ol::olDaReset(ad));
  ScanMode = kScanFinished;
}

void BlockDone() {
  ol::OlHandle back = 0;
  if (CheckOLError(527, 0, ol::olDaGetBuffer(DAQBoard.ad, &back))) return;
  // NoiseBufPtr points into the buffer NoiseBufNo and no other, so a different handle is reported
  // and its data left unread.
  if (back != NoiseBufNo)
    ReportError(kInternalError, "NoiseAnalysis %d %d", static_cast<int>(back),
                static_cast<int>(NoiseBufNo));
  else
    AnalyseNoiseBuffer(NoiseBufPtr);
  if (back) {
    if (CheckOLError(530, 0, ol::olDmFreeBuffer(back))) return;
    if (back == NoiseBufNo) ForgetBuffer();
  }
  // A setup that fails leaves ScanMode at kScanNoise and NoiseStartTime at the old block's start,
  // so the time-out in ProcessNoiseAnalysis still ends the run.
  const i32 state = ScanMode.load();
  if (state == kScanNoise)
    SetupNoiseAnalysis();
  else if (state == kScanNoiseAborting)
    ScanMode = kScanFinished;
}

}  // namespace

void StartNoiseAnalysis() {
  if (!ControllerOpen.load() || NoSpmFlag.load()) {
    ReportError(err::kSpmNotPresent);
    return;
  }
  // Setup must come first: it fills OscilSourceTable, from which the displayed channels are taken
  // below, and a failed setup leaves ScanMode as it was.
  if (SetupNoiseAnalysis() != 0) return;
  ScanMode = kScanNoise;
  // The information display names the four channels being measured.
  for (u32 i = 0; i < kNoiseChannels; ++i)
    ScanChannels[i] = {static_cast<i32>(OscilSourceTable[i].source), 1};
  ShowScanInfo(1, nullptr, nullptr, nullptr);
}

i16 SetupNoiseAnalysis() {
  OscilStop();
  CaptureSPMCondition();
  const ol::OlHandle ad = DAQBoard.ad;
  if (CheckOLError(2510, 0, OLInitMessageQueue(ad, kTag, 0))) return 1;
  if (CheckOLError(509, 0, ol::olDaSetWndHandle(ad, ScanHostWindow, kTag))) return 1;
  // The blocks are timed by the board's own clock at 8 kHz, whatever clock
  // the last acquisition left selected.
  if (CheckOLError(3512, 0, ol::olDaSetClockSource(ad, ol::kOlInternalClock))) return 1;
  if (CheckOLError(3511, 0, ol::olDaSetDataFlow(ad, ol::kOlContinuous))) return 1;
  // Without wrapping, the board stops when its queue is empty; with one buffer queued, each start
  // yields one block.
  if (CheckOLError(2513, 0, ol::olDaSetWrapMode(ad, ol::kOlWrapNone))) return 1;
  if (CheckOLError(3514, 0, ol::olDaSetClockFrequency(ad, kNoiseClockHz))) return 1;
  if (DAQBoard.type == kDT2821 || DAQBoard.type == kDT2827)
    if (CheckOLError(2515, 0, ol::olDaSetDmaUsage(ad, 1))) return 1;
  for (u32 i = 0; i < kNoiseChannels; ++i) {
    const i32 source = ADCChannels.GetSrc(static_cast<i32>(i));
    OscilSourceTable[i] = {static_cast<u32>(source), 0};
    const auto channel = static_cast<u32>(CADCChannel::Source2Channel(source));
    if (CheckOLError(3516, 0, ol::olDaSetChannelListEntry(ad, i, channel))) return 1;
    if (CheckOLError(2518, 0,
                     ol::olDaSetGainListEntry(ad, i, BoardGain(ADCChannels.GetGain(source)))))
      return 1;
  }
  if (CheckOLError(520, 0, ol::olDaSetChannelListSize(ad, kNoiseChannels))) return 1;
  if (CheckOLError(2521, 0, ol::olDaConfig(ad))) return 1;
  NoiseTimeOut = kNoiseTimeOutMs;
  ol::OlHandle buffer = 0;
  if (CheckOLError(523, 0, ol::olDmAllocBuffer(0, 0, kNoiseSamples, 2, &buffer))) return 1;
  NoiseBufNo = buffer;
  void* data = nullptr;
  // Until olDaPutBuffer succeeds the buffer is not queued, so it has to be freed here.
  if (CheckOLError(524, 0, ol::olDmGetBufferPtr(buffer, &data)) ||
      CheckOLError(525, 0, ol::olDaPutBuffer(ad, buffer))) {
    CheckOLError(526, 0, ol::olDmFreeBuffer(buffer));
    ForgetBuffer();
    return 1;
  }
  NoiseBufPtr = static_cast<u16*>(data);
  if (CheckOLError(526, 0, ol::olDaStart(ad))) return 1;
  // Restarted for each block, so the time-out covers one block and not the whole analysis.
  StartTimer(&NoiseStartTime);
  return 0;
}

void ProcessNoiseAnalysis() {
  u16 message = 0;
  u32 wparam = 0, lparam = 0;
  // One message is handled per call, and the time-out is looked at only when none is waiting, so a
  // block that has already reported completion is not taken for overdue.
  if (OLGetMessage(&message, &wparam, &lparam)) {
    if (lparam != kTag)
      ReportError(kInternalError, "ProcessNoiseAnalysis %x. Expecting %x\n", lparam, kTag);
    switch (message) {
      case ol::kOlMsgBufferDone: BlockDone(); break;
      case ol::kOlMsgQueueDone: break;
      case ol::kOlMsgOverrun:
        ReportError(err::DriverStatus(ol::kOlOverrun), "%s",
                    "");  // a driver status takes a format and its text
        break;
      default:
        ReportDriverMessage("ProcessNoiseAnalysis", IsDriverErrorMessage(message), message, wparam,
                            lparam);
        break;
    }
    return;
  }
  // A stop request waits for the block in progress, but not beyond its
  // time-out: a block that never completes must not hold the state at 512.
  const i32 state = ScanMode.load();
  if ((state == kScanNoise || state == kScanNoiseAborting) &&
      ElapsedTime(NoiseStartTime) > NoiseTimeOut)
    EndOnTimeOut();
}

void AnalyseNoiseBuffer(u16* block) {
  if (!block) return;
  i32 minimum[kNoiseChannels], maximum[kNoiseChannels], sum[kNoiseChannels];
  for (u32 c = 0; c < kNoiseChannels; ++c) {
    minimum[c] = 32767;
    maximum[c] = -32767;
    sum[c] = 0;
  }
  for (u32 g = 0; g < kNoiseGroups; ++g) {
    for (u32 c = 0; c < kNoiseChannels; ++c) {
      // The channels are interleaved: with four channels, group 2 of channel 1 is block[9]. The
      // reference makes the conversion below happen in place, so a block must be analysed only
      // once.
      u16& sample = block[g * kNoiseChannels + c];
      const i32 value = ConvertADCEncoding(sample);
      sample = static_cast<u16>(value);
      // Restores the sign of the stored 16 bits: 0xFFFF becomes -1.
      const i32 v = static_cast<i16>(sample);
      if (v < minimum[c]) minimum[c] = v;
      if (v > maximum[c]) maximum[c] = v;
      sum[c] += v;
    }
  }
  for (u32 c = 0; c < kNoiseChannels; ++c) {
    ScanRawMin[c] = static_cast<i16>(minimum[c]);
    ScanRawMax[c] = static_cast<i16>(maximum[c]);
    // The cast keeps the division signed for negative sums; the mean is cut toward zero, so -7
    // over 4 groups would give -1.
    const i32 mean = sum[c] / static_cast<i32>(kNoiseGroups);
    // Both of these carry the mean; the extremes are in ScanRawMin and ScanRawMax.
    ScanRawMinL[c] = mean;
    ScanRawMaxL[c] = mean;
  }
  ShowScanInfo(0, nullptr, nullptr, nullptr);
}
