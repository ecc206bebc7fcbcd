// The link to the lock-in amplifier (model 7265 or 5110) on a COM port:
// opening and identification, the paced byte-level send, the prompt-ended
// receive and the command transaction every lock-in command is built on.
// Under "/INTLIA " the two byte-level operations talk to the simulated
// instrument instead of a port. Only lock-in 0 is ever connected; lock-in
// 1's port stays closed, so its commands fail quietly.
#pragma once
#include <atomic>

#include "base/types.h"

// A port handle: a descriptor of the serial-port layer, the dummy 1 of the
// simulation, or kLiaPortClosed.
using LiaPortHandle = long;
inline constexpr LiaPortHandle kLiaPortClosed = -1;

// Reply buffers take at most this many characters (plus the terminator).
inline constexpr int kLiaReplyMax = 80;

struct LockInLinkState {
  i16 open = 0;  // the link to lock-in 0 works
  LiaPortHandle port[2] = {kLiaPortClosed, kLiaPortClosed};
  i32 comPort[2] = {1, 2};
  u8 report = 1;                     // read failures are reported
  std::atomic<bool> noReply{false};  // send without waiting for the reply
  int readTimeoutMs = 1000;          // per byte read from a real port
};
extern LockInLinkState LockInLink;
// Closes a real port still open and puts the link back to its load state.
void ResetLockInLink();

i16 OpenLockInAmp();
void lia_Identify();
void InitLockInAmp(i32 n);
i16 CloseLockInAmp();
i16 CloseLockInAmp1(i32 n);
// Closes lock-in 0's port without a word to the instrument (a real port:
// DTR dropped, both queues purged) and marks the link closed.
void CloseLockInPortQuietly();
i16 lia_setLights(u32 on);
// 0 on success, 1 on failure.
i16 lia_SendStr(i32 n, const char* text);
// Reads one reply into `out` (at least max + 1 bytes; always terminated).
// 0 when a prompt "*" or "?" ended it.
i16 lia_ReceiveStr(i32 n, char* out, i32 max);
// The prompt of the text read so far: '*', '?' or 0 (see the .cpp).
i16 lia_CheckPrompt(i32 n, char* text);
i16 lia_SendCommand(i32 n, const char* command);

// One transaction at a time on the wire: a command, a query or a whole
// frequency sweep holds the link, and a caller on another thread meanwhile is
// refused (0x8905, "Error occured in Lock In Amp") instead of interleaving
// its bytes with the holder's. The holder's own thread may nest.
class LiaTransaction {
 public:
  LiaTransaction();
  ~LiaTransaction();
  LiaTransaction(const LiaTransaction&) = delete;
  LiaTransaction& operator=(const LiaTransaction&) = delete;
  // False when another thread holds the link (already reported).
  bool held() const { return held_; }

 private:
  bool held_;
};

// Byte-level port access: the real port, or the simulated instrument.
// ReadFile1's buffer must hold wanted + 1 bytes. Both return 1 on success
// in simulation; WriteFile1 on a port returns the number of bytes written.
i32 WriteFile1(LiaPortHandle handle, const char* text, u32 length, u32* written, void* overlapped);
i32 ReadFile1(LiaPortHandle handle, char* buffer, u32 wanted, u32* read, void* overlapped);

// The 16-bit model followed by lock-in 0's 134-byte settings record.
inline constexpr int kLiaSettingsRecordSize = 136;
void lia_GetSettings(void* out);
