// The measurement spectra: the per-voltage spectrum under each marker of a
// mapping image, their derivatives and average plotted in the
// "Spectroscopy" frame store (and written out when an export asks), and a
// line marker's image profile as a new spectrum item.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/cits_data_set.h"
#include "base/data_items.h"
#include "base/errors.h"
#include "base/host_services.h"
#include "base/image_header.h"
#include "base/memory.h"
#include "base/physical_values.h"
#include "base/strings.h"
#include "display/colour_tables.h"
#include "display/frame_store.h"
#include "display/spec_axis_titles.h"
#include "display/spectrum_plot.h"
#include "proc/imaging/profiles.h"
#include "proc/interface/ap_wrappers.h"
#include "proc/interface/measure_internal.h"
#include "proc/spectra/spectrum_kernels.h"
#include "vorlan/image_record.h"

namespace {

// All curves share this one colour table entry. SetCurveColour must therefore run directly before
// each DrawSpecCurve.
constexpr int kCurveEntry = 35;
// A map cell counts as marked when one of its low 15 bits is set: 0x8001 is marked, 0x8000 is not.
constexpr u32 kMapLowBits = 0x7FFF;

// A negative number means no frame and changes nothing. If the frame exists but is still not the
// current one after ap_SelectVFS, it is made current directly.
void SelectFrame(i32 number, u8 flag) {
  if (number < 0) return;
  ap_SelectVFS(u32(number), flag);
  if (FindVFS(i16(number)) != nullptr && CurrentVFS() != FindVFS(i16(number)))
    VFS_set_current_vfs(i16(number));
}

// The low byte is red, the next green, the third blue: 0x0000FF gives red 255. This overwrites the
// live colour table, which DisplaySpectra saves first and puts back at its end.
void SetCurveColour(u32 colour) {
  ColourTableType& table = ColourTables[ColourTableNo & (kColourTables - 1)];
  table.red[kCurveEntry] = u16(colour & 0xFF);
  table.green[kCurveEntry] = u16((colour >> 8) & 0xFF);
  table.blue[kCurveEntry] = u16((colour >> 16) & 0xFF);
}

}  // namespace

// The length comes from the mapping set and not from the caller, so all four buffers must hold
// ImageCount values. Type 0 copies the data unchanged. An unknown type is reported and leaves the
// output as it was.
void CMeasure::DifferentiateSPS(const float* x, const float* y, float* outX, float* outY) {
  CITSHeaderType* set = MeasureSet(*this);
  const int n = set != nullptr ? set->ImageCount : 0;
  const i16 w = param.diffPoints;
  switch (param.diffType) {
    case 0:
      std::copy(x, x + n, outX);
      std::copy(y, y + n, outY);
      break;
    case 1: (void)DifferentiateData(1, 0, w, n, x, y, outX, outY); break;
    case 2: (void)DifferentiateData(2, 0, w, n, x, y, outX, outY); break;
    case 3: (void)DifferentiateData(1, 1, w, n, x, y, outX, outY); break;
    case 4: (void)DifferentiateData(2, 1, w, n, x, y, outX, outY); break;
    default: ReportError(kInternalError, "DifferentitateSPS(%d)", int(param.diffType)); break;
  }
}

