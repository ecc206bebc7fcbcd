/*
 * Opens the lock-in's port, checks with an "ID" query that the configured model answers, then
 * carries commands out as paced bytes and replies back up to their prompt. lia_SendCommand takes
 * the transaction, purges the port, sends through lia_SendStr and WriteFile1, and collects the
 * reply through lia_ReceiveStr and ReadFile1. LockInLink holds the port and open state, while the
 * enabled flags in LIAOptions decide whether a command goes out: lia_Identify sets them and a
 * failed or timed-out read clears the one of its lock-in. OpenLockInAmp therefore has to come
 * before commands, and CloseLockInAmp sends its last ones while the port is still open.
 */
#include "scan/lockin/lockin_link.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/errors.h"
#include "base/messages.h"
#include "base/timers.h"
#include "platform/serial_port.h"
#include "scan/hardware/device_options.h"
#include "scan/hardware/kfm_lockin_switches.h"
#include "scan/hardware/option_flags.h"
#include "scan/lockin/lockin_params.h"
#include "scan/lockin/lockin_sim.h"

LockInLinkState LockInLink;

namespace {

// Recursive because lia_Identify still holds it when lia_setLights reaches lia_SendCommand, which
// takes it again on the same thread.
std::recursive_mutex g_transaction;

constexpr u32 kBytePauseMs = 10;

bool Simulated() { return IntLiaFlag != 0; }
bool Debug() { return DbgLiaFlag != 0; }
u16 Model() { return LockInModelFlag; }
bool ValidLockIn(i32 n) { return n >= 0 && n <= 1; }

// Covers the live options and the stored pairs alike, so that copying a record from one to the
// other does not change whether commands go out.
void SetEnabledEverywhere(i16 on) {
  for (auto& record : LIAOptions.lockIn) record.enabled = on;
  for (auto& pair : LIAParams.pair)
    for (auto& record : pair) record.enabled = on;
}

// Clears the event mask (nothing to do on POSIX), drops DTR, purges and
// closes a real port.
bool ClosePort(LiaPortHandle handle) {
  const int fd = static_cast<int>(handle);
  vorlan::platform::SerialSetDtr(fd, false);
  vorlan::platform::SerialPurge(fd);
  return vorlan::platform::SerialClose(fd);
}

// A real instrument answers "ID" with its model number.
bool AnswersAsModel(const char* reply, u16 model) {
  char expected[8];
  std::snprintf(expected, sizeof expected, "%u", static_cast<unsigned>(model));
  // Compares a prefix because lia_ReceiveStr leaves the prompt in its output: for model 7265 the
  // reply "7265*" matches.
  return std::strncmp(reply, expected, std::strlen(expected)) == 0;
}

}  // namespace

// try_lock returns at once, so a second thread is turned away rather than made to wait; users must
// test held() before touching the port.
LiaTransaction::LiaTransaction() : held_(g_transaction.try_lock()) {
  if (!held_) ReportError(err::kLockInError);
}

LiaTransaction::~LiaTransaction() {
  // Unlocking a mutex this thread does not own is undefined, so a refused transaction leaves it
  // alone. A nested one gives back just its own level.
  if (held_) g_transaction.unlock();
}

void ResetLockInLink() {
  for (auto& handle : LockInLink.port) {
    // 1 is the simulation's dummy handle, never a port of ours.
    if (handle != kLiaPortClosed && handle != 1) ClosePort(handle);
    handle = kLiaPortClosed;
  }
  LockInLink.open = 0;
  LockInLink.comPort[0] = 1;
  LockInLink.comPort[1] = 2;
  LockInLink.report = 1;
  LockInLink.noReply = false;
  LockInLink.readTimeoutMs = 1000;
}

// Sends nothing to the instrument: it checks the lock-in number and the open state, then writes a
// trace line.
void InitLockInAmp(i32 n) {
  if (!ValidLockIn(n)) {
    ReportError(kInternalError, "InitLockInAmp %d", n);
    return;
  }
  if (LockInLink.open == 0) {
    ReportError(kInternalError, "%s", "InitLockInAmp - not open");
    return;
  }
  TracePrintf("Initialised Lock In Amp # %d - Version %s\n", n, "");
}

