// Message, trace and log output; one set per library.
#pragma once
#include <cstdint>

// level 1: message box (answer returned) and trace under the debug option;
// level 2: trace only, under the debug option. `text` is never a format.
std::int32_t ShowMessageOrTrace(std::int16_t level, void* parent, const char* text,
                                const char* caption, std::uint32_t style);

// One trace line to the log (with the time prefix) under the trace lock.
int TracePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Appends one text to the library's log file, LF written as CR LF.
void LogAppend(const char* text);
