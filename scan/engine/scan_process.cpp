#include "scan/engine/scan_process.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "base/history.h"
#include "base/image_header.h"
#include "base/image_levelling.h"
#include "scan/engine/raw_conversion.h"
#include "scan/engine/scan_variables.h"

i16 ProcessingScan = 0;
i32 LastImageId = -1;
char LastTitle[40] = "";

namespace {

// History code of the plane subtraction at the end of a scan.
constexpr u8 kPlaneSubtractedCode = 22;

// An LMC threshold image: the LMC object maps force curves (mode 8), the
// item's hold flag is clear and one of its thresholds is enabled.
bool IsLMCThresholdImage(const ImageHeaderType* item) {
  if (LMCModeOfObject() != 8) return false;
  i16 hold = 0;
  std::memcpy(&hold, item->lmcSettings, sizeof hold);
  return hold == 0 && (item->lmcThreshold1On || item->lmcThreshold2On);
}

i16 Signed(u16 v) { return static_cast<i16>(v); }

// Rows outside first..last take the value.
void FillOtherRows(ImageHeaderType* item, i32 first, i32 last, u16 value) {
  const i32 nx = item->nx;
  for (i32 y = 0; y < item->ny; ++y) {
    if (y >= first && y <= last) continue;
    std::fill_n(item->pixelData + static_cast<long>(y) * nx, nx, value);
  }
}

// Plane subtraction over rows first..last; false when the work memory for
// the 32-bit values cannot be had (the plain scaling then applies).
bool SubtractScanPlane(ImageHeaderType* item, i32 first, i32 last, i32* minimum, i32* maximum,
                       f64 coefficients[3], i16* result) {
  const long n = static_cast<long>(item->nx) * item->ny;
  std::unique_ptr<i32[]> work(new (std::nothrow) i32[n]);
  if (!work) return false;
  for (long i = 0; i < n; ++i) work[i] = Signed(item->pixelData[i]);
  if (!SubtractPlane(1, work.get(), item, minimum, maximum, 0, static_cast<i16>(first),
                     static_cast<i16>(item->nx - 1), static_cast<i16>(last), coefficients)) {
    *result = 0;
    return true;
  }
  u16 lo = 0, hi = 0;
  if (ImageMinMax(item, first, last, &lo, &hi)) FillOtherRows(item, first, last, lo);
  AddImProc2List(item, kPlaneSubtractedCode);
  *result = 1;
  return true;
}

// Plain minimum/maximum scaling of rows first..last.
void ScaleRows(ImageHeaderType* item, i32 first, i32 last, i32* minimum, i32* maximum) {
  const i32 nx = item->nx;
  i32 lo = 32767, hi = -32768;
  for (i32 y = first; y <= last; ++y) {
    const u16* row = item->pixelData + static_cast<long>(y) * nx;
    for (i32 x = 0; x < nx; ++x) {
      lo = std::min<i32>(lo, Signed(row[x]));
      hi = std::max<i32>(hi, Signed(row[x]));
    }
  }
  *minimum = lo;
  *maximum = hi;
  const i64 range = static_cast<i64>(hi) - lo;
  if (range < 1) {
    std::fill_n(item->pixelData, static_cast<long>(nx) * item->ny, u16{0});
    return;
  }
  for (i32 y = first; y <= last; ++y) {
    u16* row = item->pixelData + static_cast<long>(y) * nx;
    for (i32 x = 0; x < nx; ++x) {
      const i64 v = (static_cast<i64>(Signed(row[x])) - lo) * 65535 / range;
      row[x] = static_cast<u16>(std::clamp<i64>(v, 0, 65535));
    }
  }
  FillOtherRows(item, first, last, 0);
}

}  // namespace

i16 ScaleScanImage(ImageHeaderType* item, i32 mode, i32 levelling, i32 lines, i32 source,
                   i16 plane, i32* minimum, i32* maximum, f64 coefficients[3]) {
  coefficients[0] = coefficients[1] = coefficients[2] = 0.0;
  *minimum = 0;
  *maximum = 0;
  if (!item || !item->pixelData || item->nx < 1 || item->ny < 1 || plane != 0) return 0;
  const i32 ny = item->ny;
  if (lines <= 0 || lines > ny) lines = ny;
  i32 first = 0, last = lines - 1;
  if (UpDownScan && LapScan_ImageToGrab == 2) {
    first = ny - lines;
    last = ny - 1;
  }
  if (levelling == 1 && source == 1 && mode != 50 && !IsLMCThresholdImage(item)) {
    i16 result = 0;
    if (SubtractScanPlane(item, first, last, minimum, maximum, coefficients, &result))
      return result;
  }
  ScaleRows(item, first, last, minimum, maximum);
  return 1;
}

i32 InvertForSource(i32 source, i32 value) {
  return source == 2 || source == 3 ? ~value : value;
}

i16 InvertForCurrentSource(const ImageHeaderType* item, i16 value) {
  if (item && (item->adcSourceBit == 4 || item->adcSourceBit == 8))
    return static_cast<i16>(~value);
  return value;
}
