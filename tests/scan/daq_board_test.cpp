// Board detection, the single-value A/D and D/A paths, the status check and
// the abort, run against the simulated board of every type.
#include <chrono>
#include <cstring>
#include <thread>

#include "board_test_support.h"
#include "scan/hardware/adc_codes.h"

namespace ol = vorlan::platform;

namespace {
// SaveBlock is a plain function with no test object to write to, so what it receives is kept at
// file scope. The keys pile up from call to call, which is why a test clears them before it
// starts.
std::vector<std::string> g_saved_keys;
OptionFlagParamType g_saved_flags;
bool SaveBlock(const char* key, const void* data, std::size_t size) {
  g_saved_keys.emplace_back(key);
  // The size is what identifies the option block. A block of another size leaves g_saved_flags as
  // it was, but its key is still recorded.
  if (size == sizeof g_saved_flags) std::memcpy(&g_saved_flags, data, size);
  return true;
}
}  // namespace

// The lookup tolerates text around a known name, as in "DT3016 PCI", and is case-sensitive, so
// "dt3016" gives -1 just as an unknown board does. A string holding two known names still gives
// one type, here DT2827.
TEST(DAQBoardType, FirstMatchingNameDecides) {
  struct Case {
    const char* name;
    i32 type;
  } cases[] = {{"DT3016 PCI", kDT3016}, {"DT2827 DT3016", kDT2827},
               {"DT2821-G", kDT2821},   {"DT3034", kDT3034},
               {"dt3016", -1},          {"DT9999", -1}};
  for (const Case& c : cases) EXPECT_EQ(DAQBoardTypeFromName(c.name), c.type) << c.name;
}

TEST_F(BoardTest, EveryBoardTypeOpensWithItsFormat) {
  // The type number doubles as the index into kBoards, so that table must keep the order of the
  // type constants.
  for (int type = 0; type < 4; ++type) {
    Open(kBoards[type]);
    EXPECT_STREQ(DAQBoard.name, kBoards[type]);
    EXPECT_EQ(DAQBoard.type, type);
    EXPECT_EQ(DAQBoard.ad_format.encoding, 200u);
    // The DT2821 is the one 12-bit board here: its shift of 4 is the 16 - 12 unused bits and its
    // highest code is 2^12 - 1 = 4095. The 16-bit boards need no shift and end at 65535.
    EXPECT_EQ(DAQBoard.ad_format.resolution, type == kDT2821 ? 12 : 16);
    EXPECT_EQ(DAQBoard.ad_format.shift, type == kDT2821 ? 4 : 0);
    EXPECT_EQ(DAQBoard.ad_format.max_mv, 10000);
    EXPECT_EQ(DAQBoard.ad_format.min_mv, -10000);
    EXPECT_EQ(DAQBoard.ad_format.high_code, type == kDT2821 ? 4095 : 65535);
    EXPECT_GT(DAQBoard.max_clock_hz, 0.0);
    // Closing inside the loop shows that each type gives its device back and clears ControllerOpen
    // before the next board is opened.
    stm_close();
    EXPECT_EQ(ol::DaqSimOpenDevices(), 0);
    EXPECT_EQ(ControllerOpen.load(), 0);
  }
  EXPECT_TRUE(ErrorLines("ERROR").empty());
}

TEST_F(BoardTest, UnknownBoardNameFailsWithConfigurationError) {
  ol::DaqSimSetBoard("DT9999");
  // stm_init returns 0 on failure. Unlike a missing board, an unknown name leads to a logged
  // configuration error.
  EXPECT_EQ(stm_init(), 0);
  EXPECT_EQ(ErrorLines("ERROR : Incorrect DT2821 configuration").size(), 1u);
}

TEST_F(BoardTest, NoBoardAsksForOfflineModeYes) {
  ol::DaqSimSetBoard("");
  SetOptionFlagWriter(SaveBlock);
  g_saved_keys.clear();
  // One single internal entry is set beforehand, so that its clearing by the switch to offline
  // mode can be seen in the saved block.
  dl_GetOptionFlagParamPtr()->flag[9] = 1;
  ol::DefaultUi().SetRule("OFFLINE mode?", ol::kIdYes);
  EXPECT_EQ(stm_init(), 0);
  EXPECT_EQ(ControllerOpen.load(), 0);
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, " No Open Layer boards!!!");
  EXPECT_EQ(boxes[0].caption, "Error");
  EXPECT_EQ(boxes[1].text,
            "DT-Open Layers board was not found.\nDo you want to use Vorlan in the OFFLINE mode?");
  EXPECT_EQ(boxes[1].style & 0xFF, ol::kMbYesNo | ol::kMbIconHand);
  // Searching backwards from position 0 makes this a prefix test; whatever follows the first
  // sentence is not checked.
  EXPECT_EQ(
      boxes[2].text.rfind("Vorlan will run in the OFFLINE mode after it has been restarted.", 0),
      0u);
  EXPECT_EQ(AllInternalFlag.load(), 1);
  EXPECT_EQ(IntClkFlag.load(), 1);
  EXPECT_EQ(IntSkpmFlag.load(), 1);
  // The whole answer is saved in one write under one key. The start still fails with 0, since
  // offline mode takes effect after a restart.
  ASSERT_EQ(g_saved_keys, std::vector<std::string>{"UserOptionFlag"});
  EXPECT_EQ(g_saved_flags.flag[kOptionAllInternal], 1);
  EXPECT_EQ(g_saved_flags.flag[9], 0);  // the single internal entries are cleared
  // The writer outlives the test, so it is taken out again to keep later tests from saving into
  // these globals.
  SetOptionFlagWriter(nullptr);
}

