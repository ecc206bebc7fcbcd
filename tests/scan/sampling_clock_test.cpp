// Sampling clock, pixel number and acquisition mode: the register patterns
// of every acquisition mode, the spectroscopy code, the clock register, the
// pixel-number codes a clock allows, clock types and the two filters.
#include <algorithm>

#include "controller_settings_support.h"
#include "scan/hardware/spm_condition_record.h"

namespace {
// Sets acquisition modes, clocks and filters through the setters and checks which bits arrive in
// the simulated controller's registers. Registers are preset before many of the calls, so that
// bits a setter must clear and bits it must leave alone both show. The clock index, the
// acquisition mode and the board type together decide the pixel-number code, which setClock also
// writes. Bad input is expected to be logged and, for the setters, replaced by a fallback. This
// flag feeds the maintenance link installed by the clock test.
bool g_maintenance = false;

// The lambda captures nothing and reads the global at each call, so a test can switch maintenance
// mode after the links are installed.
ControllerLinks MaintenanceLink() {
  ControllerLinks links;
  links.maintenance_mode = [] { return g_maintenance; };
  return links;
}

// The scan-area writer latches the area and compensation pairs from 24 on.
bool ScanAreaWritten() {
  const auto& journal = vorlan::platform::SimControllerInstance().Journal();
  return std::any_of(journal.begin(), journal.end(), [](const auto& l) { return l.reg == 24; });
}
}  // namespace

TEST_F(ControllerTest, AcquisitionModePatterns) {
  struct Row {
    // The mode asked for; `stored` is the mode kept. They differ in the last three rows, where 19,
    // 21 and 0 end up as mode 4 with mode 4's register pattern.
    u32 mode;
    u32 stored;
    int reg50;      // with bit 1 (scan enable) kept set
    int bit7;       // register 49
    int spec_code;  // register 52 bits 0-2 and 7
    int reg2_bit6;
  } rows[] = {{1, 1, 0x03, 0x80, 0, 0},   {2, 2, 0x42, 0, 0, 0},      {3, 3, 0x82, 0, 0, 0},
              {29, 29, 0x82, 0, 0, 0},    {4, 4, 0x22, 0, 0, 0},      {26, 26, 0x22, 0, 0, 0},
              {50, 50, 0x22, 0, 0, 0},    {5, 5, 0x12, 0, 0, 0},      {17, 17, 0x12, 0, 0, 0},
              {6, 6, 0x83, 0, 0, 0},      {7, 7, 0x23, 0, 0, 0},      {8, 8, 0x13, 0, 0, 0},
              {11, 11, 0x0A, 0, 2, 0},    {12, 12, 0x02, 0, 4, 0},    {13, 13, 0x06, 0, 4, 0},
              {14, 14, 0x06, 0, 2, 0},    {15, 15, 0x06, 0, 1, 0x40}, {16, 16, 0x06, 0, 128, 0x40},
              {20, 20, 0x02, 0x80, 0, 0}, {28, 28, 0x02, 0x80, 0, 0}, {22, 22, 0xC2, 0, 0, 0},
              {32, 32, 0x02, 0, 0, 0},    {19, 4, 0x22, 0, 0, 0},     {21, 4, 0x22, 0, 0, 0},
              {0, 4, 0x22, 0, 0, 0}};
  sts_param.SPSAcqMode = 14;
  sts_param.iv.nPoints = 300;  // large-STS sweep
  sts_param.sv.nPoints = 100;
  sts_param.is.nPoints = 255;
  sts_param.fc.nPoints = 10;
  sts_param.fc.gainOrFlag = 1;  // Z-limit flag
  sts_param.ffc.nPoints = 10;
  for (const Row& r : rows) {
    // The Z-scan offset goes to 0 V in mode 19 first: code 32767 >> 4.
    stm_setreg8_and_store(6, 0);
    stm_setreg8_and_store(7, 0);
    // Registers 50 and 52 start with all bits set to show what is cleared; 49 and 2 start with the
    // tested bit clear to show what is set. In register 52 bits 3 to 6 must survive, hence 0x78 in
    // the expected value.
    stm_setreg8_and_store(50, 0xFF);
    stm_setreg8_and_store(49, 0x7F);
    stm_setreg8_and_store(52, 0xFF);
    stm_setreg8_and_store(2, 0x3F);
    setAcqMode(r.mode);
    EXPECT_EQ(AcqMode.load(), r.stored) << r.mode;
    EXPECT_EQ(Reg(50), r.reg50) << r.mode;
    EXPECT_EQ(Reg(49), 0x7F | r.bit7) << r.mode;
    EXPECT_EQ(Reg(52), 0x78 | r.spec_code) << r.mode;
    EXPECT_EQ(Reg(2), 0x3F | r.reg2_bit6) << r.mode;
    // Registers 6 and 7 were zeroed before the call, and 32767 >> 4 = 0x7FF is expected back in
    // every row, whatever the mode.
    EXPECT_EQ(Reg16(6, 7), 0x7FF) << r.mode;
  }
  EXPECT_EQ(Reported("setAcqMode 19"), 1u);
  EXPECT_EQ(Reported("setAcqMode 0"), 1u);
  ExpectControllerMatchesShadow();
}