// Plots the spectra that the statistics have already stored in the markers, brings the average up
// to date and, with a prefix, exports both. Returns the number of problems: markers without valid
// statistics, plus one if the average is not valid. A null state is allowed, as the export passes
// it.
int CMeasure::DisplaySpectra(MeasureRunState* state, int frame, const char* prefix, bool text) {
  CITSHeaderType* set = MeasureSet(*this);
  if (set == nullptr || voltages == nullptr || param.average == nullptr) return 0;
  // Axis settings and the curve colour are changed while drawing, so both are copied here and put
  // back before the return.
  const SpecPlotSettings savedPlot = SpecPlot;
  const ColourTableType savedTable = ColourTables[ColourTableNo & (kColourTables - 1)];
  const int m = set->ImageCount;
  const int markers = CountNoOfMarkers(image);
  const int d = DiffSpecType2Index(param.diffType);
  u32 mode = param.averageMode;
  // Without overlaps the mean weighted by pixel counts equals the mean over all marked pixels, so
  // mode 4 replaces the slow scan of the map.
  if (mode == 8 && overlap == 0) mode = 4;
  MeasureInterruption interruption(*this, state);
  int problems = 0;
  std::vector<f32> x(static_cast<std::size_t>(m)), y(static_cast<std::size_t>(m));
  // Each plotted marker takes one row of m values. Skipped markers take none, so rowMarker
  // translates a row back into its marker index.
  std::vector<f32> plotX(std::size_t(m) * std::max(markers, 1)),
      plotY(std::size_t(m) * std::max(markers, 1));
  std::vector<int> rowMarker;
  for (int k = 0; k < m; ++k)
    x[std::size_t(k)] = f32(ConvertValueIfHistogram(image, voltages[k], 0));
  f64 contributors = 0;
  std::vector<f64> sums(std::size_t(m), 0.0);
  const bool averageValid = param.averageValid != 0;
  for (int i = 0; param.markers != nullptr && i < param.markerCount; ++i) {
    MeasureMarkerType& k = param.markers[i];
    if (k.imageId != imageId || k.pixelCount == 0) continue;
    // A marker without statistics counts as a problem and also blocks the new average below, which
    // would otherwise lack its share.
    if (k.statsValid == 0 || k.perVoltage == nullptr) {
      ++problems;
      continue;
    }
    for (int j = 0; j < m; ++j) {
      y[std::size_t(j)] = f32(ConvertValueUnlessHistogram(image, k.perVoltage[j], 0));
      if (!averageValid) {
        // Mode 2 weights all markers equally, mode 4 by pixels. Means of 2 over 10 pixels and 5
        // over 20 pixels average to 3.5 in mode 2 and to 120 / 30 = 4 in mode 4. The stored values
        // are summed, and the average is converted only when it is drawn.
        if (mode == 2) sums[std::size_t(j)] += k.perVoltage[j];
        if (mode == 4) sums[std::size_t(j)] += f64(k.pixelCount) * k.perVoltage[j];
      }
    }
    if (!averageValid) {
      if (mode == 8) contributors = 1;
      if (mode == 2) contributors += 1;
      if (mode == 4) contributors += k.pixelCount;
    }
    const std::size_t row = rowMarker.size() * std::size_t(m);
    DifferentiateSPS(x.data(), y.data(), plotX.data() + row, plotY.data() + row);
    // Two zero limits mean that no range exists yet, so the first value starts it. Otherwise a
    // curve from 3 to 5 would give the range 0 to 5. The ranges are kept per derivative kind
    // between calls and only widen here.
    if (yRangeLow[d] == 0 && yRangeHigh[d] == 0) yRangeLow[d] = yRangeHigh[d] = plotY[row];
    for (int j = 0; j < m; ++j) {
      yRangeLow[d] = std::min(yRangeLow[d], plotY[row + std::size_t(j)]);
      yRangeHigh[d] = std::max(yRangeHigh[d], plotY[row + std::size_t(j)]);
    }
    rowMarker.push_back(i);
  }
  if (!averageValid && problems == 0) {
    if (mode != 8) {
      if (contributors > 0) {
        for (int j = 0; j < m; ++j) param.average[j] = f32(sums[std::size_t(j)] / contributors);
        param.averageValid = 1;
      }
    } else if (interruption.State() != 1) {
      // Every marked pixel once, overlaps counted once.
      std::fill(sums.begin(), sums.end(), 0.0);
      i64 counted = 0;
      bool stopped = false;
      for (int r = 0; r < ny && !stopped; ++r) {
        // An interrupted scan leaves the old average in place and not valid. Clearing contributors
        // keeps it from being drawn.
        if (!interruption.Check()) {
          stopped = true;
          contributors = 0;
          break;
        }
        for (int c = 0; c < nx; ++c) {
          if ((markerMap[std::size_t(r) * nx + c] & kMapLowBits) == 0) continue;
          ++counted;
          for (int j = 0; j < m; ++j) sums[std::size_t(j)] += MeasureSetValue(set, j, c, r);
        }
      }
      if (!stopped) {
        for (int j = 0; j < m && counted > 0; ++j)
          param.average[j] = f32(sums[std::size_t(j)] / f64(counted));
        if (counted > 0) contributors = 1;
        param.averageValid = 1;
      }
    }
  }
  if (param.averageValid == 0) ++problems;

  SelectFrame(frame, 1);
  (void)BeginFrameDrawing();
  SaveSpecPlotState();
  // Bit 2 of autoScale belongs to the y axis and follows the measurement's own setting. Bit 1
  // belongs to the x axis and stays as the plot settings have it.
  if (param.autoY != 0)
    SpecPlot.autoScale |= 2;
  else
    SpecPlot.autoScale &= ~2;
  f32 y0 = param.yMin, y1 = param.yMax;
  if ((SpecPlot.autoScale & 2) != 0) {
    y0 = yRangeLow[d];
    y1 = yRangeHigh[d];
  } else {
    SpecPlot.yStep = param.yStep;
  }
  f32 x0 = SpecPlot.xMin, x1 = SpecPlot.xMax;
  if ((SpecPlot.autoScale & 1) != 0) {
    x0 = f32(ConvertValueIfHistogram(image, lowestVoltage, 0));
    x1 = f32(ConvertValueIfHistogram(image, highestVoltage, 0));
  }
  // A logarithmic axis cannot start at zero or below, so it is made linear for this drawing only.
  if (x0 <= 0) SpecPlot.logX = 0;
  if (y0 <= 0) SpecPlot.logY = 0;
  char yTitle[64] = {};
  GetSpecYTitle(image, yTitle, sizeof yTitle);
  DrawSpecAxes(x0, x1, y0, y1, GetCITSAxisUnitStr(image), yTitle, 0);
  for (std::size_t r = 0; r < rowMarker.size(); ++r) {
    const MeasureMarkerType& k = param.markers[rowMarker[r]];
    SetCurveColour(k.colour);
    DrawSpecCurve(image, plotX.data() + r * std::size_t(m), plotY.data() + r * std::size_t(m),
                  i16(m), 0, 1, kCurveEntry);
    // The plotted row is exported, and its marker index supplies the colour, the selection and the
    // file name.
    if (prefix != nullptr && k.selectedForExport != 0)
      ExportOneSpectrum(plotX.data() + r * std::size_t(m), plotY.data() + r * std::size_t(m), m,
                        prefix, rowMarker[r], text);
  }
  // With a single marker the average would only repeat that marker's curve.
  if (markers >= 2 && contributors != 0 && param.averageValid != 0) {
    std::vector<f32> ay(static_cast<std::size_t>(m)), dx(static_cast<std::size_t>(m)),
        dy(static_cast<std::size_t>(m));
    for (int j = 0; j < m; ++j)
      ay[std::size_t(j)] = f32(ConvertValueUnlessHistogram(image, param.average[j], 0));
    DifferentiateSPS(x.data(), ay.data(), dx.data(), dy.data());
    SetCurveColour(param.averageColour);
    DrawSpecCurve(image, dx.data(), dy.data(), i16(m), 2, 1, kCurveEntry);
    if (prefix != nullptr && param.averageMode != 1)
      ExportOneSpectrum(dx.data(), dy.data(), m, prefix, -1, text);
  }
  if (EndFrameDrawing() == 0) HostUpdateRect(0, 0, 511, 511);
  RestoreSpecPlotState();
  // Undoes the changes to scaling, step and logarithmic axes; the next line does the same for the
  // curve colour.
  SpecPlot = savedPlot;
  ColourTables[ColourTableNo & (kColourTables - 1)] = savedTable;
  if (state != nullptr) *state = interruption.State();
  return problems;
}

