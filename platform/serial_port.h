// Serial ports for the instruments on COM ports (the lock-in amplifier): a
// POSIX terminal device opened exclusively by its COM number through a fixed
// table of device paths, set up for 7 data bits, even parity, one stop bit
// and XON/XOFF, with poll-based read and write time-outs.
#pragma once
#include <cstddef>
#include <string>

struct termios;

namespace vorlan::platform {

inline constexpr int kSerialPortCount = 4;  // COM1 .. COM4

// The device path behind COM1..COM4 (/dev/ttyS0../dev/ttyS3 until set);
// "" for a number outside 1..4.
std::string SerialPortDevice(int com);
// Sets the device behind one COM number (the setting; tests point it at a
// pseudo-terminal). Returns false for a number outside 1..4.
bool SetSerialPortDevice(int com, const std::string& path);
// Puts the whole table back to its defaults.
void ResetSerialPortDevices();

struct SerialSettings {
  int baud = 9600;              // 9600 or 19200
  int read_timeout_ms = 1000;   // whole-read time-out
  int write_timeout_ms = 1000;  // whole-write time-out
};

// Turns `t` into the line settings: raw, 7 data bits, even parity checked,
// one stop bit, XON/XOFF (17/19) both ways, no hardware handshake, the baud
// rate both ways. False (errno EINVAL) for a rate other than 9600 or 19200.
bool MakeSerialTermios(const SerialSettings& settings, termios* t);

// Opens COM `com` exclusively (no other process may open it while it is
// open), raw, with DTR raised, both queues purged, and applies the settings.
// Returns the descriptor, or -1 with errno set (EINVAL for a number outside
// the table or an unsupported baud rate).
int SerialOpen(int com, const SerialSettings& settings);
// Changes the time-outs of an open port (they live with the descriptor).
void SerialSetTimeouts(int fd, int read_timeout_ms, int write_timeout_ms);
// Writes up to n bytes within the write time-out; returns the number
// written (0 on a time-out), -1 on an error.
long SerialWrite(int fd, const void* data, std::size_t n);
// Reads up to n bytes, waiting at most the read time-out for the first;
// returns the number read (0 on a time-out), -1 on an error.
long SerialRead(int fd, void* data, std::size_t n);
// Discards what is queued in both directions.
bool SerialPurge(int fd);
// Raises or drops DTR.
bool SerialSetDtr(int fd, bool on);
// Closes the port; false when the descriptor could not be closed.
bool SerialClose(int fd);

}  // namespace vorlan::platform
