/*
 * Tests COM1 to COM4 in turn, records which ports exist and which instrument answered, then
 * repairs the two assigned port numbers so that they name existing ports where there are some.
 * dl_CheckComPort drives the search: it releases both instruments first, because the port test
 * needs exclusive access, then queries each port's assigned instrument. Results and settings share
 * the global OptionFlag, so the first pass has to fill in the presence of all four ports before
 * the second can choose replacements.
 */
#include "scan/interface/com_port_search.h"

#include <cstdio>
#include <string>

#include "platform/mirel6.h"
#include "platform/serial_port.h"
#include "platform/ui.h"
#include "scan/hardware/device_options.h"
#include "scan/hardware/option_flags.h"
#include "scan/lockin/lockin_link.h"

namespace ol = vorlan::platform;

namespace {

constexpr int kFirstPort = 1;
constexpr int kLastPort = 4;

enum : u16 { kPortMissing = 0, kNothingRecognised = 1, kLockInDevice = 2, kTemperatureDevice = 3 };

constexpr const char* kLockInText =
    "The lock-in Amplifier is uncontrolled \nbecause the COM port for the lock-in amplifier is not "
    "recognized.\n\n";
constexpr const char* kTemperatureText =
    "The sample temperature controller is uncontrolled \nbecause the COM port for the sample "
    "temperature "
    "controller is not recognized.\n\n";

bool LockInSimulated() { return IntLiaFlag.load() != 0; }
bool TemperatureSimulated() { return IntTempFlag.load() != 0; }
// A model of 0 means that no lock-in amplifier is configured, so its port is neither queried nor
// reported as lost.
bool ModelConfigured() { return OptionFlag.LockInModel != 0; }

void CloseLockInWhenOpen() {
  if (LockInLink.open != 0) CloseLockInAmp();
}

void CloseTemperatureControllerWhenOpen() {
  if (ol::Mirel6_IsOpen()) ol::Mirel6_CloseMirel6();
}

// Opens a port as the search does (read and write, exclusive, existing
// devices only) and releases it at once: DTR down, both queues purged.
bool PortPresent(int n) {
  const int fd = ol::SerialOpen(n, ol::SerialSettings{});
  if (fd < 0) return false;
  ol::SerialSetDtr(fd, false);
  ol::SerialPurge(fd);
  ol::SerialClose(fd);
  return true;
}

void ShowStopBox(const std::string& text) {
  ol::GetUi().MessageBox(text, "Vorlan", ol::kMbOk | ol::kMbIconHand);
}

}  // namespace

// Leaves the lock-in amplifier open when it answers, whereas OpenMirel6 closes its controller
// again.
i16 CheckComPortDevices() {
  OpenLockInAmp();
  return LockInLink.open;
}

i16 OpenMirel6(u16 port) {
  const ol::Mirel6Handle handle = ol::Mirel6_OpenMirel6(port, TemperatureSimulated());
  // Counts as answered when the open gave a valid handle and the key-lock write returned 0; the &&
  // keeps the write from running on an invalid handle.
  const i16 answered =
      handle != ol::kMirel6InvalidHandle && ol::Mirel6_KeyLockWrite(handle, 2) == 0 ? 1 : 0;
  ol::Mirel6_CloseMirel6();
  return answered;
}

