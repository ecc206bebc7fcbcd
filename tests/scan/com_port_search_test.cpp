// The search for the serial instruments: ports that exist are pseudo-terminals
// behind COM numbers, missing ones point nowhere; a scripted lock-in answers
// on its port, the temperature controller is the Mirel6 stand-in.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board_test_support.h"
#include "platform/mirel6.h"
#include "platform/serial_port.h"
#include "scan/hardware/device_options.h"
#include "scan/interface/com_port_search.h"
#include "scan/lockin/lockin_link.h"
#include "scan/lockin/lockin_params.h"

namespace ol = vorlan::platform;

namespace {

// The master side of a pseudo-terminal; with `lockin` it answers "ID" as a
// 7265 and acknowledges every other command.
class Pty {
 public:
  explicit Pty(bool lockin = false) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ::grantpt(master_);
    ::unlockpt(master_);
    device_ = ::ptsname(master_);
    if (lockin) thread_ = std::thread([this] { Answer(); });
  }
  ~Pty() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(master_);
  }
  const std::string& device() const { return device_; }

 private:
  void Answer() {
    std::string pending;
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 5) <= 0 || (p.revents & POLLIN) == 0) continue;
      char buf[64];
      const ssize_t r = ::read(master_, buf, sizeof buf);
      if (r <= 0) continue;
      pending.append(buf, static_cast<std::size_t>(r));
      for (std::size_t end; (end = pending.find("\r\n")) != std::string::npos;) {
        const std::string reply = pending.substr(0, end) == "ID" ? "7265\r\n*" : "\r\n*";
        pending.erase(0, end + 2);
        if (::write(master_, reply.data(), reply.size()) < 0) return;
      }
    }
  }
  int master_ = -1;
  std::string device_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class ComPortSearchTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    ResetLockInLink();
    LockInLink.readTimeoutMs = 300;
    ol::Mirel6SimReset();
    OptionFlag = DefaultOptionFlag();
    LockInModelFlag = 7265;
    LIAOptions = wint_SPMParamScanOptionType{};
    LIAParams = LIAParamBlock{};
    for (int n = 1; n <= 4; ++n) ol::SetSerialPortDevice(n, missing_ + std::to_string(n));
  }
  void TearDown() override {
    ResetLockInLink();
    ol::Mirel6SimReset();
    ol::ResetSerialPortDevices();
    BoardTest::TearDown();
  }
  // COM n is the pseudo-terminal.
  void Attach(int n, const Pty& pty) { ASSERT_TRUE(ol::SetSerialPortDevice(n, pty.device())); }

  std::string missing_ = home_.string() + "/no-such-tty";
};

const char* const kLockInLost =
    "The lock-in Amplifier is uncontrolled \nbecause the COM port for the lock-in amplifier is not "
    "recognized.\n\n";
const char* const kTemperatureLost =
    "The sample temperature controller is uncontrolled \nbecause the COM port for the sample "
    "temperature "
    "controller is not recognized.\n\n";
std::string NoPort(int n) {
  return "There is no COM" + std::to_string(n) +
         " port.\nRe-check the settings of Windows, and install more COM ports if necessary.";
}

}  // namespace

TEST_F(ComPortSearchTest, LockInOnAMissingPortMovesToTheFirstPresentOne) {
  Pty com1(true), com2;
  Attach(1, com1);
  Attach(2, com2);
  ol::Mirel6SimAttach(2);
  OptionFlag.LockInOnCom = 1;
  OptionFlag.LockInComPort = 3;
  OptionFlag.TempCtrlOnCom = 1;
  OptionFlag.TempCtrlComPort = 2;

  dl_CheckComPort(true);

  const u32 present[5] = {0, 1, 1, 0, 0};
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
  Pty com1(true), com2;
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
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(ComPortSearchTest, PortsOutOfRangeTakeTheirDefaults) {
  Pty com1, com2;
  Attach(1, com1);
  Attach(2, com2);
  OptionFlag.TempCtrlOnCom = 1;
  OptionFlag.TempCtrlComPort = 0;
  OptionFlag.LockInComPort = 9;
  ol::Mirel6SimAttach(2);

  dl_CheckComPort(false);

  EXPECT_EQ(OptionFlag.LockInComPort, 1);
  EXPECT_EQ(OptionFlag.TempCtrlComPort, 2);
  EXPECT_EQ(OptionFlag.ComPortDevice[2], 3);
}

TEST_F(ComPortSearchTest, MissingTemperaturePortMovesBesideTheLockIn) {
  struct Case {
    std::vector<int> present;
    u16 expected_port;
  } cases[] = {{{1, 4}, 4}, {{1}, 1}};
  for (const Case& c : cases) {
    std::vector<std::unique_ptr<Pty>> ptys;
    for (int n = 1; n <= 4; ++n) ol::SetSerialPortDevice(n, missing_ + std::to_string(n));
    for (int n : c.present) {
      ptys.push_back(std::make_unique<Pty>());
      Attach(n, *ptys.back());
    }
    OptionFlag = DefaultOptionFlag();
    OptionFlag.LockInComPort = 1;
    OptionFlag.TempCtrlOnCom = 1;
    OptionFlag.TempCtrlComPort = 3;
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

  dl_CheckComPort(false);

  for (int n = 1; n <= 4; ++n) EXPECT_EQ(OptionFlag.ComPortPresent[n], 0u) << n;
  EXPECT_EQ(OptionFlag.LockInOnCom, 0u);
  EXPECT_EQ(OptionFlag.TempCtrlOnCom, 0u);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(ComPortSearchTest, SimulatedInstrumentsKeepTheirPortsWithoutAnyPort) {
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
  EXPECT_FALSE(ol::Mirel6_IsOpen());
  IntLiaFlag = 0;
  IntTempFlag = 0;
}