i16 OpenLockInAmp() {
  if (Simulated()) {
    LockInLink.open = 1;
    LockInLink.port[0] = 1;
    InitLockInAmp(0);
  } else if (Model() != 0 && LockInLink.open == 0) {
    if (OptionFlag.TempCtrlOnCom != 0 &&
        LockInLink.comPort[0] == static_cast<i32>(OptionFlag.TempCtrlComPort)) {
      lia_Identify();
      return LockInLink.open;
    }
    // Loaded before lia_Identify, which replaces the enabled flags that come in with the stored
    // settings.
    LoadLIAParams();
    LockInLink.port[0] = LockInLink.port[1] = kLiaPortClosed;
    LockInLink.comPort[0] = OptionFlag.LockInComPort;
    char device[16];
    std::snprintf(device, sizeof device, "COM%d", LockInLink.comPort[0]);
    // Opened by number through the port table; the settings never name a device.
    vorlan::platform::SerialSettings settings;
    settings.baud = Model() == 7265 ? 19200 : 9600;
    settings.read_timeout_ms = LockInLink.readTimeoutMs;
    const int fd = vorlan::platform::SerialOpen(LockInLink.comPort[0], settings);
    if (fd < 0) {
      TracePrintf("OPEN: CREATE: Comm%d LastError=0x%x (CreateFile '%s')\n", LockInLink.comPort[0],
                  vorlan::ErrnoCode(errno), device);
      if (Debug()) ReportError(err::kLockInOpen1);
      LockInLink.open = 0;
    } else {
      LockInLink.port[0] = fd;
      // Provisional: lia_Identify and lia_SendStr give up while open is 0, so it must be set
      // before the "ID" query, whose result then confirms or clears it.
      LockInLink.open = 1;
      InitLockInAmp(0);
    }
  }
  lia_Identify();
  return LockInLink.open;
}

// Settles whether the link is usable. With a real port and a model selected, open becomes 1 if the
// model number comes back; in simulation or without a model it is simply set to 1.
void lia_Identify() {
  if (LockInLink.open == 0) return;
  const LiaTransaction transaction;
  if (!transaction.held()) return;
  if (!Simulated() && Model() != 0) {
    // A silent port is an expected outcome of this query, so read failures go unreported until the
    // reply is in.
    LockInLink.report = 0;
    i16 result = static_cast<i16>(lia_SendStr(0, "ID") | lia_SendStr(0, "\r\n"));
    char reply[kLiaReplyMax + 1] = {};
    if (result == 0) result |= lia_ReceiveStr(0, reply, kLiaReplyMax);
    LockInLink.report = 1;
    // A peer that answers but not as the configured model is not driven
    // with lock-in commands.
    if (result == 0 && !AnswersAsModel(reply, Model())) {
      ReportError(err::kLockInInvalidReply);
      result = 1;
    }
    LockInLink.open = result == 0 ? 1 : 0;
  } else {
    LockInLink.open = 1;
  }
  // Must precede lia_setLights below, because lia_SendCommand refuses a lock-in whose enabled flag
  // is 0. It also undoes the clearing done by an earlier timeout.
  SetEnabledEverywhere(LockInLink.open);
  if (LockInLink.open == 0 && LockInLink.port[0] != kLiaPortClosed) {
    if (!Simulated()) ClosePort(LockInLink.port[0]);
    LockInLink.port[0] = kLiaPortClosed;
  }
  if (LockInLink.open != 0) lia_setLights(1);
}

i16 CloseLockInAmp1(i32 n) {
  if (LockInLink.open == 0) {
    ReportError(kInternalError, "%s", "CloseLockInAmp1 - not open");
    return 1;
  }
  if (!ValidLockIn(n) || LockInLink.port[n] == kLiaPortClosed) return 1;
  if (!Simulated() && !ClosePort(LockInLink.port[n])) {
    ReportError(err::kLockInClose1 + static_cast<unsigned>(n));
    return 1;
  }
  // Reached after a successful close or in simulation. If the close fails the handle is kept, so
  // the port still counts as open.
  LockInLink.port[n] = kLiaPortClosed;
  return 0;
}

// Can be called repeatedly: a closed handle is skipped. Unlike CloseLockInAmp it neither switches
// the lights off nor saves the settings.
void CloseLockInPortQuietly() {
  LiaPortHandle& handle = LockInLink.port[0];
  if (!Simulated() && handle != kLiaPortClosed) ClosePort(handle);
  handle = kLiaPortClosed;
  LockInLink.open = 0;
}

