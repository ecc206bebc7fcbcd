/*
 * Turns finished lines of the scan item into screen rows, at most one line per call of
 * DisplayNewScanLine. CurPointRecv tells how far the data has come, CurLineProc which line is
 * drawn next, and the acquisition mode picks the drawing routine. That routine sub-samples or
 * splits the line where its mode needs it, has DisplayScanLine scale it to 0 .. 65535, and sends
 * it through the translation table to the host, followed by a marker. The work lines are static
 * and shared by these steps, so a scaled line must be used up before the next one is scaled into
 * the same buffer.
 */
#include "scan/engine/live_display.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/acquisition_modes.h"
#include "base/cits_data_set.h"
#include "base/data_sources.h"
#include "base/errors.h"
#include "base/image_header.h"
#include "display/frame_store.h"
#include "display/mapping_montage.h"
#include "display/row_renderer.h"
#include "scan/engine/scan_state.h"
#include "scan/engine/scan_variables.h"
#include "scan/engine/start_scan.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/daq_board.h"
#include "scan/hardware/raw_conversion.h"
#include "scan/hardware/spm_calibration.h"

namespace {

// Both queries are null until SetLiveDisplayLinks is called; SendTrace then sends nothing and the
// image is drawn without a trace.
LiveDisplayLinks g_links;

// The widest line a channel segment may have after sub-sampling, and the
// widest raw line of any mode.
constexpr i32 kMaxDisplayLine = 1024;
// Also the size of the static work lines. DisplayNewScanLine does not draw wider lines, and the
// scaling functions cut n down to this, so a larger raw line needs a larger value here first.
constexpr i32 kMaxRawLine = 8256;

// Work lines, reused for every line.
i16 g_sub[kMaxRawLine];
u16 g_disp[kMaxRawLine];
f32 g_trace[kMaxRawLine];
// Holds one line after the translation table; DisplayImageDataTypeLine2 limits its count to
// kFrameSize because of this buffer.
u8 g_mapped[kFrameSize];
u16 g_topography_line[kMaxRawLine];
// Plane p starts at element p * scan_nx: with scan_nx = 128, plane 3 fills 384 .. 511.
std::vector<u16> g_plane_lines;  // the scaled line of every mapping plane

// The range test relies on the numeric order of the acq constants: a new mode numbered between
// kImage512 and kLine128 would be drawn as a plain image. DisplayNewScanLine asks this before the
// other mode tests, so a mode accepted here never reaches them.
bool ImageMode(i32 mode) {
  return mode == acq::kLine1024 || (mode >= acq::kImage512 && mode <= acq::kLine128) ||
         mode == acq::kMontage128 || mode == acq::kMontage256 || mode == acq::kPrepareForSps ||
         mode == acq::kMirrorImage512 || mode == acq::kImage1024 || mode == acq::kImage64;
}
bool TwoChannelMode(i32 mode) {
  return mode == acq::kTwoInputs || mode == acq::kMfm || mode == acq::kSkpm || mode == acq::kFfm ||
         (mode >= acq::kTwoInputs512 && mode <= acq::kMfmLiftLine);
}
bool FourChannelMode(i32 mode) {
  return mode == acq::kFourInputs || mode == acq::kVeAfm || mode == acq::kLmFfm;
}

i32 AcqMode() { return static_cast<i32>(ScanCondition.acqMode); }

// A missing source or a gain of 0 counts as 1, so that NmToCode does not turn tilt, contrast and
// brightness into 0 through the gain.
u32 ChannelGain(i32 source) {
  if (source == 0) return 1;
  u32 gain = 1;
  i32 offset = 0;
  ScanCondition.adc.GetGainOffset(&gain, &offset, source);
  return gain == 0 ? 1 : gain;
}

// Sends the raw line of a channel to the host's line view when the
// oscilloscope is ready and shows the channel's source.
void SendTrace(const i16* line, i32 n, i32 source, bool reverse_second_half) {
  if (!g_links.oscilloscope_shows || !g_links.oscilloscope_convert || source == 0 || n <= 0) return;
  if (!g_links.oscilloscope_shows(source)) return;
  n = std::min(n, kMaxRawLine);
  u32 gain = 1;
  i32 offset = 0;
  ScanCondition.adc.GetGainOffset(&gain, &offset, source);
  if (g_links.oscilloscope_convert(line, g_trace, source, n, static_cast<i32>(gain), offset,
                                   ScanCondition.ampGain) != 0)
    return;
  // With n = 512 the values 256 .. 511 are turned round, value 511 landing at 256. This is done on
  // the converted copy, since the raw line belongs to the scan item and is still to be drawn.
  if (reverse_second_half) std::reverse(g_trace + n / 2, g_trace + n);
  ap_NewScanLine(g_trace, static_cast<u16>(n), 1,
                 scan_nx > 0 ? ScanCondition.scanSize / scan_nx : 0.0);
}

// n input values into n / f output values: averages of groups of f.
i32 SubSampleAverage(const i16* in, i32 n, i32 f, i16* out) {
  // Up to f - 1 values at the end are dropped: n = 10 and f = 3 give 3 averages and leave out the
  // tenth value. The division truncates towards zero. f must be at least 1, which
  // DisplayNewScanLine checks before drawing.
  const i32 m = n / f;
  for (i32 k = 0; k < m; ++k) {
    i32 sum = 0;
    for (i32 j = 0; j < f; ++j) sum += in[k * f + j];
    out[k] = static_cast<i16>(sum / f);
  }
  return m;
}

// Every f-th value.
i32 SubSamplePick(const i16* in, i32 n, i32 f, i16* out) {
  const i32 m = n / f;
  for (i32 k = 0; k < m; ++k) out[k] = in[k * f];
  return m;
}

void Marker(u16 kind, i32 x, i32 row, i32 width, i32 index) {
  // The row is checked before the casts to u16, where a negative row would wrap round to a large
  // screen position.
  if (row < 0 || row >= kFrameSize) return;
  ap_DrawScanLineMarker(kind, static_cast<u16>(DisplayOriginX + x),
                        static_cast<u16>(DisplayOriginY + row), static_cast<u16>(width),
                        static_cast<u16>(index));
}

// The display row of a line of a single-channel image: with an up-down scan
// the second half is drawn upwards from the middle.
i32 ImageRow(i32 line) {
  i32 row = line / DispScaleY;
  if (UpDownScan) {
    const i32 half = scan_ny / DispScaleY / 2;
    if (row >= half) row = half - (row - half) - 1;
  }
  return row;
}

void DrawImageLine(const i16* line, i32 line_index, u16 marker_kind) {
  SendTrace(line, scan_nx, ScanChannels[0].source, false);
  // Sub-sampling may still leave more than kMaxDisplayLine values; the rest of the line is then
  // cut off on the right, while the trace above gets the full line. The caller has already checked
  // that scan_nx fits g_sub.
  const i32 n = std::min<i32>(SubSampleAverage(line, scan_nx, DispScaleX, g_sub), kMaxDisplayLine);
  DisplayScanLine(0, n, line_index, g_sub, g_disp);
  const i32 row = ImageRow(line_index);
  DisplayImageLine2(row, g_disp, static_cast<i16>(n), 0);
  Marker(marker_kind, 0, row, n, 0);
}

void DrawMirrorLine(const i16* line, i32 line_index) {
  SendTrace(line, scan_nx, ScanChannels[0].source, true);
  const i32 n = std::min<i32>(SubSamplePick(line, scan_nx, DispScaleX, g_sub), kMaxDisplayLine);
  DisplayScanLine(0, n, line_index, g_sub, g_disp);
  const i32 row = line_index < 256 ? line_index : 511 - (line_index - 256);
  if (row < 0) return;  // past the mirror image's 512 lines
  DisplayImageLine2(row, g_disp, static_cast<i16>(n), 0);
  Marker(3, 0, row, n, 0);
}

void DrawChannelLines(const i16* line, i32 line_index, i32 channels) {
  const i32 mode = AcqMode();
  if (channels == 4 && (DispScaleX != 1 || DispScaleY != 1))
    ReportError(kInternalError, "DisplayNewScanLine mode=%d DispScaleX=%d DispScaleY=%d",
                static_cast<int>(mode), static_cast<int>(DispScaleX), static_cast<int>(DispScaleY));
  // The channels lie one after the other in the line, each taking an equal segment. With scan_nx =
  // 1024, two channels and DispScaleX = 2, a segment has 512 values and n is 256, so channel 1 is
  // drawn from column 256. Only the first two channels are offered to the oscilloscope.
  const i32 segment = scan_nx / channels;
  for (i32 c = 0; c < std::min(channels, 2); ++c)
    SendTrace(line + c * segment, segment, ScanChannels[c].source, false);
  const i32 n = segment / DispScaleX;
  if (n > kMaxDisplayLine) {
    ReportError(kInternalError, "DisplayNewScanLine mode=%d DispScaleX=%d DispScaleY=%d",
                static_cast<int>(mode), static_cast<int>(DispScaleX), static_cast<int>(DispScaleY));
    return;
  }
  const i32 row = line_index / DispScaleY;
  // Four channels sit 2 x 2: the last two below the first two.
  const i32 rows_per_channel = channels == 4 ? ChannelNy / DispScaleY : 0;
  for (i32 c = 0; c < channels; ++c) {
    SubSampleAverage(line + c * segment, segment, DispScaleX, g_sub);
    DisplayScanLine(c, n, line_index, g_sub, g_disp);
    const i32 across = channels == 4 ? c % 2 : c;
    const i32 r = row + (channels == 4 ? (c / 2) * rows_per_channel : 0);
    DisplayImageDataTypeLine2(r, g_disp, static_cast<i16>(across * n), static_cast<i16>(n), 0);
    Marker(3, across * n, r, n, c);
  }
}

// Mapping scans (CITS, and LMC mapping in its mapping mode): every plane's
// line is scaled as channel 1 (its raw extremes kept in the plane's record),
// then the montage row is assembled cell by cell from the planes the set's
// display parameters choose, the topography line where they ask for it.
void DrawMappingLine(ImageHeaderType* item, const i16* topography, i32 line) {
  const i32 mode = AcqMode();
  if (mode == acq::kLmc) {
    const i32 lmc = LMCModeOfObject();
    if (lmc != 8) {
      ReportError(kInternalError, "DisplayNewScanLine mode=%d LMC=%p LMCScanMode=%d",
                  static_cast<int>(mode), static_cast<void*>(nullptr),
                  static_cast<int>(lmc == 0 ? -1 : lmc));
      return;
    }
  }
  if (DispScaleX != 1 || DispScaleY != 1)
    ReportError(kInternalError, "DisplayNewScanLine mode=%d DispScaleX=%d DispScaleY=%d",
                static_cast<int>(mode), static_cast<int>(DispScaleX), static_cast<int>(DispScaleY));
  CITSHeaderType* set = item->mappingSetData;
  const i32 across = std::max<i32>(MontageAcross, 1);
  const i32 width = scan_nx * across;
  // The copies below take scan_nx values per plane line, so the set must have exactly that width,
  // and a whole montage row must fit into g_disp.
  if (!set || set->SizeX != scan_nx || line >= set->SizeY || width > kMaxRawLine) return;
  const i32 planes = std::min<i32>(ScanPlanes, set->ImageCount);
  g_plane_lines.resize(static_cast<std::size_t>(std::max(planes, 0)) * scan_nx);
  i16 raw_lo = 32767, raw_hi = -32768;
  i32 lo = INT_MAX, hi = INT_MIN;
  // DisplayScanLine overwrites the channel 1 extremes on each call. They are therefore copied into
  // the plane's record at once and merged here; after the loop channel 1 gets the extremes over
  // the planes instead of those of the last one.
  for (i32 p = 0; p < planes; ++p) {
    const u16* values = GetCITSImagePtr(set, p, line);
    if (!values) continue;
    DisplayScanLine(1, scan_nx, line, reinterpret_cast<const i16*>(values),
                    &g_plane_lines[p * scan_nx]);
    CITSImageRecordType* record = CITSRecord(set, p);
    record->AdcLow = ScanRawMin[1];
    record->AdcHigh = ScanRawMax[1];
    raw_lo = std::min(raw_lo, ScanRawMin[1]);
    raw_hi = std::max(raw_hi, ScanRawMax[1]);
    lo = std::min(lo, ScanRawMinL[1]);
    hi = std::max(hi, ScanRawMaxL[1]);
  }
  if (planes > 0) {
    ScanRawMin[1] = raw_lo;
    ScanRawMax[1] = raw_hi;
    ScanRawMinL[1] = lo;
    ScanRawMaxL[1] = hi;
  }
  bool topography_scaled = false;
  // The cells lie as the tiles of the set's montage, MontageAcross to a row.
  CITSMontageTiling tiling = MontageTiling(scan_nx, LiveDisplayPlanes);
  tiling.across = across;
  // The cells run from the last to the first because a montage row is sent out when its column 0
  // is reached; by then g_disp must already hold the cells to the right of it.
  for (i32 c = LiveDisplayPlanes - 1; c >= 0; --c) {
    const i32 column = tiling.Column(c), montage_row = tiling.Row(c);
    u16* cell = g_disp + scan_nx * column;
    const i32 index = GetCITSDisplayImageIndex(c, set->ImageCount, set->Display);
    if (index == -1) {
      // The topography line is scaled, and its trace sent, once per line at the first cell that
      // asks for it; further cells copy the result. It has its own buffer because g_disp already
      // holds finished cells.
      if (!topography_scaled) {
        SendTrace(topography, scan_nx, ScanChannels[0].source, false);
        DisplayScanLine(0, scan_nx, line, topography, g_topography_line);
        topography_scaled = true;
      }
      std::copy_n(g_topography_line, scan_nx, cell);
    } else if (index < 0 || index >= planes) {
      std::fill_n(cell, scan_nx, u16{0});
    } else {
      std::copy_n(&g_plane_lines[index * scan_nx], scan_nx, cell);
    }
    if (column != 0) continue;
    const i32 row = scan_ny * montage_row + CurLineProc;
    DisplayImageLine2(row, g_disp, static_cast<i16>(width), 0);
    if (row + 1 < kFrameSize) Marker(3, 0, row, width, 0);
    for (i32 k = 1; k < across; ++k)
      ap_DrawScanPointMarker(32, static_cast<u16>(DisplayOriginX + k * scan_nx),
                             static_cast<u16>(DisplayOriginY + row), 0);
  }
  // The horizontal separators between montage rows are drawn once, with the first line; the
  // vertical ones above are set point by point as each row appears.
  if (CurLineProc == 0) {
    for (i32 k = 1; k < MontageDown; ++k)
      ap_DrawScanLineMarker(32, static_cast<u16>(DisplayOriginX),
                            static_cast<u16>(DisplayOriginY + k * scan_ny), static_cast<u16>(width),
                            static_cast<u16>(k));
  }
}

template <typename T>
void Extremes(const T* v, i32 n, T* lo, T* hi) {
  const auto [a, b] = std::minmax_element(v, v + n);
  *lo = *a;
  *hi = *b;
}

// Linear map of [lo, hi] onto 0 .. 65535; a flat line is white, or black
// when its values are negative.
void Stretch(const i32* v, i32 n, i32 lo, i32 hi, i32 first, u16* out) {
  // Without this case the scale would divide by zero. `first` is the raw first sample, not v[0]:
  // after a line fit a flat line has only zeros left in v, and the sign of the raw signal would be
  // lost.
  if (lo == hi) {
    std::fill(out, out + n, static_cast<u16>(first < 0 ? 0 : 65535));
    return;
  }
  // The difference is taken in f64 because hi - lo can exceed the range of i32. Results are
  // truncated: with lo = -100 and hi = 100, the value 0 becomes 32767.
  const f64 scale = 65535.0 / (static_cast<f64>(hi) - lo);
  for (i32 k = 0; k < n; ++k) out[k] = static_cast<u16>((static_cast<f64>(v[k]) - lo) * scale);
}

i32 g_values[kMaxRawLine];

// Height (nm) to A/D codes of a channel, after the board's shift.
f64 NmToCode(f64 nm, u32 gain) {
  // Dividing by the sensitivity and by piezoVoltage / 10 gives volts of signal, times 1000
  // millivolts; after the gain, 10000 mV correspond to 32767. With zs = 1, pv = 10 and gain = 1, 1
  // nm is 3276.7, and a shift of 2 makes it 819.175.
  const f64 zs = CurrentSPMCal().zSensitivity, pv = CurrentSPMCal().piezoVoltage;
  if (zs == 0.0 || pv == 0.0) return 0.0;
  const f64 code = nm / zs / (pv / 10.0) * 1000.0 * gain * 32767.0 / 10000.0;
  return std::ldexp(code, -(DAQBoard.ad_format.shift & 31));
}

}  // namespace

