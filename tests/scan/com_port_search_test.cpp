// The search for the serial instruments: ports that exist are pseudo-terminals
// behind COM numbers, missing ones point nowhere; a scripted lock-in answers
// on its port, the temperature controller is the Mirel6 stand-in.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "board_test_support.h"
#include "lockin_support.h"
#include "platform/mirel6.h"
#include "platform/serial_port.h"
#include "scan/hardware/device_options.h"
#include "scan/interface/com_port_search.h"
#include "scan/lockin/lockin_link.h"
#include "scan/lockin/lockin_params.h"

namespace ol = vorlan::platform;

namespace {

// A pseudo-terminal behind a COM number answers nothing unless it plays a
// lock-in: then it answers "ID" as a 7265 and acknowledges every other
// command.
void PlayLockIn(ScriptedPeer& peer) {
  peer.Answer("ID", "7265\r\n*");
  peer.AnswerOthers("\r\n*");
  peer.Start();
}

class ComPortSearchTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    ResetLockInLink();
    // Keeps the wait short on ports that are present but stay silent.
    LockInLink.readTimeoutMs = 300;
    ol::Mirel6SimReset();
    OptionFlag = DefaultOptionFlag();
    LockInModelFlag = 7265;
    LIAOptions = wint_SPMParamScanOptionType{};
    LIAParams = LIAParamBlock{};
    // All four COM numbers start out pointing at a path that does not exist; a test then attaches
    // the ports it wants present.
    for (int n = 1; n <= 4; ++n) ol::SetSerialPortDevice(n, missing_ + std::to_string(n));
  }
  void TearDown() override {
    ResetLockInLink();
    ol::Mirel6SimReset();
    ol::ResetSerialPortDevices();
    BoardTest::TearDown();
  }
  // COM n is the pseudo-terminal.
  void Attach(int n, const ScriptedPeer& peer) {
    ASSERT_TRUE(ol::SetSerialPortDevice(n, peer.device()));
  }

  // Built when the fixture is constructed, before SetUp runs; the path merely has to name nothing
  // that exists.
  std::string missing_ = home_.string() + "/no-such-tty";
};

const char* const kLockInLost =
    "The lock-in Amplifier is uncontrolled \nbecause the COM port for the lock-in amplifier is not "
    "recognized.\n\n";
const char* const kTemperatureLost =
    "The sample temperature controller is uncontrolled \nbecause the COM port for the sample "
    "temperature "
    "controller is not recognized.\n\n";
// Follows one of the two texts above in the same box. The number is that of the configured port
// that is missing, not of the port the instrument is moved to.
std::string NoPort(int n) {
  return "There is no COM" + std::to_string(n) +
         " port.\nRe-check the settings of Windows, and install more COM ports if necessary.";
}

}  // namespace

TEST_F(ComPortSearchTest, LockInOnAMissingPortMovesToTheFirstPresentOne) {
  ScriptedPeer com1, com2;
  PlayLockIn(com1);
  Attach(1, com1);
  Attach(2, com2);
  ol::Mirel6SimAttach(2);
  OptionFlag.LockInOnCom = 1;
  OptionFlag.LockInComPort = 3;
  OptionFlag.TempCtrlOnCom = 1;
  OptionFlag.TempCtrlComPort = 2;

  dl_CheckComPort(true);

  const u32 present[5] = {0, 1, 1, 0, 0};
  // Kind 0 is a missing port, 1 a port without a recognised instrument, 2 the lock-in and 3 the
  // temperature controller. COM1 stays at 1 although a lock-in would answer there, because the
  // move to it comes with LockInOnCom switched off.
  const u16 kinds[5] = {0, 1, 3, 0, 0};
  for (int n = 0; n <= 4; ++n) {
    EXPECT_EQ(OptionFlag.ComPortPresent[n], present[n]) << n;
    EXPECT_EQ(OptionFlag.ComPortDevice[n], kinds[n]) << n;
  }
  EXPECT_EQ(OptionFlag.LockInComPort, 1);
  EXPECT_EQ(OptionFlag.LockInOnCom, 0u);
  EXPECT_EQ(OptionFlag.TempCtrlComPort, 2);
  EXPECT_EQ(OptionFlag.TempCtrlOnCom, 1u);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, std::string(kLockInLost) + NoPort(3));
  EXPECT_EQ(Boxes()[0].caption, "Vorlan");
  EXPECT_EQ(Boxes()[0].style & ol::kMbIconHand, ol::kMbIconHand);
  // The temperature controller was asked for its front-key lock and closed.
  EXPECT_EQ(ol::Mirel6SimKeyLock(), 2);
  EXPECT_FALSE(ol::Mirel6_IsOpen());
}

