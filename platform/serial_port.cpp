/*
 * Drives serial lines through raw termios descriptors, with a deadline on reads and writes. A port
 * number is looked up in a replaceable table of device paths; opening turns it into a configured,
 * non-blocking descriptor, which the other calls take. Reads and writes try the descriptor first
 * and poll only when it has nothing to give or take. The device table and the per-descriptor
 * time-outs share one non-recursive mutex, so it must not be held while calling a function here
 * that locks it.
 */
#include "platform/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>

namespace vorlan::platform {

namespace {

const std::array<const char*, kSerialPortCount> kDefaultDevices = {"/dev/ttyS0", "/dev/ttyS1",
                                                                   "/dev/ttyS2", "/dev/ttyS3"};

struct Timeouts {
  int read_ms;
  int write_ms;
};

std::mutex g_mutex;
std::array<std::string, kSerialPortCount> g_devices = {kDefaultDevices[0], kDefaultDevices[1],
                                                       kDefaultDevices[2], kDefaultDevices[3]};
std::map<int, Timeouts> g_timeouts;

// Hands back a copy, so the lock is not held while a transfer waits. A descriptor without an entry
// gets 1000 ms each way.
Timeouts TimeoutsOf(int fd) {
  std::lock_guard lock(g_mutex);
  const auto it = g_timeouts.find(fd);
  return it == g_timeouts.end() ? Timeouts{1000, 1000} : it->second;
}

using Steady = std::chrono::steady_clock;

// Rounds down to whole milliseconds and stops at 0, because poll takes a negative time-out as
// "wait forever".
int RemainingMs(Steady::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on fd until the deadline: 1 ready, 0 time-out, -1 error.
int WaitFor(int fd, short events, Steady::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, RemainingMs(deadline));
    // A signal restarts the wait with only the time still left, so interruptions cannot stretch
    // the deadline.
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return r;
    // Tested before the error bits, so data that is ready is still reported when an error comes
    // with it.
    if ((p.revents & events) != 0) return 1;
    if ((p.revents & (POLLERR | POLLNVAL)) != 0) {
      errno = EIO;
      return -1;
    }
    // POLLHUP without data: nobody at the other end yet; keep waiting.
    if (RemainingMs(deadline) == 0) return 0;
    ::usleep(1000);
  }
}

}  // namespace

bool MakeSerialTermios(const SerialSettings& s, termios* t) {
  speed_t speed;
  if (s.baud == 9600) {
    speed = B9600;
  } else if (s.baud == 19200) {
    speed = B19200;
  } else {
    errno = EINVAL;
    return false;
  }
  ::cfmakeraw(t);
  // Must follow cfmakeraw, which sets eight data bits and turns parity and IXON off. The result is
  // seven data bits, even parity (PARENB without PARODD) and one stop bit.
  t->c_cflag &= ~(CSIZE | CSTOPB | PARODD | CRTSCTS);
  t->c_cflag |= CS7 | PARENB | CREAD | CLOCAL;
  t->c_iflag |= INPCK | IXON | IXOFF;
  t->c_iflag &= ~(IXANY | ISTRIP | PARMRK | IGNPAR);
  t->c_cc[VSTART] = 17;
  t->c_cc[VSTOP] = 19;
  // With both at 0 a read returns at once, even with no data; the waiting is left to WaitFor.
  t->c_cc[VMIN] = 0;
  t->c_cc[VTIME] = 0;
  return ::cfsetispeed(t, speed) == 0 && ::cfsetospeed(t, speed) == 0;
}

std::string SerialPortDevice(int com) {
  if (com < 1 || com > kSerialPortCount) return "";
  std::lock_guard lock(g_mutex);
  return g_devices[static_cast<std::size_t>(com - 1)];
}

bool SetSerialPortDevice(int com, const std::string& path) {
  if (com < 1 || com > kSerialPortCount) return false;
  std::lock_guard lock(g_mutex);
  g_devices[static_cast<std::size_t>(com - 1)] = path;
  return true;
}

void ResetSerialPortDevices() {
  std::lock_guard lock(g_mutex);
  for (std::size_t i = 0; i < g_devices.size(); ++i) g_devices[i] = kDefaultDevices[i];
}

int SerialOpen(int com, const SerialSettings& settings) {
  const std::string device = SerialPortDevice(com);
  if (device.empty()) {
    errno = EINVAL;
    return -1;
  }
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  // Not shared: a second open of the device fails with EBUSY while we hold it.
  termios t{};
  // The chain stops at the first failure. The purge comes last, dropping bytes that were queued
  // before the new settings applied.
  if (::ioctl(fd, TIOCEXCL) != 0 || ::tcgetattr(fd, &t) != 0 || !MakeSerialTermios(settings, &t) ||
      ::tcsetattr(fd, TCSANOW, &t) != 0 || !SerialSetDtr(fd, true) || !SerialPurge(fd)) {
    // Kept because close may overwrite the errno the caller is to see.
    const int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  SerialSetTimeouts(fd, settings.read_timeout_ms, settings.write_timeout_ms);
  return fd;
}

void SerialSetTimeouts(int fd, int read_timeout_ms, int write_timeout_ms) {
  std::lock_guard lock(g_mutex);
  g_timeouts[fd] = {read_timeout_ms, write_timeout_ms};
}

// One deadline covers the whole block. A time-out or an error after some progress returns the
// short count: if 60 of 100 bytes went out, the result is 60. -1 means that nothing was written.
long SerialWrite(int fd, const void* data, std::size_t n) {
  const auto deadline = Steady::now() + std::chrono::milliseconds(TimeoutsOf(fd).write_ms);
  const auto* p = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t w = ::write(fd, p + done, n - done);
    if (w > 0) {
      done += static_cast<std::size_t>(w);
      continue;
    }
    if (w < 0 && errno != EAGAIN && errno != EINTR) return done > 0 ? static_cast<long>(done) : -1;
    const int r = WaitFor(fd, POLLOUT, deadline);
    if (r < 0) return done > 0 ? static_cast<long>(done) : -1;
    if (r == 0) break;
  }
  return static_cast<long>(done);
}

// Returns what the first successful read delivers, which may be fewer than n bytes; 0 means the
// time-out passed in silence.
long SerialRead(int fd, void* data, std::size_t n) {
  // Without this, a zero-length read would look like silence and wait for data.
  if (n == 0) return 0;
  const auto deadline = Steady::now() + std::chrono::milliseconds(TimeoutsOf(fd).read_ms);
  for (;;) {
    const ssize_t r = ::read(fd, data, n);
    if (r > 0) return static_cast<long>(r);
    if (r < 0 && errno != EAGAIN && errno != EINTR && errno != EIO) return -1;
    // EIO on a pseudo-terminal means no peer is attached: treat as silence.
    const int w = WaitFor(fd, POLLIN, deadline);
    if (w < 0) return -1;
    if (w == 0) return 0;
  }
}

bool SerialPurge(int fd) { return ::tcflush(fd, TCIOFLUSH) == 0; }

bool SerialSetDtr(int fd, bool on) {
  int bits = TIOCM_DTR;
  if (::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0) return true;
  // A pseudo-terminal has no modem lines; that is not a failure of the port.
  return errno == EINVAL || errno == ENOTTY;
}

bool SerialClose(int fd) {
  {
    // The entry goes before the close: once closed, the number may be reused by another thread's
    // open, whose new time-outs would then be erased.
    std::lock_guard lock(g_mutex);
    g_timeouts.erase(fd);
  }
  return ::close(fd) == 0;
}

}  // namespace vorlan::platform
