// The library's log file: one text file in the product folder, named once by
// dl_InitLogFileName and written by opening, appending and closing it for
// every text, so that everything logged is on disk at once. Line feeds are
// written as CR LF; a text is cut at 511 characters.
#pragma once
#include <cstdint>

#include "vorlan/base_exports.h"

namespace vorlan {

// Sets the log file name (a Windows path, cut at 259 characters), makes sure
// its folder exists and deletes the file of the previous run. Each library's
// dl_InitLogFileName calls it with its own name. While another program holds
// the product folder (HoldProductFolder) the name is withheld: the library
// logs nothing and that program's log stays as it is.
void InitLogFile(const char* name);
// Names the log withheld by InitLogFile once the library holds the folder.
void NameWithheldLogFile();

// The log file name; empty until InitLogFile.
const char* LogFileName();

// Writes at most 511 characters of `text` to an open log handle, every LF
// as CR LF. False when the write fails.
bool WriteLogText(int handle, const char* text);

}  // namespace vorlan

// Opens the log file for writing at its end, creating it when missing.
// Returns a handle, or -1 (also while no name is set).
int LogOpen();
// Closes a handle of LogOpen unless it is -1.
void LogClose(int handle);
// Deletes the log file (a missing file is no error).
void LogDelete();

// Appends at most 511 characters of `text`, every LF written as CR LF. The
// text is written literally, never read as a format. A log that cannot be
// opened loses the text; scanlib tells its message window ("Log file not
// open!"), as it does when the write fails ("Unable to write to Log file!").
void LogAppend(const char* text);

// dl_Log2Disk and dl_InitLogFileName are declared with the other common
// exports.