TEST_F(ComPortSearchTest, InstrumentsThatAnswerAreRecognised) {
  ScriptedPeer com1, com2;
  PlayLockIn(com1);
  Attach(1, com1);
  Attach(2, com2);
  OptionFlag.LockInOnCom = 1;
  OptionFlag.LockInComPort = 1;
  OptionFlag.TempCtrlOnCom = 1;
  OptionFlag.TempCtrlComPort = 2;

  dl_CheckComPort(true);

  EXPECT_EQ(OptionFlag.ComPortDevice[1], 2);  // the lock-in answered and stays open
  EXPECT_EQ(LockInLink.open, 1);
  EXPECT_EQ(OptionFlag.ComPortDevice[2], 1);  // nothing answers as a temperature controller
  // COM2 exists but is silent, and that alone raises no box, unlike a port that is missing.
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(ComPortSearchTest, PortsOutOfRangeTakeTheirDefaults) {
  ScriptedPeer com1, com2;
  Attach(1, com1);
  Attach(2, com2);
  OptionFlag.TempCtrlOnCom = 1;
  // Ports run from 1 to 4, so 0 and 9 are both out of range and become 2 for the temperature
  // controller and 1 for the lock-in.
  OptionFlag.TempCtrlComPort = 0;
  OptionFlag.LockInComPort = 9;
  // The controller sits on the default port, so finding kind 3 there shows that the search used
  // the corrected number.
  ol::Mirel6SimAttach(2);

  dl_CheckComPort(false);

  EXPECT_EQ(OptionFlag.LockInComPort, 1);
  EXPECT_EQ(OptionFlag.TempCtrlComPort, 2);
  EXPECT_EQ(OptionFlag.ComPortDevice[2], 3);
}

TEST_F(ComPortSearchTest, MissingTemperaturePortMovesBesideTheLockIn) {
  struct Case {
    std::vector<int> present;
    // The lock-in holds COM1. With COM4 present the controller goes there; with nothing else
    // present it shares COM1. In both cases it is switched off its port.
    u16 expected_port;
  } cases[] = {{{1, 4}, 4}, {{1}, 1}};
  for (const Case& c : cases) {
    // The peers have to live until the check has run. Holding them by pointer keeps their
    // addresses fixed while the vector grows.
    std::vector<std::unique_ptr<ScriptedPeer>> ptys;
    // Takes away the ports of the round before; otherwise COM4 would still be there in the second
    // case.
    for (int n = 1; n <= 4; ++n) ol::SetSerialPortDevice(n, missing_ + std::to_string(n));
    for (int n : c.present) {
      ptys.push_back(std::make_unique<ScriptedPeer>());
      Attach(n, *ptys.back());
    }
    OptionFlag = DefaultOptionFlag();
    OptionFlag.LockInComPort = 1;
    OptionFlag.TempCtrlOnCom = 1;
    OptionFlag.TempCtrlComPort = 3;
    // The journal adds up over the rounds, and each one expects exactly one box.
    vorlan::platform::DefaultUi().ClearJournal();

    dl_CheckComPort(true);

    EXPECT_EQ(OptionFlag.TempCtrlComPort, c.expected_port);
    EXPECT_EQ(OptionFlag.TempCtrlOnCom, 0u);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, std::string(kTemperatureLost) + NoPort(3));
  }
}

TEST_F(ComPortSearchTest, WithoutAnyPortTheInstrumentsAreOffTheirPortsQuietly) {
  OptionFlag.LockInOnCom = 1;
  OptionFlag.TempCtrlOnCom = 1;

  // The fixture leaves every port missing. With false, switching both instruments off raises no
  // box, whereas the tests passing true get one for a missing port.
  dl_CheckComPort(false);

  for (int n = 1; n <= 4; ++n) EXPECT_EQ(OptionFlag.ComPortPresent[n], 0u) << n;
  EXPECT_EQ(OptionFlag.LockInOnCom, 0u);
  EXPECT_EQ(OptionFlag.TempCtrlOnCom, 0u);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(ComPortSearchTest, SimulatedInstrumentsKeepTheirPortsWithoutAnyPort) {
  // Simulated instruments need no port, so both stay switched on and no box appears, even though
  // true is passed.
  IntLiaFlag = 1;
  IntTempFlag = 1;
  OptionFlag.LockInOnCom = 1;
  OptionFlag.TempCtrlOnCom = 1;

  dl_CheckComPort(true);

  EXPECT_EQ(OptionFlag.LockInOnCom, 1u);
  EXPECT_EQ(OptionFlag.TempCtrlOnCom, 1u);
  EXPECT_EQ(LockInLink.open, 1);  // the simulated lock-in was opened
  EXPECT_TRUE(Boxes().empty());
  const auto journal = ol::Mirel6SimJournal();
  EXPECT_NE(std::find(journal.begin(), journal.end(), "open 1 sim"), journal.end());
  // The temperature controller was opened just for the search and closed again, while the lock-in
  // link stays open.
  EXPECT_FALSE(ol::Mirel6_IsOpen());
  // The flags are global and the SetUp above does not clear them, so a later test would find its
  // instruments simulated.
  IntLiaFlag = 0;
  IntTempFlag = 0;
}