void dl_CheckComPort(bool show_messages) {
  OptionflagType& o = OptionFlag;
  // The search opens every port itself.
  CloseLockInPortQuietly();
  CloseTemperatureControllerWhenOpen();
  // Both numbers index ComPortPresent further down, so they are brought into 1 to 4 first: a
  // stored 0 or 7 becomes 1 for the lock-in amplifier and 2 for the temperature controller.
  if (o.LockInComPort < kFirstPort || o.LockInComPort > kLastPort) o.LockInComPort = 1;
  if (o.TempCtrlComPort < kFirstPort || o.TempCtrlComPort > kLastPort) o.TempCtrlComPort = 2;

  for (int n = kFirstPort; n <= kLastPort; ++n) {
    const bool lockin_port = n == o.LockInComPort;
    const bool temperature_port = n == o.TempCtrlComPort;
    if (PortPresent(n)) {
      o.ComPortPresent[n] = 1;
      // PortPresent has already released the port, so the instrument's own open can take it. If
      // both instruments are assigned here, an enabled and configured lock-in amplifier is queried
      // first and the temperature controller is not asked.
      if (o.LockInOnCom != 0 && ModelConfigured() && lockin_port)
        o.ComPortDevice[n] = CheckComPortDevices() ? kLockInDevice : kNothingRecognised;
      else if (o.TempCtrlOnCom != 0 && temperature_port)
        o.ComPortDevice[n] =
            OpenMirel6(static_cast<u16>(n)) ? kTemperatureDevice : kNothingRecognised;
      else
        o.ComPortDevice[n] = kNothingRecognised;
      continue;
    }

    o.ComPortPresent[n] = 0;
    o.ComPortDevice[n] = kPortMissing;
    const bool lockin_lost =
        lockin_port && o.LockInOnCom != 0 && ModelConfigured() && !LockInSimulated();
    const bool temperature_lost =
        temperature_port && o.TempCtrlOnCom != 0 && !TemperatureSimulated();
    if (lockin_lost || temperature_lost) {
      std::string text;
      // Both instruments may be assigned to the same missing port, so one text is put together and
      // a single box covers them.
      if (lockin_port && ModelConfigured()) text += kLockInText;
      if (temperature_port) text += kTemperatureText;
      char no_port[160];
      std::snprintf(no_port, sizeof no_port,
                    "There is no COM%d port.\nRe-check the settings of Windows, and install more "
                    "COM ports if "
                    "necessary.",
                    n);
      text += no_port;
      if (lockin_port && ModelConfigured()) o.LockInOnCom = 0;
      if (temperature_port) o.TempCtrlOnCom = 0;
      // show_messages silences only the box; the on-COM words are cleared either way.
      if (show_messages) ShowStopBox(text);
    }
    if (o.LockInOnCom != 0 && LockInSimulated()) OpenLockInAmp();
    if (o.TempCtrlOnCom != 0 && TemperatureSimulated()) {
      ol::Mirel6_OpenMirel6(n, true);
      ol::Mirel6_CloseMirel6();
    }
  }

  int first_present = 0, present_count = 0;
  for (int n = kFirstPort; n <= kLastPort; ++n) {
    if (!o.ComPortPresent[n]) continue;
    // Ports start at 1, so 0 can mean that none has been found yet; the lowest existing port is
    // kept.
    if (!first_present) first_present = n;
    ++present_count;
  }
  if (present_count > 0) {
    // The lock-in amplifier is placed first and the controller then avoids its port. With only
    // COM3 and COM4 present and the numbers 1 and 2, they move to 3 and 4; with COM3 alone both
    // get 3. The new port is not queried in this call.
    if (!o.ComPortPresent[o.LockInComPort]) {
      o.LockInComPort = static_cast<u16>(first_present);
      CloseLockInWhenOpen();
    }
    if (!o.ComPortPresent[o.TempCtrlComPort]) {
      int target = first_present;
      if (present_count > 1) {
        for (int n = kFirstPort; n <= kLastPort; ++n) {
          if (o.ComPortPresent[n] && n != o.LockInComPort) {
            target = n;
            break;
          }
        }
      }
      o.TempCtrlComPort = static_cast<u16>(target);
      CloseTemperatureControllerWhenOpen();
    }
  } else {
    // With no port at all the two port numbers stay, and an instrument that is not simulated is
    // switched off and closed.
    if (!LockInSimulated()) {
      o.LockInOnCom = 0;
      CloseLockInWhenOpen();
    }
    if (!TemperatureSimulated()) {
      o.TempCtrlOnCom = 0;
      CloseTemperatureControllerWhenOpen();
    }
  }
}