i16 CloseLockInAmp() {
  if (LockInLink.open != 0) {
    // Both calls come before the close because they may still need the port.
    stm_setLockInAmpMode(0);
    lia_setLights(0);
    // CloseLockInAmp1 returns 0 on success and 1 on failure, which is just the new value of open.
    LockInLink.open = CloseLockInAmp1(0);
    if (LockInLink.open != 0) ReportError(kInternalError, "%s", "CloseLockInAmp - cannot close");
  } else {
    ReportError(kInternalError, "%s", "CloseLockInAmp - not open");
  }
  SaveLIAParams();
  return LockInLink.open;
}

i16 lia_setLights(u32 on) { return lia_SendCommand(0, on != 0 ? "LTS 1" : "LTS 0"); }

i32 WriteFile1(LiaPortHandle handle, const char* text, u32 length, u32* written, void*) {
  if (Simulated()) {
    *written = length;
    int n = 0;
    if (handle == LockInLink.port[1] && handle != LockInLink.port[0]) {
      n = 1;
    } else if (handle != LockInLink.port[0]) {
      ReportError(kInternalError, "WriteFile1 n=%d h=%d", 0, static_cast<int>(handle));
    }
    LiaSimWrite(n, text, length);
    return 1;
  }
  // One byte at a time with a pause after each: the instrument's input
  // buffer overruns at full speed.
  u32 count = 0;
  // A byte that fails is not retried and does not stop the loop; it is missing from the count,
  // which lia_SendStr compares with the length. The pauses add up: "LTS 1" with its line end is 7
  // bytes, so about 70 ms.
  for (u32 i = 0; i < length; ++i) {
    const long w = vorlan::platform::SerialWrite(static_cast<int>(handle), text + i, 1);
    if (w > 0) ++count;
    Delay_ms(kBytePauseMs);
  }
  *written = count;
  return static_cast<i32>(count);
}

i32 ReadFile1(LiaPortHandle handle, char* buffer, u32 wanted, u32* read, void*) {
  if (Simulated()) {
    *read = LiaSimRead(buffer, wanted);
    return 1;
  }
  *read = 0;
  std::memset(buffer, 0, static_cast<std::size_t>(wanted) + 1);
  const long r = vorlan::platform::SerialRead(static_cast<int>(handle), buffer, wanted);
  // A read that brings no bytes still returns 1, with *read at 0, so callers must check both.
  if (r < 0) return 0;
  *read = static_cast<u32>(r);
  return 1;
}

i16 lia_SendStr(i32 n, const char* text) {
  if (!ValidLockIn(n) || LockInLink.open == 0) {
    if (Debug()) ReportError(kInternalError, "lia_SendStr - not open %d %d", n, LockInLink.open);
    return 1;
  }
  if (Debug()) TracePrintf("SEND lia%d '%s'\n", n, text);
  if (LockInLink.port[n] == kLiaPortClosed) {
    if (Debug()) ReportError(kInternalError, "lia_SendStr (%d,%s)", n, text);
    return 1;
  }
  const u32 length = static_cast<u32>(std::strlen(text));
  u32 written = 0;
  const i32 ok = WriteFile1(LockInLink.port[n], text, length, &written, nullptr);
  // The return value is 1 in simulation but a byte count on a port, so the length comparison is
  // what detects a partial write. Empty text counts as a failure.
  if (ok != 0 && length > 0 && written == length) return 0;
  char detail[160];
  std::snprintf(detail, sizeof detail, "WRITE COM%d LastError=0x%x nb=%d nbw=%d(lia_SendStr %s)",
                LockInLink.comPort[n], vorlan::ErrnoCode(errno), static_cast<int>(length),
                static_cast<int>(written), text);
  ReportError(err::kLockInMessage, "%s", detail);
  return 1;
}

i16 lia_CheckPrompt(i32 n, char* text) {
  if (text == nullptr || !ValidLockIn(n)) {
    ReportError(kInternalError, "lia_CheckPrompt %d", n);
    return 0;
  }
  if (char* star = std::strchr(text, '*')) {
    const std::size_t len = std::strlen(text);
    // A star at the end finishes the reply and is cut off: "7265*" becomes "7265". A star further
    // in cuts the text there but gives no prompt.
    if (text[len - 1] == '*') {
      text[len - 1] = '\0';
      return '*';
    }
    TracePrintf("lia_CheckPrompt OK %d '%s'\n", n, text);
    *star = '\0';
    return 0;
  }
  if (std::strchr(text, '?') != nullptr) {
    TracePrintf("lia_CheckPrompt ERROR %d '%s'\n", n, text);
    return '?';
  }
  return 0;
}

