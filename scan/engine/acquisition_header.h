// The data item that receives a new acquisition: made for the slot and its
// header filled with everything that describes how it is being measured
// (bias and set-point, clock period, filters, gains, offsets, the first
// channel's range in physical units, controller bits, the KOLT unit's state,
// kind and data source, start and expected end). The header travels with the
// item into the data file.
#pragma once
#include "base/types.h"

struct ImageHeaderType;

// What the header needs of modules built on top of the scan engine. Each
// owner installs its answer; until then the stated default holds.
struct AcquisitionHeaderLinks {
  // SubModeToCode of the current sub-mode (default 0).
  u32 (*sub_mode_code)() = nullptr;
  // Macro flag and montage fields of a running macro (default: nothing).
  void (*macro_fields)(ImageHeaderType* item) = nullptr;
};
void SetAcquisitionHeaderLinks(const AcquisitionHeaderLinks& links);
const AcquisitionHeaderLinks& GetAcquisitionHeaderLinks();

// Creates the item for a scan of scan_nx x scan_ny in *slot and fills its
// header for the acquisition mode: 0 success, 1 failure. A null or occupied
// slot is refused and left alone; every other failure leaves the slot empty
// with nothing allocated, so the next start can try again.
i16 InitialiseRawDataBuffer(ImageHeaderType** slot, i32 mode);