TEST_F(BoardTest, NoBoardAsksForOfflineModeNo) {
  ::setenv("VORLAN_DAQ", "none", 1);
  // The reset follows the change to the environment, so that the simulator starts over with no
  // board. The test above gets the same state through an empty board name.
  ol::DaqSimReset();
  ol::DefaultUi().SetRule("OFFLINE mode?", ol::kIdNo);
  EXPECT_EQ(stm_init(), 0);
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[2].text,
            "Vorlan cannot start up.\nPlease restart after installing the DT-Open Layers board "
            "completely.");
  // Answering No must leave both the running flag and the stored option at 0, or the next start
  // would go offline without being asked to.
  EXPECT_EQ(AllInternalFlag.load(), 0);
  EXPECT_EQ(dl_GetOptionFlagParamPtr()->flag[kOptionAllInternal], 0);
}

// Offline, stm_init succeeds with 1 without opening a device, and the board is described as a
// DT3016 so that code depending on its type and format still has values to work with.
TEST_F(BoardTest, OfflineModeTouchesNothing) {
  AllInternalFlag = 1;
  EXPECT_EQ(stm_init(), 1);
  EXPECT_EQ(ol::DaqSimOpenDevices(), 0);
  EXPECT_STREQ(DAQBoard.name, "DT3016");
  EXPECT_EQ(DAQBoard.type, kDT3016);
  // The 7 is a marker that shows whether a call wrote its output. ReadADCValue replaces it with
  // 0x8000, while AL_ADC_VALUE returns 0 and leaves it alone, so callers of the latter cannot take
  // 0 as proof of a new value.
  i32 value = 7;
  EXPECT_EQ(ReadADCValue(0, 1, &value), 0);
  EXPECT_EQ(value, 0x8000);
  value = 7;
  EXPECT_EQ(AL_ADC_VALUE(0, 1, &value), 0);
  EXPECT_EQ(value, 7);
  const i32 dac = 0x1234;
  EXPECT_EQ(AL_DAC_VALUE(0, &dac), 0u);
  // Even a real error status comes back as 0 here and must not abort the scan, which the ScanMode
  // check below confirms.
  EXPECT_EQ(CheckOLError(1, 1, 91), 0u);
  EXPECT_EQ(OLAbort(0), 0u);
  stm_setreg(53, 0x40);
  EXPECT_TRUE(ol::DaqSimWrites().empty());
  EXPECT_EQ(ScanMode.load(), kScanIdle);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(BoardTest, DacValueScalingAndReversedChannels) {
  // On the 12-bit board the value is shifted right by 4, so 0x1230 is written as 0x123; the 16-bit
  // board gets it unchanged.
  const i32 value = 0x1230;
  Open("DT2821");
  EXPECT_EQ(AL_DAC_VALUE(0, &value), 0u);
  Open("DT3016");
  ReverseDacsFlag = 1;
  EXPECT_EQ(AL_DAC_VALUE(0, &value), 0u);
  EXPECT_EQ(AL_DAC_VALUE(0, nullptr), 0u);  // nothing to write
  const auto writes = DacWrites();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].channel, 1u);
  EXPECT_EQ(writes[0].value, 0x1230);
  // Channel 0 still holds the first board's value, which shows that the reversed write went to
  // channel 1 and did not touch channel 0 as well.
  EXPECT_EQ(ol::DaqSimDacValue(0), 0x123);  // from the DT2821 (12-bit) write
}