i16 lia_ReceiveStr(i32 n, char* out, i32 max) {
  if (!ValidLockIn(n) || max < 1 || max > 4095) {
    if (Debug()) ReportError(kInternalError, "lia_ReceiveStr n=%d maxchar=%d", n, max);
    return 1;
  }
  if (LockInLink.open == 0) {
    if (Debug()) ReportError(kInternalError, "lia_ReceiveStr - not open %d %d", n, LockInLink.open);
    return 1;
  }
  // One byte over the maximum in both buffers, so that both stay terminated.
  std::vector<char> work(static_cast<std::size_t>(max) + 1, '\0');
  std::memset(out, 0, static_cast<std::size_t>(max) + 1);
  if (LockInLink.port[n] == kLiaPortClosed) {
    ReportError(kInternalError, "lia_ReceiveStr %d", n);
    return 1;
  }
  i16 prompt = 0;
  int kept = 0;
  // Reads byte by byte, since the reply length is unknown until a prompt arrives. If max bytes
  // pass without one, the result is 1.
  for (int i = 0; i < max; ++i) {
    char byte[2] = {};
    u32 got = 0;
    const i32 ok = ReadFile1(LockInLink.port[n], byte, 1, &got, nullptr);
    if (ok == 0 || got == 0) {
      if (LockInLink.report != 0) {
        char detail[96];
        std::snprintf(detail, sizeof detail,
                      "Communication error(COM%d). Please retry after check the connection.",
                      LockInLink.comPort[n]);
        ReportError(err::kLockInMessage, "%s", detail);
      }
      // From here lia_SendCommand fails at once for this lock-in instead of waiting out a timeout
      // per command, until lia_Identify enables it again.
      LIAOptions.lockIn[n].enabled = 0;
      break;
    }
    const unsigned char c = static_cast<unsigned char>(byte[0]);
    work[static_cast<std::size_t>(i)] = byte[0];
    // Control characters are dropped from the output but stay in work, where the prompt is sought:
    // "7265\r\n*" gives "7265*".
    if (c >= 0x20 && c != 0x7F) out[kept++] = byte[0];
    prompt = lia_CheckPrompt(n, work.data());
    if (prompt != 0) break;
  }
  if (Debug()) TracePrintf("lia_ReceiveStr %d tmps='%s' prmpt=%d \n\n", n, work.data(), prompt);
  return prompt == '*' || prompt == '?' ? 0 : 1;
}

i16 lia_SendCommand(i32 n, const char* command) {
  // Without a configured model a command counts as done, so callers see success.
  if (Model() == 0) return 0;
  if (!ValidLockIn(n) || LockInLink.port[n] == kLiaPortClosed) {
    if (Debug()) ReportError(kInternalError, "lia_SendCommand %d", n);
    return 1;
  }
  const LiaTransaction transaction;
  if (!transaction.held()) return 1;
  // Discards leftovers, such as the reply to a command sent under noReply, which would otherwise
  // be read as the answer to this one.
  if (!Simulated()) vorlan::platform::SerialPurge(static_cast<int>(LockInLink.port[n]));
  if (LIAOptions.lockIn[n].enabled == 0) return 1;
  i16 result = static_cast<i16>(lia_SendStr(n, command) | lia_SendStr(n, "\r\n"));
  if (!LockInLink.noReply) {
    char reply[kLiaReplyMax + 1];
    result |= lia_ReceiveStr(n, reply, kLiaReplyMax);
  }
  return result == 0 ? 0 : 1;
}

void lia_GetSettings(void* out) {
  const u16 model = Model();
  // Copied bytewise because the record starts at offset 2, which may be misaligned for its fields.
  // The caller provides kLiaSettingsRecordSize bytes.
  std::memcpy(out, &model, sizeof model);
  std::memcpy(static_cast<u8*>(out) + sizeof model, &LIAOptions.lockIn[0], sizeof(LockInSettings));
}
