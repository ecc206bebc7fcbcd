// The controller register protocol on the port of every board type, the
// register shadow, the port lock and the opening of the controller.
#include <atomic>
#include <chrono>
#include <thread>

#include "base/afm_modes.h"
#include "board_test_support.h"
#include "scan/hardware/scan_control.h"

namespace ol = vorlan::platform;

// A register write becomes three port words: the word, the word with bit 15 set as the strobe, and
// the word again. Register 53 (0x35) with 0x40 gives 0x3540, 0xB540, 0x3540 on the DT28xx boards.
// The DT30xx boards take the same words complemented and with their bytes swapped: 0x3540 becomes
// 0xCABF, then 0xBFCA.
TEST_F(BoardTest, ControllerWordsReachThePortInTheBoardsForm) {
  struct Case {
    const char* board;
    std::vector<int> port;
  } cases[] = {{"DT2821", {0x3540, 0xB540, 0x3540}},
               {"DT2827", {0x3540, 0xB540, 0x3540}},
               {"DT3016", {0xBFCA, 0xBF4A, 0xBFCA}},
               {"DT3034", {0xBFCA, 0xBF4A, 0xBFCA}}};
  for (const Case& c : cases) {
    Open(c.board);
    // Read before the write: the start-up default here is 0x62, so a setter that also stored 0x40
    // would be noticed.
    const u8 shadow = ControllerRegisterShadow[53];
    stm_setreg(53, 0x40);
    EXPECT_EQ(PortWrites(), c.port) << c.board;
    EXPECT_EQ(ol::SimControllerInstance().Register(53), 0x40) << c.board;
    EXPECT_EQ(ControllerRegisterShadow[53], shadow) << "stm_setreg leaves the shadow";
    stm_close();
  }
}

// Closing must clear bit 0 of register 46, which the MFM scan mode sets, so that the controller is
// not left in that mode.
TEST_F(BoardTest, ClosingReturnsTheControllerToNormalScanning) {
  Open("DT3016");
  stm_setSPMScanMode(spmscan::kMfmLL);
  EXPECT_EQ(ol::SimControllerInstance().Register(46) & 1, 1);
  // Setting the mode latched register 46 too; without this clear, that latch alone would satisfy
  // the check that closing sends it.
  ol::SimControllerInstance().ClearJournal();
  stm_close();
  EXPECT_EQ(ol::SimControllerInstance().Register(46) & 1, 0);
  bool scan_mode_sent = false;
  for (const auto& latch : ol::SimControllerInstance().Journal()) scan_mode_sent |= latch.reg == 46;
  EXPECT_TRUE(scan_mode_sent);
  EXPECT_EQ(ControllerOpen.load(), 0);
  EXPECT_EQ(ControllerPortLock(), nullptr);
  EXPECT_EQ(ol::DaqSimOpenDevices(), 0);
}

// The word already carries the strobe bit, so setting bit 15 changes nothing and all three port
// words are equal.
TEST_F(BoardTest, RawWordBypassesTheShadow) {
  Open("DT2821");
  dl_SetIOReg(0x8000);
  EXPECT_EQ(PortWrites(), (std::vector<int>{0x8000, 0x8000, 0x8000}));
}

