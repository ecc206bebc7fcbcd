// The serial port over a pseudo-terminal: opened by COM number through the
// device table, line settings, exclusive use, time-outs, DTR and purge.
#include "platform/serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>

using namespace vorlan::platform;

namespace {

// Each test gets a fresh pseudo-terminal pair. The test keeps the master end and plays the peer,
// while COM 2 in the device table names the other end, so SerialOpen(2, ...) runs without real
// hardware.
class SerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    // The slave end cannot be opened until both grantpt and unlockpt have succeeded on the master.
    ASSERT_EQ(::grantpt(master_), 0);
    ASSERT_EQ(::unlockpt(master_), 0);
    ASSERT_TRUE(SetSerialPortDevice(2, ::ptsname(master_)));
  }
  void TearDown() override {
    ResetSerialPortDevices();
    ::close(master_);
  }
  int master_ = -1;
};

TEST_F(SerialPortTest, DeviceTableHoldsOnlyComOneToFour) {
  // SetUp has redirected COM 2, so the defaults are restored first. COM n then maps to /dev/ttyS(n
  // - 1), as COM 4 to /dev/ttyS3.
  ResetSerialPortDevices();
  EXPECT_EQ(SerialPortDevice(1), "/dev/ttyS0");
  EXPECT_EQ(SerialPortDevice(4), "/dev/ttyS3");
  for (int com : {0, 5, -1}) {
    EXPECT_EQ(SerialPortDevice(com), "") << com;
    EXPECT_FALSE(SetSerialPortDevice(com, "/dev/null"));
    // Cleared so that the EINVAL checked below must come from this SerialOpen.
    errno = 0;
    EXPECT_EQ(SerialOpen(com, {}), -1);
    EXPECT_EQ(errno, EINVAL);
  }
}

TEST(SerialTermios, SevenBitsEvenParityXonXoff) {
  for (int baud : {9600, 19200}) {
    termios t{};
    // The structure starts with the opposite of what is wanted, so bits must be cleared as well as
    // set. Merely OR-ing CS7 into CS8 would leave 8 data bits.
    t.c_cflag = CS8 | PARODD | CSTOPB | CRTSCTS;
    t.c_iflag = IXANY | ISTRIP;
    SerialSettings s;
    s.baud = baud;
    ASSERT_TRUE(MakeSerialTermios(s, &t));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS7));
    EXPECT_EQ(t.c_cflag & (PARENB | CREAD | CLOCAL),
              static_cast<tcflag_t>(PARENB | CREAD | CLOCAL));
    EXPECT_EQ(t.c_cflag & (PARODD | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_iflag & (INPCK | IXON | IXOFF), static_cast<tcflag_t>(INPCK | IXON | IXOFF));
    EXPECT_EQ(t.c_iflag & (IXANY | ISTRIP), 0u);
    EXPECT_EQ(::cfgetospeed(&t), baud == 9600 ? B9600 : B19200);
  }
  termios t{};
  SerialSettings odd;
  odd.baud = 4800;
  EXPECT_FALSE(MakeSerialTermios(odd, &t));
}

// A pseudo-terminal keeps 8 bits without parity whatever is asked, so only
// the rest of the settings can be read back from it.
TEST_F(SerialPortTest, LineSettingsPerBaudRate) {
  for (int baud : {9600, 19200}) {
    SerialSettings s;
    s.baud = baud;
    const int fd = SerialOpen(2, s);
    ASSERT_GE(fd, 0) << baud;
    termios t{};
    ASSERT_EQ(::tcgetattr(fd, &t), 0);
    EXPECT_EQ(::cfgetospeed(&t), baud == 9600 ? B9600 : B19200);
    EXPECT_EQ(::cfgetispeed(&t), baud == 9600 ? B9600 : B19200);
    EXPECT_NE(t.c_iflag & IXON, 0u);
    EXPECT_NE(t.c_iflag & IXOFF, 0u);
    EXPECT_EQ(t.c_cc[VSTART], 17);
    EXPECT_EQ(t.c_cc[VSTOP], 19);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
    // TIOCGEXCL reads the exclusive-use flag back from the terminal; 1 means that further opens by
    // ordinary users are refused.
    int exclusive = 0;
    ASSERT_EQ(::ioctl(fd, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);
    EXPECT_TRUE(SerialClose(fd));
  }
  SerialSettings odd;
  odd.baud = 4800;
  EXPECT_EQ(SerialOpen(2, odd), -1);
  EXPECT_EQ(errno, EINVAL);
}

TEST_F(SerialPortTest, ReadWriteTimeoutAndPurge) {
  SerialSettings s;
  s.read_timeout_ms = 150;
  const int fd = SerialOpen(2, s);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(SerialSetDtr(fd, true));
  EXPECT_TRUE(SerialSetDtr(fd, false));

  char buf[16] = {};
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(SerialRead(fd, buf, sizeof buf), 0);
  const auto waited = std::chrono::steady_clock::now() - t0;
  // The lower bound leaves 10 ms of slack under the 150 ms time-out. The upper one catches a read
  // that ignores the time-out.
  EXPECT_GE(waited, std::chrono::milliseconds(140));
  EXPECT_LT(waited, std::chrono::milliseconds(1000));

  EXPECT_EQ(SerialWrite(fd, "ID\r\n", 4), 4);
  char got[8] = {};
  // Four bytes prove raw output: with newline translation on, the line feed would gain a second
  // carriage return and five would arrive.
  ASSERT_EQ(::read(master_, got, sizeof got), 4);
  EXPECT_EQ(std::string(got, 4), "ID\r\n");

  ASSERT_EQ(::write(master_, "7265*", 5), 5);
  // Takes two of the five bytes and leaves "65*" queued for the purge to discard.
  EXPECT_EQ(SerialRead(fd, buf, 2), 2);
  EXPECT_EQ(std::string(buf, 2), "72");
  // What the peer sent is thrown away by a purge.
  ::usleep(20000);
  EXPECT_TRUE(SerialPurge(fd));
  EXPECT_EQ(SerialRead(fd, buf, sizeof buf), 0);
  EXPECT_TRUE(SerialClose(fd));
}

}  // namespace