void RegisterLiveDisplayItem(const ImageHeaderType* item) {
  // The rectangle is given by inclusive corners, hence the - 1.
  SetFSContentsCells(DisplayOriginX, DisplayOriginY, DisplayOriginX + DisplayNx - 1,
                     DisplayOriginY + DisplayNy - 1, item->acqStart, item->acqEnd,
                     static_cast<u16>(item->nx), static_cast<u16>(item->ny), item->offsetX,
                     item->offsetY, item->scanSizeX, item->scanSizeY, item->kind);
}

void SetLiveDisplayLinks(const LiveDisplayLinks& links) { g_links = links; }

void ZeroRawValueTrackers() {
  for (int c = 0; c < kScanChannelCount; ++c) {
    // DisplayScanLine only widens the running extremes in ScanRawMin2 and ScanRawMax2, so after
    // this reset 0 stays part of their range until they are set to other start values.
    ScanRawMin[c] = ScanRawMax[c] = ScanRawMin2[c] = ScanRawMax2[c] = 0;
    ScanRawMinL[c] = ScanRawMaxL[c] = 0;
  }
}

void DisplayImageDataTypeLine2(i32 row, const u16* pixels, i16 xs, i16 n, u16 window) {
  // 65535 and -1 both mean reset; other negative rows are dropped silently below.
  if (row == 65535 || row == -1) {
    DisplayImageLine(-1, nullptr);
    return;
  }
  if (pixels == nullptr || row < 0) return;
  const i32 width = DisplayState.displayedWidth;
  i32 start = xs, count = n;
  // With a displayed width of 512, xs = 400 and n = 200, the line would end at column 599; it is
  // reported and its 200 values are drawn from column 0.
  if (start + count - 1 > width - 1) {
    ReportError(kInternalError, "DisplayImageDataTypeLine2 xe=%d NPixelsX=%d",
                static_cast<int>(start + count - 1), static_cast<int>(width));
    count = std::min<i32>(count, width);  // never past the caller's line
    start = 0;
  }
  count = std::min(count, kFrameSize);
  if (count <= 0 || start < 0) return;
  DisplayState.imageShown = 1;
  MapThroughLUT(g_mapped, count, pixels, DisplayState.translationTable);
  ap_DisplayImageLine(g_mapped, static_cast<u16>(count), static_cast<u16>(start),
                      static_cast<u16>(row), window);
}

