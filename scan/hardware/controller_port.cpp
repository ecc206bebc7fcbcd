/*
 * Turns register writes into strobed words on the board's digital output and keeps the shadow that
 * the getters read. The storing setters update the shadow first, then send each word through
 * stm_send, which holds the port lock for its three writes. While the controller is closed or
 * offline the words are dropped but the shadow still changes. stm_init opens the board, clears the
 * shadow and sends the defaults; stm_close undoes the opening.
 */
#include "scan/hardware/controller_port.h"

#include <cstdio>

#include "base/afm_modes.h"
#include "base/errors.h"
#include "base/log_file.h"
#include "base/message_boxes.h"
#include "base/messages.h"
#include "platform/daq_board.h"
#include "scan/hardware/controller_defaults.h"
#include "scan/hardware/daq_board.h"
#include "scan/hardware/option_flags.h"
#include "scan/hardware/scan_control.h"

namespace ol = vorlan::platform;

ControllerRegisterShadowType ControllerRegisterShadow;
std::atomic<i16> ControllerOpen{0};
std::atomic<u32> ControllerSendFailures{0};

namespace {

// The port lock lives for the whole process (the KOLT library keeps the
// pointer it was handed); stm_init opens it for use and stm_close closes it.
ol::TimedLock g_port_lock;
std::atomic<bool> g_port_lock_open{false};
bool g_reverse_dacs_shown = false;

bool Offline() { return AllInternalFlag.load() != 0; }

// The three writes of one word, in the form of the board type.
OlStatus WriteWord(ControllerWord word) {
  const OlHandle port = DAQBoard.dout;
  u16 writes[3];
  if (DAQBoard.type == kDT2821 || DAQBoard.type == kDT2827) {
    writes[0] = word;
    writes[1] = static_cast<u16>(word | 0x8000);  // strobe: high pulse on bit 15
    writes[2] = word;
  } else {
    // Value byte high, register byte low, every bit inverted: the strobe is
    // a low pulse on bit 7.
    const u16 swapped = static_cast<u16>(word << 8 | word >> 8);
    // Bit 7 is held at 0 here and set only in the outer two writes. Register 1 with value 0x80 is
    // word 0x0180, swapped 0x8001, inverted and masked 0x7F7E, so the port sees 0x7FFE, 0x7F7E,
    // 0x7FFE.
    const u16 w = static_cast<u16>(~swapped & 0xFF7F);
    writes[0] = static_cast<u16>(w | 0x80);
    writes[1] = w;
    writes[2] = static_cast<u16>(w | 0x80);
  }
  OlStatus status = 0;
  // All three writes go out even if one fails; the combined status is nonzero when at least one
  // did.
  for (u16 v : writes) status |= ol::olDaPutSingleValue(port, v, 0, 1.0);
  return status;
}

}  // namespace

ol::TimedLock* ControllerPortLock() { return g_port_lock_open.load() ? &g_port_lock : nullptr; }

void stm_send(ControllerWord word) {
  // A word dropped here is not counted as a send failure.
  if (Offline() || !ControllerOpen.load()) return;
  OlStatus status;
  {
    // One hold spans all three writes, so no other holder of the lock can break into the strobe.
    // It ends with the block, before a board error is reported.
    ol::TimedHold hold(g_port_lock, 100);
    if (!hold.Held()) {
      ControllerSendFailures.fetch_add(1);
      ReportError(kInternalError, "stm_send - in use");
      return;
    }
    status = WriteWord(word);
  }
  if (status != 0) {
    ControllerSendFailures.fetch_add(1);
    CheckOLError(40, 0, status);
  }
}

void stm_setreg(u8 reg, u8 value) { stm_send(MakeControllerWord(reg, value)); }

void stm_setreg8_and_store(u8 reg, u32 value) {
  if (reg >= kShadowCells) {
    ReportError(kInternalError, "stm_setreg8_and_store %x %x", reg, value);
    return;
  }
  // Only the low byte is kept. The shadow changes before the send and stays changed if the send
  // fails.
  ControllerRegisterShadow.Set(reg, static_cast<u8>(value));
  stm_setreg(reg, ControllerRegisterShadow[reg]);
}

