/*
 * Drives the simulated acquisition board through its olDa and olDm calls and checks what reaches
 * the simulated controller, the KOLT unit and the sample model. The fixture installs a hand-moved
 * clock and a message sink, so an acquisition advances when a test moves the clock and calls
 * DaqService, which posts the messages that become due. Register words written to the digital port
 * are latched by the controller, whose registers then shape what the analogue input reads. Board,
 * controller, sample and KOLTParam are process-wide, so tests reset what they change. A subsystem
 * must be given its data flow and configured before it is used.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/daq_board.h"
#include "platform/kolt_unit.h"
#include "platform/sim_controller.h"
#include "platform/sim_sample.h"

using namespace vorlan::platform;

namespace {

// One call of the message sink. For a finished buffer wparam is the subsystem's handle and lparam
// is the value handed to olDaSetWndHandle.
struct Posted {
  std::uint32_t window, message, wparam, lparam;
};

// Gives a test the default board, a fresh sample and a clock that stands still until it is
// advanced.
class SimBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("VORLAN_DAQ");
    DaqSimReset();
    ResetSimSample();
    previous_ = SetClock(&clock_);
    SetDaqMessageSink([this](std::uint32_t w, std::uint32_t m, std::uint32_t wp, std::uint32_t lp) {
      posted_.push_back({w, m, wp, lp});
    });
  }
  void TearDown() override {
    // The sink's lambda holds this fixture and the installed clock is its member, so both must be
    // taken out before the fixture is destroyed.
    SetDaqMessageSink(nullptr);
    SetClock(previous_);
    ::unsetenv("VORLAN_DAQ");
    DaqSimReset();
  }

  // Opens the board and the subsystem of `type` in single-value mode.
  OlHandle Open(std::uint32_t type) {
    // Zero means that the board has yet to be opened; later calls share the handle. A test that
    // resets the board sets device_ back to 0 so that the next Open initialises it again.
    if (!device_) {
      EXPECT_EQ(olDaInitialize(DaqSimBoardName().c_str(), &device_), kOlSuccess);
    }
    OlHandle ss = 0;
    EXPECT_EQ(olDaGetDASS(device_, type, 0, &ss), kOlSuccess);
    EXPECT_EQ(olDaSetDataFlow(ss, kOlSingleValue), kOlSuccess);
    // The register words are 16 bits wide. The width has to be chosen before olDaConfig, or the
    // port passes just the low byte, as EightBitPortOfA3016LosesTheRegisterByte shows.
    if (type == kOlSsDout) {
      EXPECT_EQ(olDaSetResolution(ss, 16), kOlSuccess);
    }
    EXPECT_EQ(olDaConfig(ss), kOlSuccess);
    return ss;
  }

  // Writes one register through the port in the board's word form.
  void SendRegister(OlHandle dout, int reg, int value) {
    // Register number in bits 8 to 14, value in bits 0 to 7, and bit 15 kept free for the strobe.
    // Register 53 with 0x40 gives 0x3540.
    const auto word = static_cast<std::uint16_t>((reg << 8 | value) & 0x7FFF);
    PortForm form;
    ASSERT_TRUE(DaqPortFormOf(dout, &form));
    if (form == PortForm::kPlain) {
      // The same word goes out with the strobe low, high and low again: 0x3540, 0xB540, 0x3540.
      for (int w : {word | 0, word | 0x8000, word | 0}) olDaPutSingleValue(dout, w, 0, 1.0);
    } else {
      // The other form swaps the two bytes and inverts the bits, which moves the strobe to bit 7.
      // From 0x3540 come 0x4035 swapped and 0xBFCA inverted; clearing bit 7 leaves 0xBF4A, and the
      // three writes are 0xBFCA, 0xBF4A, 0xBFCA.
      const auto w = static_cast<std::uint16_t>(~(word << 8 | word >> 8) & 0xFF7F);
      for (int v : {w | 0x80, w | 0, w | 0x80}) olDaPutSingleValue(dout, v, 0, 1.0);
    }
  }
  // Spreads a 16-bit value over two neighbouring registers, low byte first. 36045 is 0x8CCD, so lo
  // gets 0xCD and lo + 1 gets 0x8C.
  void Send16(OlHandle dout, int lo, int value) {
    SendRegister(dout, lo, value & 0xFF);
    SendRegister(dout, lo + 1, value >> 8 & 0xFF);
  }

  ManualClock clock_;
  Clock* previous_ = nullptr;
  OlHandle device_ = 0;
  std::vector<Posted> posted_;
};

int CollectBoards(const char* board, const char*, void* data) {
  static_cast<std::vector<std::string>*>(data)->push_back(board);
  return 1;
}

}  // namespace

TEST_F(SimBoard, VorlanDaqChoosesTheBoard) {
  struct Case {
    const char* env;
    std::vector<std::string> boards;
  };
  for (const Case& c : {Case{nullptr, {"DT3016"}}, Case{"sim", {"DT3016"}},
                        Case{"sim:DT2821", {"DT2821"}}, Case{"none", {}}}) {
    if (c.env)
      ::setenv("VORLAN_DAQ", c.env, 1);
    else
      ::unsetenv("VORLAN_DAQ");
    // Must follow the change of the variable, so that the simulator starts over under the new
    // setting.
    DaqSimReset();
    std::vector<std::string> boards;
    // Having no board is not an error: with "none" the enumeration succeeds and leaves the list
    // empty.
    EXPECT_EQ(olDaEnumBoards(CollectBoards, &boards), kOlSuccess);
    EXPECT_EQ(boards, c.boards) << (c.env ? c.env : "(unset)");
  }
  // The loop ends with "none" still set. Starting from 1 shows that a failed open writes 0 to the
  // handle.
  OlHandle dev = 1;
  EXPECT_NE(olDaInitialize("DT3016", &dev), kOlSuccess);  // "none": nothing to open
  EXPECT_EQ(dev, 0u);
}

TEST_F(SimBoard, ControllerLatchesWordsInBothForms) {
  // Register 53 = 0x40 as the two board families put it on the port.
  for (const char* board : {"DT2821", "DT2827", "DT3016", "DT3034"}) {
    DaqSimReset();
    DaqSimSetBoard(board);
    // The handle belongs to the board before the reset; zero makes Open initialise the one just
    // selected.
    device_ = 0;
    const OlHandle dout = Open(kOlSsDout);
    const bool plain = std::string(board).starts_with("DT28");
    // The words are spelled out rather than built by SendRegister, so that an error in that helper
    // cannot hide one in the controller.
    const std::vector<int> port =
        plain ? std::vector<int>{0x3540, 0xB540, 0x3540} : std::vector<int>{0xBFCA, 0xBF4A, 0xBFCA};
    for (int v : port) ASSERT_EQ(olDaPutSingleValue(dout, v, 0, 1.0), kOlSuccess);
    const auto journal = SimControllerInstance().Journal();
    // Three port writes make one journal entry: a register is latched once per strobe pulse, not
    // once per write.
    ASSERT_EQ(journal.size(), 1u) << board;
    EXPECT_EQ(journal[0].reg, 0x35);
    EXPECT_EQ(journal[0].value, 0x40);
    EXPECT_EQ(SimControllerInstance().Register(53), 0x40);
  }
}

TEST_F(SimBoard, EightBitPortOfA3016LosesTheRegisterByte) {
  // Until the library selects 16 bits, the DT3016 port carries only the low byte.
  ASSERT_EQ(olDaInitialize("DT3016", &device_), kOlSuccess);
  OlHandle dout = 0;
  ASSERT_EQ(olDaGetDASS(device_, kOlSsDout, 0, &dout), kOlSuccess);
  olDaSetDataFlow(dout, kOlSingleValue);
  olDaConfig(dout);
  // Without the call for 16 bits that Open makes, just 0xCA of 0xBFCA and 0x4A of 0xBF4A get
  // through, so 0x40 does not arrive in register 53.
  for (int v : {0xBFCA, 0xBF4A, 0xBFCA}) olDaPutSingleValue(dout, v, 0, 1.0);
  EXPECT_NE(SimControllerInstance().Register(53), 0x40);
}

TEST_F(SimBoard, InjectedStatusesAndSingleValueRules) {
  const OlHandle da = Open(kOlSsDa);
  // The injected status applies to the next two single writes and then wears off, so the third
  // write succeeds.
  DaqSimFail(DaqOp::kPutSingle, kOlNoCommandResponse, 2);
  EXPECT_EQ(olDaPutSingleValue(da, 0x1234, 0, 1.0), kOlNoCommandResponse);
  EXPECT_EQ(olDaPutSingleValue(da, 0x1234, 0, 1.0), kOlNoCommandResponse);
  EXPECT_EQ(olDaPutSingleValue(da, 0x1234, 1, 1.0), kOlSuccess);
  EXPECT_EQ(DaqSimDacValue(1), 0x1234);
  // The two failed writes leave no record; the one that succeeded does.
  ASSERT_EQ(DaqSimWrites().size(), 1u);
  // The converter takes channel 1, as just shown, and refuses channel 2.
  EXPECT_EQ(olDaPutSingleValue(da, 1, 2, 1.0), kOlBadChannel);
  EXPECT_EQ(olDaSetDataFlow(da, kOlContinuous), kOlNotSupported);
  const OlHandle ad = Open(kOlSsAd);
  // A single read does not fit continuous flow and is refused. Abort is refused as well, since
  // nothing was started.
  olDaSetDataFlow(ad, kOlContinuous);
  std::int32_t value = 0;
  EXPECT_EQ(olDaGetSingleValue(ad, &value, 0, 1.0), kOlDataFlowMismatch);
  EXPECT_EQ(olDaAbort(ad), kOlNotRunning);
  char text[80];
  ASSERT_EQ(olDaGetErrorString(kOlNotRunning, text, sizeof text), kOlSuccess);
  EXPECT_STREQ(text, "Subsystem not running");
  OlHandle again = 0;
  // Open still holds the analogue input, and a subsystem is handed out to one holder at a time.
  EXPECT_EQ(olDaGetDASS(device_, kOlSsAd, 0, &again), kOlSubsystemInUse);
}

TEST_F(SimBoard, SingleReadsFollowTheBiasRegisters) {
  const OlHandle dout = Open(kOlSsDout);
  const OlHandle ad = Open(kOlSsAd);
  // 3277 steps above the middle code of 32768, at 20 V over 65536 steps, come to 1.0001 V.
  Send16(dout, 8, 32768 + 3277);  // bias +1 V (offset binary, +-10 V)
  Send16(dout, 6, 0);             // out of a distance sweep the Z-scan offset leaves Z alone
  std::int32_t code = 0;
  ASSERT_EQ(olDaGetSingleValue(ad, &code, 2, 1.0), kOlSuccess);
  // Undoes the offset binary code: 0 is -10 V, 32768 is 0 V, and one step is about 0.3 mV. That
  // one step is also the tolerance of the comparison below, which takes 1 V for 1 nA.
  const double volts = code * 20.0 / 65536.0 - 10.0;
  const double gap = SimSample().gap0_nm;
  // The current amplifier inverts.
  EXPECT_NEAR(volts, -TunnelCurrentNa(SimControllerInstance().BiasVolts(), gap), 20.0 / 65536.0);
  EXPECT_NEAR(SimControllerInstance().BiasVolts(), 1.0, 1e-3);
}

TEST_F(SimBoard, BuffersCompleteOnTheClockAndPostTheirMessages) {
  const OlHandle ad = Open(kOlSsAd);
  ASSERT_EQ(olDaSetDataFlow(ad, kOlContinuous), kOlSuccess);
  olDaSetWndHandle(ad, 77, 4096);
  olDaSetWrapMode(ad, kOlWrapNone);
  olDaSetClockSource(ad, kOlInternalClock);
  olDaSetClockFrequency(ad, 1000.0);  // 1 ms a sample
  olDaSetChannelListSize(ad, 1);
  olDaSetChannelListEntry(ad, 0, 0);
  olDaSetGainListEntry(ad, 0, 1.0);
  ASSERT_EQ(olDaConfig(ad), kOlSuccess);
  // Two buffers of 100 samples at 1 ms each: the first is due at 100 ms, the second at 200 ms.
  // Buffers are filled and handed back in the order they were queued.
  OlHandle bufs[2];
  for (OlHandle& b : bufs) {
    ASSERT_EQ(olDmAllocBuffer(0, 0, 100, 2, &b), kOlSuccess);
    ASSERT_EQ(olDaPutBuffer(ad, b), kOlSuccess);
  }
  ASSERT_EQ(olDaStart(ad), kOlSuccess);
  // One millisecond short of the due time, nothing may be posted; the next millisecond completes
  // the buffer.
  clock_.AdvanceMs(99);
  DaqService();
  EXPECT_TRUE(posted_.empty());
  clock_.AdvanceMs(1);
  DaqService();
  ASSERT_EQ(posted_.size(), 1u);
  EXPECT_EQ(posted_[0].window, 77u);
  EXPECT_EQ(posted_[0].message, kOlMsgBufferDone);
  EXPECT_EQ(posted_[0].wparam, ad);
  EXPECT_EQ(posted_[0].lparam, 4096u);
  OlHandle got = 0;
  ASSERT_EQ(olDaGetBuffer(ad, &got), kOlSuccess);
  EXPECT_EQ(got, bufs[0]);
  std::uint32_t valid = 0;
  olDmGetValidSamples(got, &valid);
  EXPECT_EQ(valid, 100u);
  // Runs well past the second buffer's end. With wrapping off the queue then runs dry, so the
  // second buffer's message is followed by the queue message and the acquisition stops by itself.
  clock_.AdvanceMs(500);
  DaqService();
  ASSERT_EQ(posted_.size(), 3u);
  EXPECT_EQ(posted_[1].message, kOlMsgBufferDone);
  EXPECT_EQ(posted_[2].message, kOlMsgQueueDone);
  EXPECT_FALSE(DaqSimAdRunning());
  EXPECT_EQ(olDmFreeBuffer(bufs[0]), kOlSuccess);
}

// A time scale runs the acquisition that many times as fast as its clock (a
// scale below 1 is real time); a reset gives back real time.
TEST_F(SimBoard, ATimeScaleCompletesBuffersSoonerUntilTheReset) {
  // Scale 4 divides the 100 ms by four, giving 25. The row without a scale comes right after it,
  // and so proves that the reset cleared the 4. Scale 0.5 does not stretch the time to 200 ms.
  struct Case {
    double scale;  // negative: none set since the reset
    int due_ms;    // when the buffer of 100 samples at 1 kHz completes
  };
  for (const Case& c : {Case{4.0, 25}, Case{-1.0, 100}, Case{0.5, 100}}) {
    SCOPED_TRACE(c.scale);
    DaqSimReset();
    device_ = 0;
    // Messages from the row before would otherwise fail the check that nothing is posted early.
    posted_.clear();
    if (c.scale >= 0) DaqSimSetTimeScale(c.scale);
    const OlHandle ad = Open(kOlSsAd);
    ASSERT_EQ(olDaSetDataFlow(ad, kOlContinuous), kOlSuccess);
    olDaSetWndHandle(ad, 77, 1);
    olDaSetClockFrequency(ad, 1000.0);  // 1 ms a sample
    olDaSetChannelListSize(ad, 1);
    olDaSetChannelListEntry(ad, 0, 0);
    ASSERT_EQ(olDaConfig(ad), kOlSuccess);
    OlHandle buffer = 0;
    ASSERT_EQ(olDmAllocBuffer(0, 0, 100, 2, &buffer), kOlSuccess);
    ASSERT_EQ(olDaPutBuffer(ad, buffer), kOlSuccess);
    ASSERT_EQ(olDaStart(ad), kOlSuccess);
    clock_.AdvanceMs(static_cast<std::uint64_t>(c.due_ms - 1));
    DaqService();
    EXPECT_TRUE(posted_.empty());
    clock_.AdvanceMs(1);
    DaqService();
    ASSERT_FALSE(posted_.empty());
    EXPECT_EQ(posted_[0].message, kOlMsgBufferDone);
    EXPECT_EQ(olDmFreeBuffer(buffer), kOlSuccess);
  }
}

TEST_F(SimBoard, AbortOverrunAndFlush) {
  const OlHandle ad = Open(kOlSsAd);
  olDaSetDataFlow(ad, kOlContinuous);
  olDaSetWndHandle(ad, 5, 16384);
  olDaSetChannelListSize(ad, 1);
  olDaConfig(ad);
  OlHandle b = 0;
  olDmAllocBuffer(0, 0, 10, 2, &b);
  olDaPutBuffer(ad, b);
  // A buffer that is still queued cannot be freed; it has to come back through olDaGetBuffer
  // first.
  EXPECT_EQ(olDmFreeBuffer(b), kOlBufferOnList);
  ASSERT_EQ(olDaStart(ad), kOlSuccess);
  DaqSimSetAbortDelayMs(2500);
  const auto before = clock_.Milliseconds();
  EXPECT_EQ(olDaAbort(ad), kOlSuccess);
  // Abort waits on the installed clock, so the simulated delay moves that clock by 2500 ms and the
  // test does not really wait.
  EXPECT_EQ(clock_.Milliseconds() - before, 2500u);
  OlHandle got = 0;
  olDaGetBuffer(ad, &got);
  // Abort moves the unfinished buffer to the finished ones, where it can be fetched once; the
  // second fetch gives 0.
  EXPECT_EQ(got, b);
  olDaGetBuffer(ad, &got);
  EXPECT_EQ(got, 0u);
  olDaPutBuffer(ad, b);
  ASSERT_EQ(olDaStart(ad), kOlSuccess);
  DaqSimForceOverrun();
  DaqService();
  // The overrun is the sole message: the abort before it posted nothing, and the buffer that was
  // cut short is not reported as done.
  ASSERT_EQ(posted_.size(), 1u);
  EXPECT_EQ(posted_[0].message, kOlMsgOverrun);
  // After the overrun the buffer is still held by the subsystem, and flushing makes it available
  // to olDaGetBuffer again.
  EXPECT_EQ(olDaFlushBuffers(ad), kOlSuccess);
  olDaGetBuffer(ad, &got);
  EXPECT_EQ(got, b);
}

TEST_F(SimBoard, DrivenInputsInterleaveThroughTheChannelList) {
  // Input 4 follows the conversion number, input 5 is steady; the gain list
  // scales what the converter sees.
  DaqSimSetInput(4, [](std::uint64_t k) { return 0.001 * static_cast<double>(k); });
  DaqSimSetInput(5, [](std::uint64_t) { return -2.5; });
  const OlHandle ad = Open(kOlSsAd);
  std::int32_t single = 0;
  ASSERT_EQ(olDaGetSingleValue(ad, &single, 5, 1.0), kOlSuccess);
  // (-2.5 + 10) / 20 x 65536 = 24576.
  EXPECT_EQ(single, 24576);  // -2.5 V in offset binary
  olDaSetDataFlow(ad, kOlContinuous);
  olDaSetWndHandle(ad, 9, 16384);
  olDaSetClockSource(ad, kOlInternalClock);
  olDaSetClockFrequency(ad, 8000.0);
  olDaSetChannelListSize(ad, 2);
  olDaSetChannelListEntry(ad, 0, 4);
  olDaSetChannelListEntry(ad, 1, 5);
  olDaSetGainListEntry(ad, 1, 2.0);
  ASSERT_EQ(olDaConfig(ad), kOlSuccess);
  OlHandle b = 0;
  ASSERT_EQ(olDmAllocBuffer(0, 0, 8, 2, &b), kOlSuccess);
  EXPECT_EQ(DaqSimBufferCount(), 1);
  void* p = nullptr;
  olDmGetBufferPtr(b, &p);
  olDaPutBuffer(ad, b);
  ASSERT_EQ(olDaStart(ad), kOlSuccess);
  // The clock rate counts conversions, not passes through the channel list, so the two inputs
  // share the eight samples, four each.
  clock_.AdvanceMs(1);  // eight conversions at 8 kHz
  DaqService();
  ASSERT_EQ(posted_.size(), 2u);
  EXPECT_EQ(posted_[0].lparam, 16384u);
  const auto* samples = static_cast<const std::uint16_t*>(p);
  // Even places hold input 4, odd ones input 5. The function for input 4 receives the conversion
  // number across both channels, so it sees 0, 2, 4 and 6; at 2 the input is 0.002 V and the code
  // 32774.
  for (int k = 0; k < 8; k += 2) {
    const double volts = 0.001 * k;
    EXPECT_EQ(samples[k], static_cast<std::uint16_t>(std::floor((volts + 10.0) / 20.0 * 65536.0)))
        << k;
    EXPECT_EQ(samples[k + 1], 16384u) << k;  // -5 V after the gain of 2
  }
  DaqSimSetInput(5, nullptr);  // back to the simulated sample: nothing drives input 5
  olDaGetBuffer(ad, &b);
  EXPECT_EQ(olDmFreeBuffer(b), kOlSuccess);
  EXPECT_EQ(DaqSimBufferCount(), 0);
  // Needed before the single read below, which continuous flow would refuse.
  olDaSetDataFlow(ad, kOlSingleValue);
  olDaConfig(ad);
  ASSERT_EQ(olDaGetSingleValue(ad, &single, 5, 1.0), kOlSuccess);
  // The middle code, 0 V.
  EXPECT_EQ(single, 32768);
}

TEST_F(SimBoard, OffsetRegisterShiftsTheAcquiredLine) {
  // Noise would make two passes over the same place differ, and a lattice would add a repeating
  // pattern. Without them the two lines can be compared code by code.
  SimSample().lattice_amp_nm = 0.0;
  SimSample().noise_nm = 0.0;
  SimSample().terrace_nm = 97.0;
  const OlHandle dout = Open(kOlSsDout);
  const OlHandle ad = Open(kOlSsAd);
  SendRegister(dout, 50, 128);  // 512 points a line, the raster drives the probe
  SendRegister(dout, 49, 6);    // 10 us clock
  SendRegister(dout, 53, 1);    // 512 conversions a line: one a pixel
  Send16(dout, 24, 65535 / 4);  // fast span a quarter of the drive
  Send16(dout, 26, 65535 / 4);
  // 512 points have 511 gaps between them.
  const double pixel = SimControllerInstance().FastSpanNm() / 511.0;

  // Acquires one line of 512 samples with the X offset at x_code and Y held at the middle. The
  // conversions take 512 x 10 us = 5.12 ms, so advancing 10 ms is enough to fill the buffer. The
  // samples are copied out before the buffer is freed.
  auto line = [&](int x_code) {
    Send16(dout, 112, x_code);
    Send16(dout, 114, 32768);
    olDaSetDataFlow(ad, kOlContinuous);
    olDaSetWndHandle(ad, 1, 4096);
    olDaSetClockSource(ad, kOlExternalClock);
    olDaSetChannelListSize(ad, 1);
    olDaConfig(ad);
    OlHandle b = 0;
    olDmAllocBuffer(0, 0, 512, 2, &b);
    olDaPutBuffer(ad, b);
    EXPECT_EQ(olDaStart(ad), kOlSuccess);
    clock_.AdvanceMs(10);
    DaqService();
    OlHandle got = 0;
    olDaGetBuffer(ad, &got);
    EXPECT_EQ(got, b);
    void* data = nullptr;
    olDmGetBufferPtr(b, &data);
    const auto* s = static_cast<const std::uint16_t*>(data);
    std::vector<std::uint16_t> out(s, s + 512);
    olDmFreeBuffer(b);
    return out;
  };
  // The X fine code is inverted: lowering it by d moves the probe by +d of the span.
  const int shift = 20;
  // Turns 20 pixels into nanometres and then into a share of the full offset range, which is 300 V
  // times the scanner's nanometres per volt over 65535 codes. Adding 0.5 rounds to the nearest
  // code.
  const int delta =
      static_cast<int>(shift * pixel / (300.0 * SimScanner().nm_per_volt) * 65535.0 + 0.5);
  const auto a = line(32768);
  const auto b = line(32768 - delta);
  EXPECT_NEAR(SimControllerInstance().OffsetXNm() - 0.0, shift * pixel, pixel * 0.05);
  int equal = 0, differ = 0;
  // Point i of the shifted line lies where point i + 20 of the first one was. That leaves 492
  // pairs, of which 12 may differ because the offset is rounded to a whole code.
  for (int i = 0; i + shift < 512; ++i) (a[i + shift] == b[i] ? equal : differ)++;
  EXPECT_GE(equal, 480);
  // Two flat lines would match at every shift; this makes sure there was relief to compare.
  EXPECT_NE(a, b);
  (void)differ;
}

TEST_F(SimBoard, BiasSweepGivesTheCurrentVoltageCurve) {
  const OlHandle dout = Open(kOlSsDout);
  const OlHandle ad = Open(kOlSsAd);
  SendRegister(dout, 52, 4 | 8);  // bias sweep (I-V), fast: 100 us a point
  SendRegister(dout, 51, 0);      // 16 points a curve
  SendRegister(dout, 3, 0x10);    // upwards
  SendRegister(dout, 49, 6);      // the controller clock does not pace the analogue sweep
  Send16(dout, 4, 204);           // amplitude code: about 2 V
  Send16(dout, 12, 32767);        // sweep offset 0 V
  const SimController& c = SimControllerInstance();
  // The amplitude comes to 1.993 V and the offset to -0.15 mV, one half step below zero.
  const double a = 204 * 2 * 20.0 / 4095.0, o = 32767 * 20.0 / 65535.0 - 10.0;
  // Upwards the terms a / 2 and 16a / 32 cancel, so the curve starts at the offset, near 0 V, and
  // reaches about 0.934 V at point 15.
  EXPECT_DOUBLE_EQ(c.SweepLevel(0), o - a / 2 + 16 * a / 32);
  EXPECT_DOUBLE_EQ(c.SweepLevel(15), o - a / 2 + 31 * a / 32);
  EXPECT_DOUBLE_EQ(c.SweepLevel(16), c.SweepLevel(0));  // the next curve
  SendRegister(dout, 3, 0);                             // downwards
  // Downwards the first point is already one step of a / 32 below the offset, about -0.062 V.
  EXPECT_DOUBLE_EQ(c.SweepLevel(0), a / 2 + o - 17 * a / 32);
  SendRegister(dout, 3, 0x10);

  olDaSetDataFlow(ad, kOlContinuous);
  olDaSetWndHandle(ad, 1, 4096);
  olDaSetClockSource(ad, kOlExternalClock);
  olDaSetChannelListSize(ad, 1);
  // Channel 2 is the current input, the one SingleReadsFollowTheBiasRegisters reads.
  olDaSetChannelListEntry(ad, 0, 2);
  olDaConfig(ad);
  OlHandle b = 0;
  olDmAllocBuffer(0, 0, 16, 2, &b);
  olDaPutBuffer(ad, b);
  ASSERT_EQ(olDaStart(ad), kOlSuccess);
  // 16 points at 100 us take 1.6 ms; the extra 0.1 ms makes sure the last one is in.
  clock_.AdvanceUs(1700);
  DaqService();
  void* data = nullptr;
  olDmGetBufferPtr(b, &data);
  const auto* s = static_cast<const std::uint16_t*>(data);
  const double gap = SimSample().gap0_nm;
  // The current amplifier inverts: its output falls as the current rises
  // with the bias.
  for (int k = 0; k < 16; ++k)
    EXPECT_NEAR(s[k] * 20.0 / 65536.0 - 10.0, -TunnelCurrentNa(c.SweepLevel(k), gap),
                20.0 / 65536.0)
        << k;
  EXPECT_GT(s[0], s[15]);
}

TEST(KoltUnit, WritesItsRegistersUnderTheHandedLock) {
  ::unsetenv("VORLAN_DAQ");
  DaqSimReset();
  // KOLTParam outlives the tests, so settings and call list are cleared here and again at the end.
  KOLTParam.ResetUnit();
  OlHandle dev = 0, dout = 0;
  ASSERT_EQ(olDaInitialize("DT3016", &dev), kOlSuccess);
  olDaGetDASS(dev, kOlSsDout, 0, &dout);
  olDaSetDataFlow(dout, kOlSingleValue);
  olDaSetResolution(dout, 16);
  olDaConfig(dout);
  TimedLock lock;
  KOLTParam.InitKOLTControl(1, &lock, dout, 0);
  KOLTParam.SetMode(2);
  KOLTParam.SetFrequency(123.456);
  // The frequency is stored in thousandths as a 32-bit number in two halves: 123.456 becomes
  // 123456, or 0x1E240, with 0xE240 in registers 88 and 89 and 1 in 90 and 91.
  EXPECT_EQ(SimControllerInstance().Register(80), 2);
  EXPECT_EQ(SimControllerInstance().Register16(88, 89) | SimControllerInstance().Register16(90, 91)
                                                             << 16,
            123456);
  // Another writer holds the port: the unit waits 100 ms and drops its write.
  std::atomic<bool> held{false};
  std::thread holder([&] {
    lock.Lock(100);
    held = true;
    // Real time, as this test installs no manual clock. The lock stays taken for 300 ms, longer
    // than the unit's wait of 100 ms, and the flag makes sure it is taken before SetMode is
    // called.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    lock.Unlock();
  });
  while (!held) std::this_thread::yield();
  KOLTParam.SetMode(4);
  holder.join();
  EXPECT_GE(KOLTParam.DroppedWrites(), 1);
  // The dropped write leaves the controller in mode 2 while the unit itself has moved on to 4, so
  // the two disagree until a later write succeeds.
  EXPECT_EQ(SimControllerInstance().Register(80), 2);
  EXPECT_EQ(KOLTParam.GetMode(), 4);
  EXPECT_EQ(KOLTParam.IsFMMode(), 1);
  // Settings belong to the mode's set: the FM set starts at its defaults.
  EXPECT_DOUBLE_EQ(KOLTParam.GetFrequency(-1), 300.0);
  // -1 asks for the set of the current mode. Set 0, used in mode 2, keeps its frequency through
  // the change of mode.
  EXPECT_DOUBLE_EQ(KOLTParam.GetFrequency(0), 123.456);
  const auto calls = KOLTParam.Calls();
  // The call list also records the SetMode whose register write was dropped, which makes it the
  // fourth entry.
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(calls[0], "InitKOLTControl 1, 0");
  EXPECT_EQ(calls[2], "SetFrequency 123.456");
  KOLTParam.SetQFactorStrPtr("Q = %.1f", 250.04);
  EXPECT_EQ(KOLTParam.QFactorText(), "Q = 250.0");
  KOLTParam.ResetUnit();
  DaqSimReset();
}

TEST(KoltUnit, StoredSetsAndOfflineHandOver) {
  KOLTParam.ResetUnit();
  // Offline the unit gets neither a lock nor a port, and its settings can still be changed, stored
  // and restored.
  KOLTParam.InitKOLTControl(0, nullptr, 0, 1);
  EXPECT_TRUE(KOLTParam.Offline());
  KOLTParam.SetAmpV(1.5, 0);
  KOLTParam.StoreCurrentParam();
  EXPECT_EQ(KOLTParam.IsStoreCurrentParam(), 1);
  KOLTParam.SetAmpV(3.0, 0);
  KOLTParam.SetMode(4);
  // Brings back the mode as well as the amplitude: mode 1, which the unit had since its reset, and
  // 1.5 V in place of 3.0.
  KOLTParam.RestoreCurrentParam();
  EXPECT_EQ(KOLTParam.GetMode(), 1);
  EXPECT_DOUBLE_EQ(KOLTParam.GetAmpV(-1, 0), 1.5);
  KOLTParam.ClearStoreCurrentParam();
  EXPECT_EQ(KOLTParam.IsStoreCurrentParam(), 0);
  KOLTParam.ResetUnit();
}

TEST(SimSampleModel, KnownPhysics) {
  ResetSimSample();
  // Noise and lattice are switched off so that heights are whole multiples of the step and can be
  // compared exactly.
  SimSample().noise_nm = 0.0;
  SimSample().lattice_amp_nm = 0.0;
  EXPECT_DOUBLE_EQ(SampleHeightNm(0.0, 0.0), 0.0);
  EXPECT_DOUBLE_EQ(SampleHeightNm(85.0, 3.0), 2 * SimSample().step_nm);
  EXPECT_DOUBLE_EQ(TunnelCurrentNa(0.0, 1.0), 0.0);
  // One tenth of a nanometre more gap: exp(-2) less current.
  EXPECT_NEAR(TunnelCurrentNa(0.5, 1.1) / TunnelCurrentNa(0.5, 1.0), std::exp(-2.0), 1e-12);
  // Hertz: 4/3 x 1 GPa x sqrt(10 nm) x (2 nm)^1.5 - 1 nN, read at 0.05 V/nN.
  EXPECT_NEAR(DeflectionVolts(-2.0),
              (4.0 / 3.0 * std::sqrt(10.0) * std::pow(2.0, 1.5) - 1.0) * 0.05, 1e-12);
  // At zero distance the Hertz term vanishes and the 1 nN of adhesion remains: -1 x 0.05 V.
  EXPECT_NEAR(DeflectionVolts(0.0), -0.05, 1e-12) << "adhesion at contact";
  EXPECT_LT(DeflectionVolts(0.5), 0.0);
  // Sliding friction: 0.3 x (5 nN load + 1 nN adhesion) against the motion.
  EXPECT_NEAR(FrictionVolts(1), 0.3 * 6.0 * 0.1, 1e-12);
  // The sign follows the direction of motion, and without motion there is no friction signal.
  EXPECT_NEAR(FrictionVolts(-1), -0.3 * 6.0 * 0.1, 1e-12);
  EXPECT_EQ(FrictionVolts(0), 0.0);
  ResetSimSample();
}

// The JKR contact through the cantilever: free until the surface, snapped
// in there, held on the way back above it until the branch ends; the
// lowest force on the way back is the pull-off force.
TEST(SimSampleModel, JkrContactSnapsInAndHoldsOnUntilPullOff) {
  // The model remembers whether the tip is in contact, so the result depends on the calls before
  // it and the order of the calls below matters.
  ResetSimSample();
  SimSampleParams& p = SimSample();
  p.jkr_contact = true;
  p.modulus_gpa = 0.11;
  p.tip_radius_nm = 20.0;
  p.adhesion_nn = 5.0;
  EXPECT_EQ(DeflectionVolts(1.0), 0.0);
  EXPECT_LT(DeflectionVolts(0.0), 0.0);
  double lowest = 0.0, held_at_2nm = 0.0;
  // The approach, from 0 down to -10 nm in steps of 0.005 nm. The values are not needed; the calls
  // bring the tip into contact.
  for (int i = 0; i <= 2000; ++i) DeflectionVolts(-i * 0.005);
  // The way back, from -10 to +10 nm. The step with i = 2400 lands on 2 nm, and the comparison
  // allows for rounding in the sum.
  for (int i = 0; i <= 4000; ++i) {
    const double z = -10.0 + i * 0.005, v = DeflectionVolts(z);
    lowest = std::min(lowest, v);
    if (std::fabs(z - 2.0) < 1e-9) held_at_2nm = v;
  }
  // Pull-off at the full adhesion of 5 nN, read at 0.05 V/nN, is -0.25 V.
  EXPECT_NEAR(lowest, -5.0 * 0.05, 1e-4);
  EXPECT_LT(held_at_2nm, -0.1);
  EXPECT_EQ(DeflectionVolts(10.0), 0.0) << "pulled off";
  // The same 2 nm gave less than -0.1 V on the way back. Having been pulled off at 10 nm, the tip
  // now reads zero there.
  EXPECT_EQ(DeflectionVolts(2.0), 0.0) << "free again on the next approach";
  ResetSimSample();
}
