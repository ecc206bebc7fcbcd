// scanlib's own message and log output beside the shared routines of
// base/messages.h: its message window and the log writes through one open
// handle (the controller register dump). Texts are formatted into at most
// 511 characters and never read as a format again.
#pragma once

// Appends a formatted text to the host's message window.
void MessagePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Appends a formatted text to the log without a time prefix and sends it to
// the message window (a trailing line feed moved to the front). No lock.
void LogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes a formatted text to a handle of LogOpen (LF as CR LF; the handle
// stays open) and sends it to the message window, its first CR shown as ".".
// A handle of -1 writes nothing and tells the message window.
void LogWrite(int handle, const char* format, ...) __attribute__((format(printf, 2, 3)));
