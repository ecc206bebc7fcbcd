// Message, trace and log output; one set per library.
#pragma once
#include <atomic>
#include <cstdint>

#include "base/log_file.h"
#include "base/types.h"

// The start-up options that govern tracing: debug ("/DBG ": export and
// message traces reach the log) and verbose ("/MORE "). Both put the
// version in front of the log's time prefix. The start-up code sets them;
// worker threads read them.
extern std::atomic<std::int16_t> DebugFlag;
extern std::atomic<std::int16_t> VerboseFlag;

// 1 while ShowMessageOrTrace shows a level-1 message box, else 0.
extern std::int16_t MessageBoxShown;

// level 1: message box (answer returned) and trace under the debug option;
// level 2: trace only, under the debug option; any other level: nothing.
// `text` is never a format.
std::int32_t ShowMessageOrTrace(std::int16_t level, void* parent, const char* text,
                                const char* caption, std::uint32_t style);

// One trace line to the log (with the time prefix) under the log mutex.
// Waits at most 100 ms (scanlib) or 1000 ms (proclib) for the mutex and
// drops the line on time-out (result -1; 0 when written). Before start-up
// and after shut-down, when there is no log mutex, the line is written
// anyway, one line at a time. Callers test DebugFlag themselves.
int TracePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The log mutex: created by the start-up, released and closed by the
// shut-down. Only TracePrintf takes it.
void CreateLogMutex();
void CloseLogMutex();

// Formatted texts for the host's windows (at most 511 characters each; the
// text is drawn as formatted, never read as a format again).
// DrawTextPrintf draws at x and y * 2 / 3 of the current display window.
void DrawTextPrintf(u16 x, i16 y, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Prints at a row and column of a host text window; returns the text length.
int InfoWindowPrintf(u32 handle, u16 row, u16 column, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// The host's status line: StatusPrintf replaces a shown text (closing it
// first); StatusClear always asks the host to close it.
extern std::int32_t StatusMessageShown;
void StatusPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void StatusClear();

namespace vorlan {

// scanlib's message window (the host's ap_MessageText); proclib has none.
// Defined in scan/interface/scan_log.cpp and called only by scanlib's build.
void MessageWindowText(const char* text);
// The same with a trailing line feed moved to the front, as the message
// window expects its lines ("abc\n" is sent as "\nabc").
void MessageWindowLine(const char* text);

}  // namespace vorlan