TEST_F(ControllerTest, AcquisitionModeHoldsTheFeedbackOffCentre) {
  stm_setStageFlag(1);
  stm_setspotx(10);
  Clear();
  const u64 before = clock_.Milliseconds();
  setAcqMode(3);
  // Register 57 gets bit 7 set and then cleared, with 20 ms passing on the test clock during the
  // call.
  EXPECT_EQ(Latched(57), (std::vector<int>{0x80, 0x00}));
  EXPECT_EQ(clock_.Milliseconds() - before, 20u);
  Clear();
  setAcqMode(19);
  // Mode 19 leaves register 57 untouched even with the spot off centre; below, mode 3 does so too
  // once the spot is back at 0.
  EXPECT_TRUE(Latched(57).empty());
  stm_setspotx(0);
  Clear();
  setAcqMode(3);
  EXPECT_TRUE(Latched(57).empty());
}

TEST_F(ControllerTest, SpectroscopyModeCodes) {
  setSpecMode(15);
  // The same mode gave code 1 in the pattern test, where the flag in sts_param.fc was set.
  EXPECT_EQ(Reg(52), 2);  // no Z-limit flag
  EXPECT_EQ(Reg(2), 0x40);
  setSpecMode(99);
  // An unknown mode clears both the code and bit 6 of register 2, so nothing of mode 15 lingers.
  EXPECT_EQ(Reg(52), 0);
  EXPECT_EQ(Reg(2), 0);
  EXPECT_EQ(Reported("setSpecMode 99"), 1u);
  // Written directly, past setAcqMode's own check, to show that the getter also replaces an
  // unknown mode by 4.
  AcqMode = 33;
  EXPECT_EQ(stm_getAcqMode(), 4u);
  EXPECT_EQ(Reported("stm_getAcqMode 33"), 1u);
}

TEST_F(ControllerTest, PixelNumberCodesOfAClock) {
  struct Row {
    i32 board;
    bool all_clocks;
    // A code of -1 means the clock is not allowed for that mode on that board. With all_clocks set
    // the restriction is lifted: index 2 in mode 3 gives 2 instead of -1.
    i32 index, mode, code;
  } rows[] = {
      {kDT3016, true, 2, 3, 2},    {kDT3016, false, 2, 3, -1},   {kDT3016, false, 19, 1, 1},
      {kDT3016, false, 19, 3, 2},  {kDT3016, false, 3, 4, -1},   {kDT3016, true, 3, 4, 4},
      {kDT3016, false, 0, 5, -1},  {kDT3016, false, 4, 20, -1},  {kDT3016, false, 6, 20, 1},
      {kDT3016, false, 12, 51, 1}, {kDT3016, false, 11, 51, -1}, {kDT3016, false, 5, 9, 1},
      {kDT3016, false, 5, 2, 4},   {kDT3016, false, 5, 11, 1},   {kDT3034, false, 5, 8, 8},
      {kDT2821, false, 5, 5, 4},   {kDT2821, false, 4, 5, -1},   {kDT2827, false, 19, 2, 4},
      {kDT2827, false, 19, 1, -1}, {kDT2827, false, 19, 12, 1},  {kDT2827, false, 4, 12, -1},
  };
  for (const Row& r : rows) {
    DAQBoard.type = r.board;
    AllClockFlag = r.all_clocks ? 1 : 0;
    EXPECT_EQ(stm_get_pix_no(r.index, r.mode), r.code)
        << r.board << " " << r.index << " " << r.mode;
  }
  DAQBoard.type = kDT3016;
  EXPECT_EQ(stm_get_pix_no(19, 40), -1);
  EXPECT_EQ(Reported("stm_get_pix_no mode=40"), 1u);
  AllClockFlag = 0;
  ClockIndex = 19;
  // In mode 3 clock 19 gives code 2 and clock 2 gives -1, so the pixel number would change; clock
  // 20 leaves it as it is.
  EXPECT_EQ(stm_pixNoChanged(3, 2), 1);
  EXPECT_EQ(stm_pixNoChanged(3, 20), 0);
}

