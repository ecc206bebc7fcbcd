// The point-list exports of point spectroscopy during a scan, over the psps
// record of the spectroscopy settings.
#include <cstdio>

#include "base/errors.h"
#include "base/messages.h"
#include "display/mode_texts.h"
#include "scan/engine/psps_points.h"
#include "scan/hardware/clock_table.h"
#include "scan/hardware/controller_defaults.h"
#include "scan/hardware/scan_geometry.h"
#include "vorlan/scanlib_spectroscopy.h"

namespace {

void TraceExport(const char* name) { ShowMessageOrTrace(2, nullptr, name, "qvwint1", 0); }

}  // namespace

std::int32_t dl_pb_SPSParam_PSPS_Add(std::uint32_t flags, std::int32_t x, std::int32_t y) {
  TraceExport("dl_SPSParam_PSPS_Add()");
  return PSPS_AddPoint(sts_param.psps, flags, x, y);
}

std::int32_t dl_pb_SPSParam_PSPS_Remove(std::uint32_t flags, std::int32_t x, std::int32_t y) {
  TraceExport("dl_SPSParam_PSPS_Remove()");
  return PSPS_RemovePoint(sts_param.psps, flags, x, y);
}

std::int32_t dl_pb_SPSParam_PSPS_RemoveAll() {
  TraceExport("dl_SPSParam_PSPS_RemoveAll()");
  // An empty list counts as an error here: it is reported and gives 1, while a cleared list gives
  // 0.
  if (sts_param.psps.nPoints >= 1) {
    PSPS_RemoveAll(&sts_param.psps);
    return 0;
  }
  ReportError(kInternalError, "dl_SPSParam_PSPS_RemoveAll %d",
              static_cast<int>(sts_param.psps.nPoints));
  return 1;
}

// Turns a cursor position in points into a length. A null text gives 0, the same result as
// success.
std::int32_t dl_SPSParam_PSPS_GetStr(std::int32_t x, std::int32_t y, HostString* text) {
  if (!text) return 0;
  const f64 size = stm_getScanSize();
  f64 divisor = 1.0;
  const i32 power = GetUnitPrefixPower(size, &divisor);
  const f64 np = PSPSGetNp(sts_param.psps.PSPSImageSize);
  // The size is brought to the prefixed unit first, so both coordinates share one unit. With a
  // scale of 2 and np of 256, x = 64 gives 0.5.
  const f64 scale = size / divisor;
  const f64 px = x * scale / np, py = y * scale / np;
  char out[160];
  // Each coordinate gets its own number of decimals, so the two can differ. Text beyond 159
  // characters is cut, and the raw point indices follow in brackets.
  std::snprintf(out, sizeof out, "Cursor Position %.*f %s %.*f %s [%d,%d]",
                static_cast<int>(GetDecimalPlaces(px)), px, UnitsZ(power),
                static_cast<int>(GetDecimalPlaces(py)), py, UnitsZ(power), static_cast<int>(x),
                static_cast<int>(y));
  text->Assign(out);
  return 0;
}