TEST_F(BoardTest, DacStatus91IsRetriedFourTimes) {
  Open("DT3016");
  const i32 value = 100;
  // Three failures leave the fourth attempt to succeed, and a recovered write is not logged. Four
  // failures, as below, use up all attempts, so the count separates the last good case from the
  // first bad one.
  ol::DaqSimFail(ol::DaqOp::kPutSingle, ol::kOlNoCommandResponse, 3);
  EXPECT_EQ(AL_DAC_VALUE(0, &value), 0u);
  EXPECT_EQ(DacWrites().size(), 1u);
  EXPECT_TRUE(ErrorLines("ERROR").empty());

  ol::DaqSimFail(ol::DaqOp::kPutSingle, ol::kOlNoCommandResponse, 4);
  EXPECT_EQ(AL_DAC_VALUE(0, &value), 91u);
  EXPECT_EQ(ErrorLines("ERROR : DT3016: No Command Response from Hardware").size(), 1u);
  EXPECT_EQ(ControllerOpen.load(), 1);  // after start-up: only reported

  // Clearing LibraryInitialised puts the code back into its start-up phase, where the same status
  // also closes the controller.
  LibraryInitialised = 0;
  ol::DaqSimFail(ol::DaqOp::kPutSingle, ol::kOlNoCommandResponse, 4);
  EXPECT_EQ(AL_DAC_VALUE(0, &value), 91u);
  EXPECT_EQ(ControllerOpen.load(), 0);  // during start-up: the controller counts as missing
  // The journal is emptied first, so an empty list below means that stm_setreg sent nothing once
  // ControllerOpen was 0.
  ol::DaqSimClearWrites();
  stm_setreg(53, 1);
  EXPECT_TRUE(PortWrites().empty());
}

TEST_F(BoardTest, BusyLocksDoNotTouchTheBoard) {
  Open("DT3016");
  std::atomic<bool> held{false};
  // The locks must be held by another thread, because ownership goes by thread: this one has to
  // find them busy, and its UnlockADC has to be refused.
  std::thread holder([&] {
    DAQBoard.da_lock->Lock(100);
    DAQBoard.ad_lock->Lock(100);
    held = true;
    // The hold has to outlast the three calls made below by the main thread. If it ended sooner,
    // they could get the locks and the busy results would not appear.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    DAQBoard.ad_lock->Unlock();
    DAQBoard.da_lock->Unlock();
  });
  while (!held) std::this_thread::yield();
  const i32 value = 5;
  EXPECT_EQ(AL_DAC_VALUE(0, &value), kDacBusy);  // not success: callers keep their cache
  i32 read = 0;
  EXPECT_EQ(ReadADCValue(0, 1, &read), 1);
  EXPECT_EQ(UnlockADC(), 1);  // not the holder: nothing released
  holder.join();
  EXPECT_TRUE(ol::DaqSimWrites().empty());
}

TEST_F(BoardTest, AReadTheBoardFailsIsNoValueReportedOnceAndCounted) {
  Open("DT3016");
  // A read can fail at different steps of setting up or fetching the value. Whichever step fails,
  // its status is returned, counted once and logged once.
  for (ol::DaqOp op : {ol::DaqOp::kGetSingle, ol::DaqOp::kDataFlow, ol::DaqOp::kConfig}) {
    SCOPED_TRACE(static_cast<int>(op));
    // Log and counter carry over from pass to pass, so each pass compares against its own starting
    // values.
    const std::size_t errors = ErrorLines("ERROR").size();
    const u32 failed = FailedADCReads();
    ol::DaqSimFail(op, ol::kOlNoCommandResponse);
    i32 code = 7;
    EXPECT_EQ(ReadADCValue(2, 1, &code), static_cast<i32>(ol::kOlNoCommandResponse));
    EXPECT_EQ(FailedADCReads(), failed + 1);
    EXPECT_EQ(ErrorLines("ERROR : DT3016: No Command Response from Hardware").size(), errors + 1);
    if (op == ol::DaqOp::kGetSingle) {
      EXPECT_EQ(code, 0x8000);
    }
    // The lock was given back and the next read is a value again.
    EXPECT_EQ(ReadADCValue(2, 1, &code), 0);
    EXPECT_EQ(FailedADCReads(), failed + 1);
  }
}

TEST_F(BoardTest, SingleReadsConvertTheSimulatedSignal) {
  for (const char* board : {"DT2821", "DT3016"}) {
    Open(board);
    // Park the probe and give the bias: channel 2 carries the tunnel current.
    stm_setreg16_and_store(8, 9, 32768 + 1638);  // +0.5 V
    stm_setreg16_and_store(6, 7, 32768);
    const double volts =
        ol::SimControllerInstance().SignalVolts(2, ol::SimControllerInstance().ProbeParked());
    i32 code = 0;
    ASSERT_EQ(ReadADCValue(2, 1, &code), 0);
    const int bits = DAQBoard.ad_format.resolution;
    // The code is signed with 0 at 0 V, and the tolerance is one step of the converter: 20 / 4096
    // = 4.9 mV at 12 bits, 20 / 65536 = 0.3 mV at 16.
    EXPECT_NEAR(code * 20.0 / (1 << bits), volts, 20.0 / (1 << bits)) << board;
    i32 direct = 0;
    // AL_ADC_VALUE is called with the A/D lock already held by the caller, whereas ReadADCValue
    // takes and releases it itself. Both must give the same code for an unchanged signal.
    ASSERT_EQ(LockADC(), 0);
    EXPECT_EQ(AL_ADC_VALUE(2, 1, &direct), 0u);
    EXPECT_EQ(UnlockADC(), 0);
    EXPECT_EQ(direct, code);
    stm_close();
  }
}