TEST_F(ControllerTest, ClockRegisterAndScanArea) {
  // A global keeps its value between tests, so it is reset before the links can read it.
  g_maintenance = false;
  SetControllerLinks(MaintenanceLink());
  // Bits 6 and 7 are preset because the clock code takes only the low six bits and must leave
  // these two standing.
  stm_setreg8_and_store(49, 0xC0);
  // Entry 19 of the clock table holds code 22. The second argument of 1 asks for the scan area to
  // be written as well.
  setClock(19, 1);
  EXPECT_EQ(Reg(49), 0xC0 | 22);
  EXPECT_EQ(Reg(53) & 3, 2);  // mode 4
  EXPECT_EQ(stm_getClockIndex(), 19);
  EXPECT_TRUE(ScanAreaWritten());
  AcqMode = 9;
  Clear();
  setClock(5, 0);
  EXPECT_EQ(Reg(49), 0xC0 | 6);
  EXPECT_EQ(Reg(53) & 3, 1);
  EXPECT_FALSE(ScanAreaWritten());
  // Maintenance mode suppresses the scan area even when the argument asks for it.
  g_maintenance = true;
  setClock(12, 1);
  EXPECT_FALSE(ScanAreaWritten());
  // 0x41 is 65, too large for a six-bit field; it is reported, and the field must read 6
  // afterwards.
  ScanClockTable.code[20] = 0x41;
  setClock(20, 0);
  EXPECT_EQ(Reg(49) & 0x3F, 6);
  EXPECT_EQ(Reported("setClock 65"), 1u);
  // A clock that changes the pixel number of a running scan is reported and
  // set all the same.
  ScanMode = kScanScanning;
  AcqMode = 3;
  setClock(19, 0);
  setClock(2, 0);
  EXPECT_EQ(Reported("setClock 1 3 2"), 1u);
  EXPECT_EQ(Reg(49) & 0x3F, 3);
  ExpectControllerMatchesShadow();
}

TEST_F(ControllerTest, ClockTypesAndIndices) {
  // The type is 2 to the power of half the register code: code 22 gives 2^11 = 2048, and code 30
  // gives 2^15 = 32768, the largest. An odd code has no whole power.
  EXPECT_EQ(Index2ClockTypeNearest(19), 2048);
  EXPECT_EQ(Index2ClockTypeNearest(2), 4);  // code 3 is odd: the next entry
  EXPECT_EQ(Index2ClockTypeNearest(26), 32768);
  EXPECT_EQ(Index2ClockTypeNearest(27), 32768);  // codes beyond 30 only
  DebugFlag = 1;
  Index2ClockTypeNearest(2);
  EXPECT_EQ(
      LinesWith(ReadFile("VorlanScan700.log"), "Index2ClockTypeNearest() - increment reg to 3'")
          .size(),
      1u);
  DebugFlag = 0;
  EXPECT_EQ(ClockType2Index(2048), 19);
  EXPECT_EQ(ClockType2Index(4), 3);
  EXPECT_EQ(ClockType2Index(1), 0);
  // An unknown type sets the clock of type 32 and stores it in the live
  // controller state.
  qvSTM.clockIndex = 0;
  EXPECT_EQ(ClockType2Index(3), 8);  // as type 32: code 10
  EXPECT_EQ(Reported("ClockType2Index (3)"), 1u);
  EXPECT_EQ(Reg(49) & 0x3F, 10);
  EXPECT_EQ(qvSTM.clockIndex, 8u);
  // With entry 19 overwritten, code 22 for type 2048 is no longer found in the table. The lookup
  // reports type and code and falls back to the nearest clock.
  ScanClockTable.code[19] = 60;
  EXPECT_EQ(ClockType2Index(2048), ScanClockTable.FindNearest(1000.0, 1));
  EXPECT_EQ(Reported("ClockType2Index 2048 22"), 1u);
}

TEST_F(ControllerTest, ADFilterSelectAndScanFilter) {
  // The two select bits go in swapped: bit 0 of the selection lands in register bit 7 and bit 1 in
  // bit 6.
  const std::pair<u8, int> selects[] = {{0, 0x00}, {1, 0x80}, {2, 0x40}, {3, 0xC0}};
  stm_setreg8_and_store(51, 0x3F);
  for (const auto& [sel, bits] : selects) {
    stm_setADFilterSelect(sel);
    EXPECT_EQ(Reg(51), 0x3F | bits);
    EXPECT_EQ(stm_getADFilterSelect(), sel);
  }
  // The code is the power of two of the filter, held in bits 2 and 3: 8 = 2^3, and 3 << 2 = 12.
  const std::pair<i32, int> filters[] = {{1, 0}, {2, 4}, {4, 8}, {8, 12}};
  for (const auto& [f, code] : filters) {
    stm_setScanFilter(f);
    EXPECT_EQ(Reg(51) & 0x0C, code);
    EXPECT_EQ(stm_getScanFilter(), f);
  }
  // 3 is not a power of two; it is reported and the field gets the code of filter 1.
  stm_setScanFilter(3);
  EXPECT_EQ(Reg(51) & 0x0C, 0);
  EXPECT_EQ(Reported("stm_setScanFilter 3"), 1u);
}