TEST_F(BoardTest, SimulatedControllerHoldsWhatTheShadowHolds) {
  for (const char* board : kBoards) {
    Open(board);
    // 1023 is 0x3FF: 0xFF goes to the low register 42 and 0x03 to the high register 43. The
    // journal below also fixes the order, low byte, high byte, then register 55.
    stm_setreg16_and_store(42, 43, 1023);
    EXPECT_EQ(ControllerRegisterShadow[42], 0xFF);
    EXPECT_EQ(ControllerRegisterShadow[43], 0x03);
    const auto latched = ol::SimControllerInstance().Journal();
    ASSERT_EQ(latched.size(), 3u);
    EXPECT_EQ(latched[0].reg, 42);
    EXPECT_EQ(latched[1].reg, 43);
    EXPECT_EQ(latched[2].reg, 55);
    // From register 40 on the value no longer fits in a byte (40 x 7 + 3 = 283), so this also
    // checks that the shadow and the controller keep the same low byte.
    for (int r = 0; r < 128; r += 5)
      stm_setreg8_and_store(static_cast<u8>(r), static_cast<u32>(r * 7 + 3));
    stm_setreg8_and_store(kRegPowerReset, 0x5A);
    stm_sendPowerReset();
    const auto regs = ol::SimControllerInstance().Registers();
    for (int r = 0; r < 128; r += 5)
      EXPECT_EQ(regs[r], ControllerRegisterShadow[r]) << board << " reg " << r;
    // Registers 42, 43 and 116 are not multiples of 5, so the loop above passes over them.
    for (int r : {42, 43, 55, 116})
      EXPECT_EQ(regs[r], ControllerRegisterShadow[r]) << board << " reg " << r;
    EXPECT_EQ(stm_getreg16(42, 43), 1023);
    stm_close();
  }
}

// The shadow has 134 cells, 0 to 133. An index past the end is logged and dropped before anything
// is sent, and a 16-bit read with such an index returns 0.
TEST_F(BoardTest, StoreOperationsRefuseRegistersBeyondTheShadow) {
  Open("DT3016");
  stm_setreg8_and_store(134, 1);
  // One bad index refuses the whole pair: register 42 is valid, yet its byte must not reach the
  // port either.
  stm_setreg16_and_store(42, 200, 5);
  EXPECT_EQ(stm_getreg16(42, 134), 0);
  EXPECT_TRUE(PortWrites().empty());
  // The log gives registers in hexadecimal: 86 is 134, 2a is 42 and c8 is 200.
  EXPECT_EQ(ErrorLines("stm_setreg8_and_store 86 1").size(), 1u);
  EXPECT_EQ(ErrorLines("stm_setreg16_and_store 2a c8 5").size(), 1u);
  EXPECT_EQ(ErrorLines("stm_getreg16 2a 86").size(), 1u);
  stm_setreg8_and_store(133, 9);  // the last cell exists, but never reaches the port
  EXPECT_EQ(ControllerRegisterShadow[133], 9);
}