TEST_F(BoardTest, CheckOLErrorReportsAndAbortsOnFatal) {
  Open("DT3034");
  EXPECT_EQ(CheckOLError(40, 0, 0), 0u);
  // The status is handed back and reported, but the scan state stays idle; 0x14 below is returned
  // in the same way and also sets kScanAborted.
  EXPECT_EQ(CheckOLError(40, 0, 0x3D), 0x3Du);
  EXPECT_EQ(ScanMode.load(), kScanIdle);
  // With DebugFlag on, the logged line also carries the first two arguments, here cn=41 and wu=1,
  // to tell which call failed.
  DebugFlag = 1;
  EXPECT_EQ(CheckOLError(41, 1, 0x14), 0x14u);
  EXPECT_EQ(ScanMode.load(), kScanAborted);
  EXPECT_EQ(ErrorLines("ERROR : DT3034: A/D Overrun Error").size(), 1u);
  EXPECT_EQ(ErrorLines("ERROR : DT3034: Subsystem in use (cn=41 wu=1)").size(), 1u);
}

TEST_F(BoardTest, AbortOfAnIdleSubsystemCountsAsSuccess) {
  Open("DT3016");
  EXPECT_EQ(OLAbort(DAQBoard.ad), 0u);
  EXPECT_TRUE(ErrorLines("ERROR").empty());
  // Online, a zero handle is an error that is returned and logged, while offline the same call
  // gives 0.
  EXPECT_EQ(OLAbort(0), ol::kOlBadSubsystemHandle);  // other statuses are reported
  EXPECT_EQ(ErrorLines("Invalid Subsystem Handle").size(), 1u);
}

TEST_F(BoardTest, ConfigureGoesOnAfterAFailureAndReturnsTheLastOne) {
  Open("DT3016");
  // Two separate steps fail once each with different codes. Getting 0x09 rather than 0x2A shows
  // that the later failure replaces the earlier one and that configuration did not stop at the
  // reset.
  ol::DaqSimFail(ol::DaqOp::kReset, 0x2A, 1);
  ol::DaqSimFail(ol::DaqOp::kGetEncoding, 0x09, 1);
  EXPECT_EQ(ConfigureDAQBoard(), 0x09u);
  EXPECT_EQ(DAQBoard.ad_format.resolution, 16);
  stm_setreg(53, 0x40);  // the port still works: later steps ran
  EXPECT_EQ(ol::SimControllerInstance().Register(53), 0x40);
}

// Two's complement becomes offset binary by flipping the sign bit: at 12 bits 0x0800 turns into 0
// and 0x07FF into 0x0FFF, at 16 bits 0 turns into 0x8000.
TEST_F(BoardTest, CodeConversions) {
  DAQBoard.type = kDT2821;
  EXPECT_EQ(ADC2obin(0x0800), 0x0000);
  EXPECT_EQ(ADC2obin(0x07FF), 0x0FFF);
  DAQBoard.type = kDT3016;
  EXPECT_EQ(ADC2obin(0x0000), 0x8000);
  // A type outside the known boards has no defined width, so the result is 0 and the type number
  // is logged.
  DAQBoard.type = 7;
  EXPECT_EQ(ADC2obin(0x1234), 0);
  EXPECT_EQ(ErrorLines("ADC2obin 7").size(), 1u);
  EXPECT_EQ(Signed2OffsetBinary16(-1), 0x7FFF);
  EXPECT_EQ(OffsetBinary2Signed16(0), -32768);
  EXPECT_EQ(Signed2OffsetBinary12(-1), 0x7FF);
  EXPECT_EQ(OffsetBinary2Signed12(4095), 2047);
  // The N variants take their width from ad_format.resolution and not from the board type, which
  // is still 7 here. At 12 bits the offset is 2048, so -2048 gives 0 and 4095 gives 2047.
  DAQBoard.ad_format.resolution = 12;
  EXPECT_EQ(Signed2OffsetBinaryN(-2048), 0u);
  EXPECT_EQ(OffsetBinary2SignedN(0), -2048);
  EXPECT_EQ(OffsetBinary2SignedN(4095), 2047);
  DAQBoard.ad_format.resolution = 16;
  EXPECT_EQ(OffsetBinary2SignedN(0x8000), 0);
}