void DisplayImageLine2(i32 row, const u16* pixels, i16 n, u16 window) {
  DisplayImageDataTypeLine2(row, pixels, 0, n, window);
}

void DisplayScanLine(i32 channel, i32 n, i32 line, const i16* in, u16* out) {
  if (channel < 0 || channel >= kScanChannelCount || n <= 0) return;
  n = std::min(n, kMaxRawLine);
  const i32 display_mode = static_cast<i32>(ScanCondition.displayMode);
  // Curve modes come first, whatever the display mode. In display mode 1 the topography is left
  // out of the plain stretch and gets the line fit instead, so that its slope does not use up the
  // range.
  if (acq::IsCurveMode(AcqMode()) ||
      (display_mode == 1 && ScanChannels[channel].source != src::kTopography)) {
    i16 lo, hi;
    Extremes(in, n, &lo, &hi);
    for (i32 k = 0; k < n; ++k) g_values[k] = in[k];
    Stretch(g_values, n, lo, hi, in[0], out);
    ScanRawMinL[channel] = lo;
    ScanRawMaxL[channel] = hi;
  } else if (display_mode == 4) {
    DisplayLineTiltCorrected(channel, n, line, in, out);
  } else {
    DisplayLineFit(channel, n, line, in, out);
  }
  // The raw extremes are taken from the input in all three cases, while the corrected extremes are
  // set by the branch that ran.
  Extremes(in, n, &ScanRawMin[channel], &ScanRawMax[channel]);
  ScanRawMin2[channel] = std::min(ScanRawMin2[channel], ScanRawMin[channel]);
  ScanRawMax2[channel] = std::max(ScanRawMax2[channel], ScanRawMax[channel]);
}

