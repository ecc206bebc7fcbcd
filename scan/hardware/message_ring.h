// The ring of acquisition messages: the board driver's window messages reach
// the library through the host (dl_DTScanMessages) and wait here until the
// acquisition's owner takes them, in arrival order, on its next tick. One
// producer and one consumer, both on the user-interface thread.
#pragma once
#include "base/types.h"
#include "platform/daq_board.h"

inline constexpr int kOLMessageRingSize = 4096;

// Long-parameter tags of the acquisitions.
enum : u32 {
  kTagScan = 4096,
  kTagNoise = 8192,
  kTagSingleAcq = 12288,
  kTagOscil = 16384,
};

// Notice posted to the oscilloscope window when one of its buffers is done.
inline constexpr u32 kOscilBufferNotice = 1170;

struct OLMessageRingType {
  u32 message[kOLMessageRingSize];
  u32 parameter[kOLMessageRingSize];  // word parameter: the posting subsystem
  u32 tag[kOLMessageRingSize];        // long parameter
  i32 write_index;
  i32 read_index;
  u32 oscil_window;  // 0 when none
  u32 dropped;       // messages lost to a full ring since the last reset
};

extern OLMessageRingType OLMessageRing;

// Files one driver message (tags 4096, 8192, 12288, 16384; message 0 and
// other tags are not filed). A full ring keeps what it holds and drops the
// new message, reporting the loss once until the ring is reset.
void NotifyProc(u32 message, u32 wparam, u32 lparam);
// Empties the ring and keeps the oscilloscope window (0: none); returns 0.
vorlan::platform::OlStatus OLInitMessageQueue(vorlan::platform::OlHandle subsystem, u32 tag,
                                              u32 oscil_window);
// 1 and the oldest entry (the message cut to 16 bits), which is removed; 0
// with zero outputs when the ring is empty. Null outputs are skipped.
i32 OLGetMessage(u16* message, u32* wparam, u32* lparam);

// The driver's notices of a failed acquisition: 1124, 1125 and 1129 to 1135.
bool IsDriverErrorMessage(u32 message);
// Reports a driver notice the acquisition's owner `who` cannot handle as
// 0x8003 "!!<who> msg=0x.. wParam=0x.. lParam=0x..", with "Unknown" before
// "msg" for a message that is no driver notice at all.
void ReportDriverMessage(const char* who, bool known, u32 message, u32 wparam, u32 lparam);