TEST_F(BoardTest, AccessModeAndUpdateRegisters) {
  Open("DT2827");
  stm_setreg8_and_store(kRegWriteMode, 3);
  stm_setreg8_and_store(kRegReadMode, 4);
  // The two stores above latched these registers themselves; only the sends below may count, four
  // for each access mode and one for the update, nine in all.
  ol::SimControllerInstance().ClearJournal();
  stm_sendAccessMode(1);
  stm_sendAccessMode(0);
  stm_sendUpdateReg();
  const auto latched = ol::SimControllerInstance().Journal();
  ASSERT_EQ(latched.size(), 9u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(latched[i].reg, kRegWriteMode);
  for (int i = 4; i < 8; ++i) EXPECT_EQ(latched[i].reg, kRegReadMode);
  EXPECT_EQ(latched[8].reg, kRegUpdate);
}

// The lock is held from a second thread for 250 ms, which must outlast the time the setter is
// willing to wait for the port. The setter then gives up the whole word, so no part of it appears
// on the port.
TEST_F(BoardTest, BusyPortDropsTheWordAndReportsIt) {
  Open("DT3016");
  std::atomic<bool> held{false};
  std::thread holder([&] {
    ControllerPortLock()->Lock(100);
    // Raised only after the lock call, so the main thread cannot send before the holder has had
    // its turn at the lock.
    held = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    ControllerPortLock()->Unlock();
  });
  while (!held) std::this_thread::yield();
  stm_setreg8_and_store(53, 0x22);
  holder.join();
  EXPECT_TRUE(PortWrites().empty());
  EXPECT_EQ(ControllerRegisterShadow[53], 0x22);  // the shadow already holds it
  EXPECT_EQ(ErrorLines("stm_send - in use").size(), 1u);
}

TEST_F(BoardTest, FailingPortWriteIsReported) {
  Open("DT3016");
  // The injected code must come out in the log as the board's name and the error text, exactly
  // once.
  ol::DaqSimFail(ol::DaqOp::kPutSingle, 0x1A, 1);
  stm_setreg(1, 1);
  EXPECT_EQ(ErrorLines("ERROR : DT3016: Subsystem Not configured").size(), 1u);
}

// With the flag set before opening, neither the register path nor the raw-word path may touch the
// board, and no device is left open.
TEST_F(BoardTest, NoSpmNeverOpensTheController) {
  NoSpmFlag = 1;
  EXPECT_EQ(stm_init(), 0);
  stm_setreg(53, 0x40);
  dl_SetIOReg(0x1234);
  EXPECT_TRUE(ol::DaqSimWrites().empty());
  EXPECT_EQ(ol::DaqSimOpenDevices(), 0);
}

TEST_F(BoardTest, FailedPortSetUpReportsSpmNotPresent) {
  ol::DaqSimSetBoard("DT3016");
  // The board opens (its first write of 0 to the port works); the
  // controller's own write of 0 fails.
  ol::DaqSimFail(ol::DaqOp::kPutSingle, 0x1A, 1, 1);
  EXPECT_EQ(stm_init(), 0);
  EXPECT_EQ(ErrorLines("ERROR : SPM not present").size(), 1u);
  EXPECT_EQ(KOLTParam.PortLock(), nullptr);  // the amplifier unit gets no port
  stm_setreg8_and_store(3, 7);               // setters still keep the shadow
  EXPECT_EQ(ControllerRegisterShadow[3], 7);
}

TEST_F(BoardTest, AmplifierUnitSharesThePortAndItsLock) {
  // Set before opening, because the amplifier unit is given its generation together with the port
  // handle and the lock while the controller opens.
  Kolt2Flag = 1;
  Open("DT3016");
  EXPECT_EQ(KOLTParam.PortLock(), ControllerPortLock());
  EXPECT_EQ(KOLTParam.PortHandle(), DAQBoard.dout);
  EXPECT_EQ(KOLTParam.SecondGeneration(), 1);
  EXPECT_FALSE(KOLTParam.Offline());
  // The unit writes register 80 itself, through the same port and the same simulated controller.
  KOLTParam.SetMode(2);
  EXPECT_EQ(ol::SimControllerInstance().Register(80), 2);
  stm_setreg8_and_store(53, 0x41);  // interleaved words stay whole
  EXPECT_EQ(ol::SimControllerInstance().Register(53), 0x41);
}

TEST_F(BoardTest, ReversedDacsAreAnnouncedOncePerRun) {
  ReverseDacsFlag = 1;
  Open("DT3016");
  stm_close();
  Open("DT3016");
  int shown = 0;
  for (const auto& box : Boxes()) shown += box.text == "DACs reversed";
  // At most one rather than exactly one: an earlier opening in the same process may already have
  // shown the message.
  EXPECT_LE(shown, 1);
}

TEST_F(BoardTest, RegisterDumpWritesThreeRegistersALine) {
  Open("DT3016");
  stm_setreg8_and_store(0, 0xAB);
  stm_setreg8_and_store(127, 0x01);
  stm_dumpRegisters("Scan", -1, -1);
  const std::string log = ReadFile("VorlanScan700.log");
  const auto lines = LinesWith(log, "Scan:(");
  ASSERT_EQ(lines.size(), 43u);
  // Registers 1 and 2 hold the start-up defaults (drive speed 4, step-1 speed 4).
  EXPECT_EQ(lines[0],
            "Scan:( 0)                coarsedrive=AB ,            drivespeed_vtr=80,"
            "            approach_speed=02");
  EXPECT_EQ(lines[42], "Scan:(7E)          not_used_mfm_data=00 ,                 dsp_debug=01");
  EXPECT_NE(log.find("\r\n\r\nScan:( 0)"), std::string::npos);  // an empty line first
  stm_dumpRegisters("X", 130, 200);  // beyond the port: nothing but the empty line
  EXPECT_EQ(LinesWith(ReadFile("VorlanScan700.log"), "X:(").size(), 0u);
}