void DisplayLineFit(i32 channel, i32 n, i32, const i16* in, u16* out) {
  if (channel < 0 || channel >= kScanChannelCount || n <= 0) return;
  n = std::min(n, kMaxRawLine);
  // A straight line through up to 64 evenly spaced samples.
  const i32 samples = std::min(n, 64);
  // For n = 1024 the step is 16 and the samples are 0, 16 .. 1008; below 64 values each one is
  // used.
  const f64 step = static_cast<f64>(n) / samples;
  f64 sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (i32 k = 0; k < samples; ++k) {
    const i32 i = static_cast<i32>(k * step);
    sx += i;
    sy += in[i];
    sxx += static_cast<f64>(i) * i;
    sxy += static_cast<f64>(i) * in[i];
  }
  const f64 det = samples * sxx - sx * sx;
  // A single value gives det = 0; the slope is then 0, the intercept is the value itself and
  // Stretch sees a flat line.
  const f64 slope = det != 0.0 ? (samples * sxy - sx * sy) / det : 0.0;
  const f64 intercept = (sy - slope * sx) / samples;
  for (i32 k = 0; k < n; ++k)
    g_values[k] = static_cast<i32>(std::lround(in[k] - (intercept + slope * k)));
  i32 lo, hi;
  Extremes(g_values, n, &lo, &hi);
  Stretch(g_values, n, lo, hi, in[0], out);
  ScanRawMinL[channel] = lo;
  ScanRawMaxL[channel] = hi;
}

