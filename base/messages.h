// Message, trace and log output; one set per library.
#pragma once
#include <atomic>
#include <cstdint>

#include "base/log_file.h"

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
