// The host's status line beside the scan window: seven short texts that
// describe the scanner, the running scan and what the library is doing, or,
// without a controller, the contents of the data-item list.
#pragma once
#include <cstddef>

#include "base/types.h"
#include "vorlan/scanlib_instrument.h"

// Set by the end-of-scan processing for as long as it runs; the status line
// then shows "Data Processing".
extern i16 EndOfScanProcessing;

// Fills the library's status-line record and sends it to the host; the
// host's answer (0 when the host has no status-line service).
i16 UpdateStatusLine();

// Decimals shown for a value: 0 from 100, 1 from 10, 2 from 1, else 3 (by
// magnitude).
int StatusDecimals(f64 value);