void DisplayLineTiltCorrected(i32 channel, i32 n, i32 line, const i16* in, u16* out) {
  if (channel < 0 || channel >= kScanChannelCount || n <= 0) return;
  n = std::min(n, kMaxRawLine);
  const u32 gain = ChannelGain(ScanChannels[channel].source);
  constexpr f64 kDegree = 3.14159265358979323846 / 180.0;
  const f64 tilt_x =
      NmToCode(std::tan(ScanCondition.tiltX * kDegree) * ScanCondition.scanSize, gain);
  const f64 tilt_y =
      NmToCode(std::tan(ScanCondition.tiltY * kDegree) * ScanCondition.scanSize, gain);
  // A contrast of 0 comes from a zero setting or from missing calibration. The huge divisor avoids
  // a division by zero and leaves almost no contrast in the picture.
  f64 contrast = NmToCode(ScanCondition.contrast, gain);
  if (contrast == 0.0) contrast = INT_MAX;
  const f64 brightness = NmToCode(BrightnessCode2Value(ScanCondition.brightness), gain);
  const i32 display_mode = static_cast<i32>(ScanCondition.displayMode);
  f64 y_share = 0.0;
  if (display_mode != 0 && scan_ny > 0) y_share = tilt_y * (2.0 * line - scan_ny) / 2.0 / scan_ny;
  f64 mean = 0.0;
  for (i32 k = 0; k < n; ++k) mean += in[k] - tilt_x * k / n;
  mean /= n;
  for (i32 k = 0; k < n; ++k) {
    const f64 v = in[k] - tilt_x * k / n;
    f64 corrected, mapped;
    // In mode 0 the line's mean is removed and brightness is added after scaling. Otherwise the
    // absolute level counts: brightness is a height taken off first, so with contrast = 1000 codes
    // a corrected 500 gives 32767, and anything from 1000 up is clamped to 65535.
    if (display_mode == 0) {
      corrected = v - mean;
      mapped = corrected * 65535.0 / contrast + brightness;
    } else {
      corrected = v - y_share - brightness;
      mapped = corrected * 65535.0 / contrast;
    }
    g_values[k] = static_cast<i32>(
        std::clamp(std::lround(corrected), static_cast<long>(INT_MIN), static_cast<long>(INT_MAX)));
    out[k] = static_cast<u16>(std::clamp(mapped, 0.0, 65535.0));
  }
  Extremes(g_values, n, &ScanRawMinL[channel], &ScanRawMaxL[channel]);
}