// Samples the image between the marker's first two points into a new data item and shows it in a
// frame of its own. A marker with fewer than two points is ignored.
void CMeasure::ExtractLine(int marker) {
  if (image == nullptr || param.markers == nullptr || marker < 0 || marker >= param.markerCount)
    return;
  const MeasureMarkerType& k = param.markers[marker];
  if (k.points == nullptr || k.nPoints < 2) return;
  const int x0 = k.points[0].x, y0 = k.points[0].y, x1 = k.points[1].x, y1 = k.points[1].y;
  // About one sample per pixel of length, but at least four: (0,0)-(30,40) gives 50 samples,
  // (0,0)-(1,1) gives 4.
  const int n = int(std::max(4.0, std::hypot(f64(x0 - x1), f64(y0 - y1))));
  ImageHeaderType* item = NewDataItem(GetCurrentData());
  if (item == nullptr) return;
  (void)CopyImageHeader(item, image, true);
  // The header was copied from the image, so these links are cleared to keep the profile from
  // referring to the image's data.
  SetMappingSet(item, nullptr);
  SetSPSRefData(item, nullptr);
  SetFftData(item, nullptr);
  item->nx = n;
  item->ny = 1;
  std::memset(item->comment, 0, sizeof item->comment);
  // The precision limits the read to the size of the title field, so the title needs no
  // terminator.
  std::snprintf(item->comment[0], sizeof item->comment[0], "%.*s", int(sizeof image->title),
                image->title);
  FormatFixedField(item->comment[1], sizeof item->comment[1], "Extracted profile (%d,%d)-(%d,%d)",
                   x0, y0, x1, y1);
  item->scanSizeX = item->scanSizeY = 0;
  item->dataAtRaw0 = item->dataAtRaw65535 = 0;
  std::memset(item->path, 0, sizeof item->path);
  std::snprintf(item->path, sizeof item->path, "%s", "Software generated");
  item->kind = kKindLineProfile;
  item->specData = AllocateSpecMem(n);
  if (item->specData == nullptr) {
    // Removes the new item again, so that none without data stays in the list.
    EraseCurrentData(item);
    return;
  }
  StampNow(item, true);
  // The ends are clamped to keep the sampling inside the image. Positions go to the second half of
  // specData and values to the first, the same layout as in ExportOneSpectrum.
  ExtractProfileLine(image, std::clamp(x0, 0, nx - 1), std::clamp(y0, 0, ny - 1),
                     std::clamp(x1, 0, nx - 1), std::clamp(y1, 0, ny - 1), 1, item->specData + n,
                     item->specData, n, true, true);
  // The frame is opened at first use and its number kept for later profiles. If no frame becomes
  // current the number stays negative and the next call tries again.
  if (extractFrame < 0) {
    ap_OpenVFS("Extract profile");
    extractFrame = CurrentVFS() != nullptr ? CurrentVFS()->number : -1;
    ap_SetVFSMode(1);
  }
  SelectFrame(extractFrame, 0);
  ShowSpectrum(item);
  // Makes the image's frame current again, so that later drawing does not land in the profile.
  SelectFrame(imageFrame, 0);
}
