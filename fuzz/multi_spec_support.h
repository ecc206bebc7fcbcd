// The spectrum files a multi-spectra settings file names: a straight curve
// and a ramp that goes out and back (two sweep items), in the product
// folder of the fuzz environment, as the seed's Filename lines give them.
#pragma once
#include <cstdio>

#include "base/data_items.h"
#include "base/image_header.h"
#include "base/item_services.h"
#include "base/memory.h"
#include "base/spectrum_file.h"

namespace vorlan::fuzz {

inline constexpr const char* kMultiSpecCurve = "C:\\Vorlan\\curve.spc";
inline constexpr const char* kMultiSpecLap = "C:\\Vorlan\\lap.spc";

// Writes both files and leaves the two spectra as data items (the curve
// first, the lap current).
inline void PlantMultiSpecSpectra() {
  for (const char* path : {kMultiSpecCurve, kMultiSpecLap}) {
    const bool lap = path == kMultiSpecLap;
    constexpr int n = 16;
    ImageHeaderType* sp = NewDataItem(GetLastDataItem());
    InitImageHeader(sp, n, 1);
    sp->kind = kKindCurve;
    sp->mode = lap ? 15 : 12;
    sp->specData = AllocateSpecMem(n);
    for (int i = 0; i < n; ++i) {
      sp->specData[n + i] = static_cast<float>(lap ? (i < 8 ? 8 - i : i - 8) : i);
      sp->specData[i] = static_cast<float>(i) * 0.5f;
    }
    std::snprintf(sp->title, sizeof sp->title, "%s", lap ? "lap" : "curve");
    SaveSpectrumFile(sp, path);
    std::snprintf(sp->path, sizeof sp->path, "%s", path);
    SetCurrentData(sp);
  }
}

}  // namespace vorlan::fuzz