void stm_setreg16_and_store(u8 lo, u8 hi, u32 value) {
  if (lo >= kShadowCells || hi >= kShadowCells) {
    ReportError(kInternalError, "stm_setreg16_and_store %x %x %x", lo, hi, value);
    return;
  }
  // Low byte, high byte, then the update register, which makes the controller take over the pair:
  // 0x1234 sends 0x34 to lo and 0x12 to hi.
  ControllerRegisterShadow.Set(lo, static_cast<u8>(value & 0xFF));
  stm_setreg(lo, ControllerRegisterShadow[lo]);
  ControllerRegisterShadow.Set(hi, static_cast<u8>((value >> 8) & 0xFF));
  stm_setreg(hi, ControllerRegisterShadow[hi]);
  stm_sendUpdateReg();
}

u16 stm_getreg16(u8 lo, u8 hi) {
  if (lo >= kShadowCells || hi >= kShadowCells) {
    ReportError(kInternalError, "stm_getreg16 %x %x", lo, hi);
    return 0;
  }
  return static_cast<u16>(ControllerRegisterShadow[hi] * 256 + ControllerRegisterShadow[lo]);
}

void stm_sendUpdateReg() { stm_setreg(kRegUpdate, ControllerRegisterShadow[kRegUpdate]); }
void stm_sendPowerReset() { stm_setreg(kRegPowerReset, ControllerRegisterShadow[kRegPowerReset]); }

void stm_sendAccessMode(u8 selector) {
  const u8 reg = selector ? kRegWriteMode : kRegReadMode;
  for (int i = 0; i < 4; ++i) stm_setreg(reg, ControllerRegisterShadow[reg]);
}

void stm_dumpRegisters(const char* prefix, i16 first, i16 last) {
  int lo = first == -1 ? 0 : first;
  int hi = last == -1 ? 127 : last;
  lo = lo <= 0 ? 0 : lo >= 133 ? 133 : lo;
  hi = hi <= 0 ? 0 : hi >= 133 ? 133 : hi;
  // Keeps the index within the name table and the registers that reach the port. A first register
  // above 127 therefore logs no register lines.
  if (hi > 127) hi = 127;
  if (!prefix) prefix = "";
  const int log = LogOpen();
  vorlan::WriteLogText(log, "\n");
  for (int r = lo; r <= hi; r += 3) {
    char line[256];
    int n = std::snprintf(line, sizeof line, "%s:(%2X)  %25s=%02X ", prefix, r,
                          RegisterNameTable[r], ControllerRegisterShadow[r]);
    // snprintf returns the length it wanted, so n can pass the buffer size; the test on n then
    // ends the line before the remaining size wraps around.
    for (int k = r + 1; k <= r + 2 && k <= hi && n > 0 && n < static_cast<int>(sizeof line); ++k)
      n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), ", %25s=%02X",
                         RegisterNameTable[k], ControllerRegisterShadow[k]);
    vorlan::WriteLogText(log, line);
    vorlan::WriteLogText(log, "\n");
  }
  LogClose(log);
}

void dl_SetIOReg(u16 word) { stm_send(word); }

i16 stm_init() {
  InstallBoardErrorHooks();
  if (NoSpmFlag.load()) return 0;
  ControllerOpen = 1;
  g_port_lock_open = true;
  if (InitialiseDAQBoard() != 0) {
    ControllerOpen = 0;
    return 0;
  }
  if (CheckOLError(43, 0, ConfigureDAQBoard()) != 0) ControllerOpen = 0;
  if (!Offline() && CheckOLError(45, 0, ol::olDaPutSingleValue(DAQBoard.dout, 0, 0, 1.0)) != 0)
    ControllerOpen = 0;
  if (!ControllerOpen.load()) ReportError(err::kSpmNotPresent);
  // The setters merge their bits into the shadow, so it must be empty before the defaults run, or
  // old bits would be sent again. The defaults run even if the controller was just marked closed,
  // to set the library's own values.
  ControllerRegisterShadow.Clear();
  // The amplifier unit is set up inside the defaults, on this port and lock.
  SendControllerDefaults();
  if (ReverseDacsFlag.load() && !g_reverse_dacs_shown) {
    g_reverse_dacs_shown = true;
    MessageOK("DACs reversed", true);
  }
  return ControllerOpen.load();
}

void stm_close() {
  if (ControllerOpen.load()) {
    // Must come before the board is closed and the flag cleared, since stm_send drops words after
    // that.
    stm_setSPMScanMode(spmscan::kNormal);  // leave the controller scanning normally
    CloseDAQBoard();
    ControllerOpen = 0;
  }
  // Done even when the controller is not open: stm_init opens the lock for use before it knows
  // whether the board works.
  g_port_lock_open = false;
}