void DisplayNewScanLine(ImageHeaderType* item) {
  if (scan_nx <= 0) return;
  // With the display off the counter jumps to the lines received, so that switching it on again
  // does not first draw the backlog.
  if (ScanDisplayDisabled) {
    CurLineProc = CurPointRecv / scan_nx;
    return;
  }
  if (CurLineProc >= CurPointRecv / scan_nx) return;
  const i32 line = CurLineProc;
  const i32 mode = AcqMode();
  // The scales are checked first because they are divisors in the test below and in the drawing
  // routines. With DispScaleY = 2 the odd lines are not drawn, but they are still counted.
  if (DispScaleX < 1 || DispScaleY < 1) {
    ReportError(kInternalError, "DisplayNewScanLine mode=%d DispScaleX=%d DispScaleY=%d",
                static_cast<int>(mode), static_cast<int>(DispScaleX), static_cast<int>(DispScaleY));
  } else if (item && item->pixelData && line < scan_ny && scan_nx <= kMaxRawLine &&
             line % DispScaleY == 0) {
    const i16* values =
        reinterpret_cast<const i16*>(item->pixelData) + static_cast<std::size_t>(line) * scan_nx;
    if (ImageMode(mode)) {
      DrawImageLine(values, line, 3);
    } else if (mode == acq::kMirrorImage) {
      DrawMirrorLine(values, line);
    } else if (TwoChannelMode(mode)) {
      DrawChannelLines(values, line, 2);
    } else if (FourChannelMode(mode)) {
      DrawChannelLines(values, line, 4);
    } else if (acq::IsCurveMode(mode)) {
      DrawImageLine(values, line, 4);
    } else if (mode == acq::kSpsMapping || mode == acq::kLmc) {
      DrawMappingLine(item, values, line);
    } else {
      ReportError(kInternalError, "DisplayNewScanLine mode = %d", static_cast<int>(mode));
    }
  }
  // The counter advances even when the line was skipped or reported, so one bad line does not hold
  // up those after it.
  CurLineProc = line + 1;
}
