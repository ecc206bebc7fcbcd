// The host's status line beside the scan window: seven short texts that
// describe the scanner, the running scan and what the library is doing, or,
// without a controller, the contents of the data-item list.
#pragma once
#include <cstddef>

#include "base/types.h"
#include "vorlan/export.h"

#pragma pack(push, 1)
struct wint_SttsLineInfoType {
  char scanner[30];
  char maxRange[30];
  char maxHeight[30];
  char velocity[30];
  char scanTime[30];
  char imageCount[30];
  char activity[30];
};
#pragma pack(pop)
static_assert(sizeof(wint_SttsLineInfoType) == 210);
static_assert(offsetof(wint_SttsLineInfoType, scanner) == 0 &&
              offsetof(wint_SttsLineInfoType, maxRange) == 30 &&
              offsetof(wint_SttsLineInfoType, maxHeight) == 60 &&
              offsetof(wint_SttsLineInfoType, velocity) == 90 &&
              offsetof(wint_SttsLineInfoType, scanTime) == 120 &&
              offsetof(wint_SttsLineInfoType, imageCount) == 150 &&
              offsetof(wint_SttsLineInfoType, activity) == 180);

// Set by the end-of-scan processing for as long as it runs; the status line
// then shows "Data Processing".
extern i16 EndOfScanProcessing;

// Fills the record (cleared first). A call made while another is in progress
// returns at once and leaves its record untouched.
VORLAN_EXPORT void dl_GetSttsLineInfo1(wint_SttsLineInfoType* info);

// Fills the library's status-line record and sends it to the host; the
// host's answer (0 when the host has no status-line service).
i16 UpdateStatusLine();

// Decimals shown for a value: 0 from 100, 1 from 10, 2 from 1, else 3 (by
// magnitude).
int StatusDecimals(f64 value);
