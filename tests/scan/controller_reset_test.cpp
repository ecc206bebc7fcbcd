// The controller reset through the host's export: the question, the
// controller closed and opened again with its defaults, the hold kept.
#include "scan/interface/controller_reset.h"
#include "board_test_support.h"
#include "scan/engine/acquisition_buffers.h"
#include "scan/engine/oscilloscope.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/scan_geometry.h"

namespace ol = vorlan::platform;

namespace {

// Each test starts with the controller open on a DT3016, so a reset has something to close.
// BoxesWith counts only boxes whose text matches exactly.
class ControllerResetTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    Open("DT3016");
  }
  static int BoxesWith(const std::string& text) {
    int n = 0;
    for (const auto& b : Boxes()) n += b.text == text;
    return n;
  }
};

}  // namespace

TEST_F(ControllerResetTest, ConfirmedResetSendsTheDefaultsAgainAndKeepsTheHold) {
  // The start-up default for the hold is 1, so only the pass with 0 shows that the reset puts the
  // earlier hold back instead of leaving the default.
  for (i16 hold : {0, 1}) {
    stm_setHold(hold);
    stm_setreg8_and_store(53, 0x00);  // a register the defaults set
    ol::DaqSimClearWrites();
    // The answer must be queued first, since the question is asked inside the reset call.
    ol::DefaultUi().QueueAnswer(ol::kIdOk);
    EXPECT_EQ(dl_STMReset(), 1);
    EXPECT_EQ(ControllerOpen.load(), 1);
    EXPECT_EQ(stm_getHold(), hold);
    // The hold is bit 7 of register 57; the shift drops the gain bits below it.
    EXPECT_EQ(ol::SimControllerInstance().Register(57) >> 7, hold);
    EXPECT_EQ(ol::SimControllerInstance().Register(53), 0x62);
    EXPECT_EQ(stm_getScanEnable(), 0);
    // The set-point was forgotten, so the D/A receives it again.
    bool setpoint_written = false;
    for (const auto& w : DacWrites()) setpoint_written |= w.channel == 0;
    EXPECT_TRUE(setpoint_written);
  }
  EXPECT_EQ(BoxesWith("Reset SPM Controller ?  "), 2);
}

TEST_F(ControllerResetTest, DeclinedResetLeavesTheControllerAlone) {
  // The default is 0x62, so a zero that survives proves the defaults were not sent again.
  stm_setreg8_and_store(53, 0x00);
  ol::DaqSimClearWrites();
  ol::DefaultUi().QueueAnswer(ol::kIdCancel);
  EXPECT_EQ(dl_STMReset(), 0);
  EXPECT_EQ(ControllerOpen.load(), 1);
  EXPECT_EQ(ol::SimControllerInstance().Register(53), 0x00);
  EXPECT_TRUE(PortWrites().empty());
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].caption, "Vorlan");
  // The low four bits of the style select the buttons; the mask drops the icon bits.
  EXPECT_EQ(Boxes()[0].style & 0xF, ol::kMbOkCancel);
}

TEST_F(ControllerResetTest, WithoutAControllerThereIsNothingToReset) {
  // The fixture has already opened the controller, so it is this flag that ends the reset, before
  // the question is asked.
  NoSpmFlag = 1;
  EXPECT_EQ(dl_STMReset(), 0);
  EXPECT_EQ(BoxesWith("Reset SPM Controller ?  "), 0);
  EXPECT_EQ(ErrorLines("ERROR : SPM not present").size(), 1u);
}

TEST_F(ControllerResetTest, RunningOscilloscopeIsStoppedFirst) {
  ScanMode = kScanClosed;  // the oscilloscope acquires only while no scan module is open
  ScanHostWindow = 1;
  ASSERT_EQ(InitOscil(7), 0);
  wint_OscilParamType p{};
  p.timeBaseIndex = 10;
  p.points = 256;
  p.trace[0].source = 16;
  p.trace[0].sensitivityIndex = 10;
  ASSERT_EQ(StartOscilDA(&p), 0);
  // Without a running acquisition the checks after the reset would pass without proving anything.
  ASSERT_TRUE(ol::DaqSimAdRunning());
  ol::DefaultUi().QueueAnswer(ol::kIdOk);
  EXPECT_EQ(dl_STMReset(), 1);
  EXPECT_EQ(OscilStts, kOscilReady);
  EXPECT_FALSE(ol::DaqSimAdRunning());
  EXPECT_TRUE(ErrorLines("ERROR").empty()) << ReadFile("VorlanScan700.log");
  // The oscilloscope's state is global and outlives the fixture, so it is put back for the tests
  // that follow.
  FinishOscil();
  OscilInitialised = 0;
}
