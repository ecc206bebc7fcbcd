// proclib's start-up and shut-down: the options of the start-up string, the
// working and colour-table folders, the header of the command log, the
// first set-up of the colour tables and the user settings; and the exit
// questions, the erase of every data item and the closing log line.
#pragma once
#include "base/types.h"

// Revision texts of the processing library and of the scanning library.
inline constexpr const char* kProcRevision = "310";
inline constexpr const char* kProcSubRevision = "18";
inline constexpr const char* kProcVersion = "3.10";
inline constexpr const char* kScanRevision = "700";
inline constexpr const char* kScanSubRevision = "42";
inline constexpr const char* kScanVersion = "7.00";

// Runs the start-up with the start-up string (at most 1023 characters are
// used). 0 when the library is ready.
i16 ProcessingInitialise(const char* startUpString);
// Asks whether to leave; 0 stay (nothing changed), 1 leave, 2 leave after
// storing the settings.
i16 ProcessingFinish();

// The working folder (without a trailing backslash) and the colour-table
// folder (the working folder and "\Col"), set by the start-up.
const char* GetWorkingDirectory();
const char* GetColourDirectory();
