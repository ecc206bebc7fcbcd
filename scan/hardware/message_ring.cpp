/*
 * Queues driver messages between NotifyProc, which files them at the write index, and
 * OLGetMessage, which takes them from the read index. Equal indices mean an empty ring, so one
 * slot stays unused and 4095 messages fit. OLInitMessageQueue resets the indices, the loss count
 * and the oscilloscope window. The indices are plain integers without locking, so both sides have
 * to run on one thread.
 */
#include "scan/hardware/message_ring.h"

#include <cstdio>

#include "base/errors.h"
#include "base/messages.h"

OLMessageRingType OLMessageRing{};

namespace {
i32 Next(i32 index) { return (index + 1) % kOLMessageRingSize; }
}  // namespace

void NotifyProc(u32 message, u32 wparam, u32 lparam) {
  OLMessageRingType& ring = OLMessageRing;
  switch (lparam) {
    case kTagOscil:
      // The window gets only a posted notice; the message itself is still filed below for
      // OLGetMessage.
      if (message == vorlan::platform::kOlMsgBufferDone && ring.oscil_window)
        vorlan::platform::PostHostMessage(ring.oscil_window, kOscilBufferNotice, 0, 0);
      [[fallthrough]];
    case kTagScan:
    case kTagNoise:
    case kTagSingleAcq: {
      if (message == 0) return;
      const i32 next = Next(ring.write_index);
      if (next == ring.read_index) {
        // Full: the entries already filed keep their order; the newest goes.
        if (ring.dropped++ == 0)
          ReportError(kInternalError, "NotifyProc ring full - message %u dropped", message);
        return;
      }
      ring.message[ring.write_index] = message;
      ring.parameter[ring.write_index] = wparam;
      ring.tag[ring.write_index] = lparam;
      // Advanced only after the three fields are stored, so the index never covers a half-written
      // entry.
      ring.write_index = next;
      return;
    }
    // This tag is ignored without the debug report that other unknown tags can produce.
    case 0xFFFFFFFFu: return;
    default:
      if (DebugFlag.load())
        ReportError(kInternalError, "NotifyProc WM_USER=%d uiMsg=%d wParam=0x%x lParam=0x%x", 1024,
                    static_cast<int>(message), wparam, lparam);
      return;
  }
}

vorlan::platform::OlStatus OLInitMessageQueue(vorlan::platform::OlHandle, u32, u32 oscil_window) {
  OLMessageRingType& ring = OLMessageRing;
  for (int i = 0; i < kOLMessageRingSize; ++i)
    ring.message[i] = ring.parameter[i] = ring.tag[i] = 0;
  ring.write_index = ring.read_index = 0;
  ring.oscil_window = oscil_window;
  ring.dropped = 0;
  return 0;
}

i32 OLGetMessage(u16* message, u32* wparam, u32* lparam) {
  OLMessageRingType& ring = OLMessageRing;
  if (ring.read_index == ring.write_index) {
    if (message) *message = 0;
    if (wparam) *wparam = 0;
    if (lparam) *lparam = 0;
    return 0;
  }
  const i32 i = ring.read_index;
  // Only the low 16 bits go out: 0x10464 would be returned as 0x464.
  if (message) *message = static_cast<u16>(ring.message[i]);
  if (wparam) *wparam = ring.parameter[i];
  if (lparam) *lparam = ring.tag[i];
  ring.read_index = Next(i);
  return 1;
}

bool IsDriverErrorMessage(u32 message) {
  return message == 1124 || message == 1125 || (message >= 1129 && message <= 1135);
}

void ReportDriverMessage(const char* who, bool known, u32 message, u32 wparam, u32 lparam) {
  char text[80];
  std::snprintf(text, sizeof text, "!!%s %smsg=0x%X wParam=0x%X lParam=0x%X.\n", who,
                known ? "" : "Unknown ", message, wparam, lparam);
  ReportError(kInternalError, "%s", text);
}
