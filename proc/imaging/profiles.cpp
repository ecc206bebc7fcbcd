/*
 * Turns an image and the settings in a host record into the texts, curves and histograms a profile
 * dialog shows. CalcProfileData drives the work: an initialising call rebuilds the view, the
 * length unit and the whole-image figures, and every successful call then redoes the selected area
 * and the shown lines. Lines are first held in data values, and roughness, spectrum and markers
 * must be taken from them before the last stage scales them to 0..1. The length unit lives in one
 * file-level object that only an initialising call or ResetProfiles sets, so later calls rely on
 * an earlier one for the same image.
 */
#include "proc/imaging/profiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/data_items.h"
#include "base/data_sources.h"
#include "base/errors.h"
#include "base/fft.h"
#include "base/image_header.h"
#include "base/image_size_conversion.h"
#include "base/item_view.h"
#include "base/physical_values.h"
#include "display/mode_texts.h"
#include "proc/imaging/analysis_text.h"
#include "proc/imaging/area_roughness.h"
#include "proc/imaging/profile_line.h"
#include "proc/imaging/roughness.h"
#include "vorlan/profile_records.h"

namespace {

// The length unit of the last computation, from the smaller scan size.
struct ProfileUnits {
  i32 power = 0;
  // Lengths are divided by this before they are shown with the unit text.
  f64 factor = 1.0;
  std::string text = "nm";
  // Assigning a value-initialised object brings back the defaults above, including the text "nm";
  // an image without scan sizes gets an empty text instead.
  void Reset() { *this = {}; }
};
// Shared by all calls: a call without `initialise` reads what the last initialising call left
// here, whichever image that was for.
ProfileUnits g_units;

constexpr i32 kLineHistogramSamples = 20000;
constexpr i32 kBins = 256;
constexpr f64 kPi = 3.141592653589793;

// "%.*f %s" with the value's own number of decimals.
void SetValue(HostString& text, f64 value, const char* unit) {
  // The decimals are chosen from the value already divided by its prefix factor, so they suit the
  // number shown.
  text.Assign(FormatText("%.*f %s", GetDecimalPlaces(value), value, unit).c_str());
}
void SetPlain(HostString& text, f64 value) {
  text.Assign(FormatText("%.*f", GetDecimalPlaces(value), value).c_str());
}

// The first argument is 1 here, for the ends of the raw range; the samples of a line are read with
// 0.
f64 Value(const ImageHeaderType* item, i32 raw) { return GetImageDataValue(1, raw, item); }

// Only X has to be positive; a Y size of 0 still passes, unlike the size text in GetImageData,
// which needs both.
bool HasScanSizes(const ImageHeaderType* item) {
  return item->scanSizeX > 0 && item->scanSizeY >= 0;
}

// Divides by a range, count or length that may be 0: then 0.
f64 Ratio(f64 a, f64 b) { return b != 0 ? a / b : 0.0; }

// The roughness texts (Ra, Rzjis, Rq, S, Rz, S ratio) of an area.
void AreaTexts(const ImageHeaderType* image, const ImageRect* area, HostString (&texts)[6],
               f64 zFactor, const char* zUnit, PeakPositionType (*peaks)[5]) {
  const AreaFigures f = AreaRoughness(image, area, true);
  f64 s = 0, ratio = 0;
  SurfaceArea(image, area, &s, &ratio);
  SetValue(texts[0], f.ra / zFactor, zUnit);
  SetValue(texts[1], f.rzjis / zFactor, zUnit);
  SetValue(texts[2], f.rq / zFactor, zUnit);
  // A surface grows with the square of the length, hence two divisions: with a factor of 1000,
  // 5000000 becomes 5.
  SetValue(texts[3], s / g_units.factor / g_units.factor, g_units.text.c_str());
  SetValue(texts[4], f.rz / zFactor, zUnit);
  SetPlain(texts[5], ratio);
  // The flat list of ten becomes two rows of five, so entry 7 lands in [1][2].
  if (peaks != nullptr)
    for (i32 k = 0; k < 10; ++k) peaks[k / 5][k % 5] = {f.peaks[k].x, f.peaks[k].y};
}

// Stores the magnitudes of the transformed line, scaled so that the largest is 1. The arrays and
// the length are cleared first, so nothing of an earlier line remains.
void PowerSpectrum(const ImageHeaderType* image, wint_ProfileType* r, const f32* z) {
  r->spectrumLength = 0;
  std::fill(std::begin(r->spectrum), std::end(r->spectrum), 0.0f);
  std::vector<f32> data(2 * kProfileSamples, 0.0f);
  // The transform takes pairs of real and imaginary parts; the imaginary ones stay at the 0 the
  // vector was filled with.
  for (i32 i = 0; i < kProfileSamples; ++i) data[2 * i] = z[i];
  FFT(data.data(), 9, 1);
  f32 max = 0;
  // Bin 0 is the constant offset of the heights. It is left at 0 so that it cannot set the maximum
  // and flatten the other bins.
  for (i32 k = 1; k < 256; ++k) {
    r->spectrum[k] = std::hypot(data[2 * k], data[2 * k + 1]);
    max = std::max(max, r->spectrum[k]);
  }
  r->spectrumLength = 256;
  r->lengthUnit.Assign(g_units.text.c_str());
  // Without a scan width the step is worked out from the width in pixels.
  const f64 size = image->scanSizeX > 0 ? image->scanSizeX : image->nx;
  // With a factor of 1000 and a width of 5000 the step is 1000 x 0.5 / 5000 = 0.1.
  const f64 step = g_units.factor * 0.5 / size;
  SetPlain(r->spectrumStep, step);
  r->spectrumStepValue = static_cast<f32>(step);
  // Written before the division below, which would otherwise turn the maximum into 1.
  r->spectrumMax.Assign(FormatText("%.*e", GetDecimalPlaces(max), static_cast<f64>(max)).c_str());
  if (max != 0)
    for (f32& p : r->spectrum) p /= max;
}

// The selected area of the settings, ordered.
ImageRect SelectedArea(const wint_ProfileType* r) {
  // The corners may be given in either order: (200, 10, 50, 90) gives left 50, top 10, right 200,
  // bottom 90.
  const std::int32_t* a = r->settings.area;
  return {std::min(a[0], a[2]), std::min(a[1], a[3]), std::max(a[0], a[2]), std::max(a[1], a[3])};
}

}  // namespace

i32 GetImageData(ImageHeaderType* item, u8* view, i32 w, i32 h, HostString* title, HostString* info,
                 const char* areaUnits) {
  if (item == nullptr) {
    ReportError(kInternalError, "GetImageData im=NULL");
    item = GetCurrentData();
  }
  // Unequal sides are only reported; the work goes on with h as the size of the resized image and
  // w x h as the view.
  if (w != h) ReportError(kInternalError, "GetImageData %d %d", w, h);
  if (item == nullptr || !CheckHeaderIsImageType(item) || h < 1 || w < 1) return 1;
  // The view holds w x h bytes whatever the two are.
  if (!ImageGreyIndices(item, static_cast<u16>(h), view, w, h)) return 1;
  // The title array may be full with no terminating zero, so the read is bounded by its size and
  // the string adds the terminator.
  if (title != nullptr)
    title->Assign(std::string(item->title, strnlen(item->title, sizeof item->title)).c_str());
  if (info == nullptr) return 0;
  // The std::string on the right makes this a comparison of the characters, not of two pointers.
  const bool stm = GetAFMModeStr(item->spmType, item->afmMode) == std::string("STM");
  info[0].Assign(GetAFMModeStr(item->spmType, item->afmMode));
  // In this mode the set point is a current and gets a unit prefix; otherwise it is shown in volts
  // with three decimals.
  if (stm) {
    f64 f = 1.0;
    const i32 p = GetUnitPrefixPower(item->setPoint, &f);
    const f64 current = item->setPoint / f;
    info[1].Assign(
        FormatText("Current: %.*f [%s]", GetDecimalPlaces(current), current, UnitsI(p)).c_str());
  } else {
    info[1].Assign(FormatText("Ref: %.3f [V]", static_cast<f64>(item->setPoint)).c_str());
  }
  if (item->scanSizeX > 0 && item->scanSizeY > 0) {
    f64 f = 1.0;
    const i32 p = GetUnitPrefixPower(item->scanSizeX, &f);
    const f64 size = item->scanSizeX / f;
    info[2].Assign(FormatText("Size: %.*f [%s%s]", GetDecimalPlaces(size), size, UnitsZ(p),
                              areaUnits != nullptr ? areaUnits : "")
                       .c_str());
  } else {
    // Cleared so that the size of an earlier item does not stay in the host's text.
    info[2].Clear();
  }
  info[3].Assign(FormatText("Bias: %.3f [V]", static_cast<f64>(item->biasVoltage)).c_str());
  return 0;
}

// Distances and values are both built at the m points of the sampling and go through the same
// resampling, so x[j] and z[j] belong to the same place on the line.
void ExtractProfileLine(const ImageHeaderType* item, i32 x0, i32 y0, i32 x1, i32 y1, i32 width,
                        f32* x, f32* z, i32 n, bool physicalX, bool physicalZ) {
  const LineSamples s = SampleProfileLine(ViewOfImage(item), x0, y0, x1, y1, width);
  const i32 m = static_cast<i32>(s.z.size());
  // Without scan sizes the distance is in pixels along the line.
  f64 length = s.length;
  if (physicalX) {
    // nx pixels have nx - 1 gaps: with 256 pixels over 1000, a line from column 0 to 255 spans the
    // full 1000. A single column has no gap and counts as 0. The axes are scaled apart because
    // their spacings may differ.
    const f64 px = item->nx > 1 ? f64(x1 - x0) * item->scanSizeX / (item->nx - 1) : 0.0;
    const f64 py = item->ny > 1 ? f64(y1 - y0) * item->scanSizeY / (item->ny - 1) : 0.0;
    length = std::hypot(px, py);
  }
  // m samples have m - 1 gaps; the sampling gives at least 10, so the divisor is not 0.
  const f64 step = length / (m - 1);
  if (x != nullptr) {
    std::vector<f32> along(std::size_t(m), 0.0f);
    for (i32 i = 0; i < m; ++i) along[i] = static_cast<f32>(i * step);
    ResampleProfile(along, x, n);
  }
  if (z != nullptr) {
    std::vector<f32> values = s.z;
    // The mean raw value is cut to a whole one before conversion, so 1234.7 is read as 1234.
    // Converting first means the resampling interpolates data values.
    if (physicalZ)
      for (f32& v : values) v = GetImageDataValue(0, static_cast<u16>(v), item);
    ResampleProfile(values, z, n);
  }
}

void ProfileHistogram(const ImageHeaderType* item, i32 x0, i32 y0, i32 x1, i32 y1, i32 width,
                      f32* histogram, f32* bearing, i32 samples, i32 bins) {
  ProfileHistogramPixels(ViewOfImage(item), x0, y0, x1, y1, width, histogram, bearing, samples,
                         bins);
}

// Failure of the view returns early, with nx and ny already stored but the shared length unit
// unchanged. The order of the stages matters, since later ones read the line arrays in data
// values.
i32 CalcProfileData(ImageHeaderType* image, wint_ProfileType* r, bool initialise, i32 kind,
                    const i32 (&markers)[3][2], const char* areaUnits) {
  if (image == nullptr || !CheckHeaderIsImageType(image)) return 1;
  ProfileSettingsType& set = r->settings;
  const i32 nx = image->nx, ny = image->ny;
  // The data values at both ends of the raw range; their distance picks the height prefix of the
  // area figures, and fabs allows for a scale that runs downwards.
  const f64 v0 = Value(image, 0), v1 = Value(image, 65535);
  f64 zf = 1.0;
  const i32 zp = GetUnitPrefixPower(std::fabs(v1 - v0), &zf);
  const std::string zUnit = GetImageUnitStr(image, zp);
  if (initialise) {
    r->nx = nx;
    r->ny = ny;
    if (GetImageData(image, r->view, 256, 256, &r->title, r->info, areaUnits) != 0) return 1;
    if (HasScanSizes(image)) {
      // The smaller side picks the prefix, and every length shown afterwards uses that one unit.
      g_units.power =
          GetUnitPrefixPower(std::min(image->scanSizeX, image->scanSizeY), &g_units.factor);
      g_units.text = UnitsZ(g_units.power);
    } else {
      // Lengths are then in pixels, so they are neither scaled nor given a unit.
      g_units.power = 0;
      g_units.factor = 1.0;
      g_units.text.clear();
    }
    // Only this call asks for peak positions; the selected area passes null, so the peaks stay
    // those of the whole image.
    AreaTexts(image, nullptr, r->whole, zf, zUnit.c_str(), r->peaks);
    for (i32 k = 0; k < 10; ++k) {
      PeakPositionType& p = r->peaks[k / 5][k % 5];
      if (kind == kProfileArea) {
        const bool empty = p.x == kNoPeak || p.y == kNoPeak;
        r->peakShown[k / 5][k % 5] = empty ? 0 : 1;
        if (empty)
          r->peakLabels[k / 5][k % 5].Clear();
        else
          r->peakLabels[k / 5][k % 5].Assign(FormatText("%d", k % 5 + 1).c_str());
      } else {
        p = {0, 0};
        r->peakShown[k / 5][k % 5] = 0;
      }
    }
    if (kind == kProfileArea) {
      set.initialisedAs = 1;
    } else {
      set.peaksShown = 1;
      set.initialisedAs = 3;
    }
    r->rawZeroValue = v0 / zf;
    r->rawFullValue = v1 / zf;
    r->zUnit.Assign(zUnit.c_str());
    if (kind == kProfileArea) {
      r->histogramLength = kBins;
      HistogramBearing(image, 0, 0, nx - 1, ny - 1, r->histogram, r->bearing, kBins);
      SetValue(r->histogramMax, v1 / zf, zUnit.c_str());
    }
  }
  // Taken anew in each call, since the settings may have changed without an initialising call.
  const ImageRect area = SelectedArea(r);
  if (kind == kProfileArea) {
    r->areaHistogramLength = kBins;
    HistogramBearing(image, area.left, area.top, area.right, area.bottom, r->areaHistogram,
                     r->areaBearing, kBins);
    SetValue(r->areaHistogramMax, v1 / zf, zUnit.c_str());
    // The texts are cleared only when both corners coincide; a rectangle one column or one row
    // wide is still measured.
    if (area.left != area.right || area.top != area.bottom) {
      AreaTexts(image, &area, r->selected, zf, zUnit.c_str(), nullptr);
    } else {
      for (HostString& t : r->selected) t.Clear();
    }
  }

  // The lines.
  const bool physicalX = HasScanSizes(image);
  f32 xMin = 0, xMax = 0, zMin = 0, zMax = 0;
  // `any` makes the first shown line set the ranges: with heights 40..60, starting from 0 would
  // wrongly give a minimum of 0. `first` picks the line that feeds the histogram and spectrum.
  bool any = false, first = true;
  ProfileRoughness rough[kProfileLines];
  for (i32 i = 0; i < kProfileLines; ++i) {
    if (set.lineShown[i] == 0) continue;
    // The host's values kept to the view and to widths that can meet the
    // image.
    const i32 width =
        set.useWidth[i] != 0 ? std::clamp<i32>(set.width[i], -2 * (nx + ny), 2 * (nx + ny)) : 1;
    const ProfileLineEnds& e = set.lines[i];
    // View units 0..256 become pixels: 128 in an image 512 wide gives 256. The end value 256 gives
    // n itself, not n - 1.
    auto pixel = [](std::int16_t v, i32 n) { return std::clamp<i32>(v, 0, 256) * n / 256; };
    const i32 x0 = pixel(e.x0, nx), y0 = pixel(e.y0, ny);
    const i32 x1 = pixel(e.x1, nx), y1 = pixel(e.y1, ny);
    ExtractProfileLine(image, x0, y0, x1, y1, width, r->x[i], r->z[i], kProfileSamples, physicalX,
                       true);
    // Needs the arrays in data values, so it runs before they are normalised. Its four height
    // figures are then converted for display.
    rough[i] = CalcProfileRoughness(r->x[i], r->z[i], kProfileSamples, 0, 0);
    for (f32* v : {&rough[i].ra, &rough[i].rq, &rough[i].rzjis, &rough[i].rz})
      *v = static_cast<f32>(ConvertPhysicalUnits(image, *v, 0));
    if (first && (kind == kProfileSingle || kind == kProfileExtra)) {
      r->histogramLength = kBins;
      ProfileHistogram(image, x0, y0, x1, y1, width, r->histogram, r->bearing,
                       kLineHistogramSamples, kBins);
      if (kind == kProfileExtra) PowerSpectrum(image, r, r->z[i]);
    }
    first = false;
    // The ranges cover all shown lines together, so that the lines keep their relative size and
    // position once normalised.
    const auto [xl, xh] = std::minmax_element(r->x[i], r->x[i] + kProfileSamples);
    const auto [zl, zh] = std::minmax_element(r->z[i], r->z[i] + kProfileSamples);
    xMin = any ? std::min(xMin, *xl) : *xl;
    xMax = any ? std::max(xMax, *xh) : *xh;
    zMin = any ? std::min(zMin, *zl) : *zl;
    zMax = any ? std::max(zMax, *zh) : *zh;
    any = true;
  }
  f64 zf2 = 1.0;
  // One prefix for the heights of all lines, taken from their common range; it may differ from the
  // prefix zf of the whole raw range.
  const std::string lineUnit = GetImageUnitStr(image, GetUnitPrefixPower(zMax - zMin, &zf2));
  const std::string zLabel = "[" + lineUnit + "]";
  const std::string lengthLabel = "[" + g_units.text + "]";
  for (i32 k = 0; k < 4; ++k) r->lineLabels[k].Assign(zLabel.c_str());
  r->lineLabels[4].Assign(lengthLabel.c_str());
  // For the multi kind the texts hold bare numbers, and the units appear only in the line labels.
  const char* unit = kind == kProfileMulti ? nullptr : lineUnit.c_str();
  for (i32 i = 0; i < kProfileLines; ++i) {
    // The order must match `values` below.
    HostString* texts[5] = {&r->lineRa[i], &r->lineRzjis[i], &r->lineRq[i], &r->lineRz[i],
                            &r->lineLength[i]};
    if (set.lineShown[i] == 0) {
      for (HostString* t : texts) t->Clear();
      continue;
    }
    const f64 values[4] = {rough[i].ra / zf2, rough[i].rzjis / zf2, rough[i].rq / zf2,
                           rough[i].rz / zf2};
    for (i32 k = 0; k < 4; ++k)
      unit != nullptr ? SetValue(*texts[k], values[k], unit) : SetPlain(*texts[k], values[k]);
    // The distances rise from 0, so the last sample stands for the length of the line.
    const f64 length = r->x[i][kProfileSamples - 1] / g_units.factor;
    unit != nullptr ? SetValue(*texts[4], length, g_units.text.c_str())
                    : SetPlain(*texts[4], length);
  }

  // Markers along line 1, before the arrays are normalised.
  r->markerLabels[2].Assign(zLabel.c_str());
  r->markerLabels[1].Assign(zLabel.c_str());
  r->markerLabels[0].Assign(zLabel.c_str());
  r->markerLabels[3].Assign(lengthLabel.c_str());
  r->markerLabels[4].Assign("[deg]");
  const bool topography = image->source == vorlan::srcid::kTopography;
  for (i32 p = 0; p < kProfileMarkerPairs; ++p) {
    if (set.markerShown[p] == 0) continue;
    // The clamp keeps any marker index inside the sample arrays.
    const i32 a = std::clamp(markers[p][0], 0, kProfileSamples - 1);
    const i32 b = std::clamp(markers[p][1], 0, kProfileSamples - 1);
    const f32* x = r->x[0];
    const f32* z = r->z[0];
    // The distance loses its sign but the height difference keeps it, so a fall from the first
    // marker to the second gives a negative angle: 10 along and -10 in height is -45 degrees.
    const f64 dx = std::fabs(x[b] - x[a]);
    const f64 dz = ConvertPhysicalUnits(image, f64(z[b]) - z[a], 0);
    SetPlain(r->markerLength[p], dx / g_units.factor);
    SetPlain(r->markerZ1[p], ConvertPhysicalUnits(image, z[a] / zf2, 0));
    SetPlain(r->markerZ2[p], ConvertPhysicalUnits(image, z[b] / zf2, 0));
    SetPlain(r->markerZ1Z2[p], std::fabs(dz) / zf2);
    if (topography) SetPlain(r->markerAngle[p], std::atan2(dz, dx) * 180.0 / kPi);
  }
  r->anglesValid = topography ? 1 : 3;

  for (i32 i = 0; i < kProfileLines; ++i) {
    if (set.lineShown[i] == 0) continue;
    // Each value becomes its share of the common range: 45 within 40..60 gives 0.25. A range of 0
    // gives 0 throughout.
    for (f32& v : r->x[i]) v = static_cast<f32>(Ratio(v - xMin, xMax - xMin));
    for (f32& v : r->z[i]) v = static_cast<f32>(Ratio(v - zMin, zMax - zMin));
  }
  SetValue(r->xRange, (xMax - xMin) / g_units.factor, g_units.text.c_str());
  const f64 zRange = (zMax - zMin) / zf2;
  r->zRange.Assign(
      FormatText("%.*f %-2s", GetDecimalPlaces(zRange), zRange, lineUnit.c_str()).c_str());
  if (kind == kProfileSingle || kind == kProfileExtra)
    SetValue(r->histogramMax, v1 / zf, zUnit.c_str());
  // The arrays now hold only shares, so these ends carry the real scale.
  r->xMin = xMin;
  r->xMax = xMax;
  r->zMin = static_cast<f32>(ConvertPhysicalUnits(image, zMin, 0));
  r->zMax = static_cast<f32>(ConvertPhysicalUnits(image, zMax, 0));
  r->zUnitText.Assign(lineUnit.c_str());
  // The selection is in pixels: 128 of 512 columns over a scan of 1000 is 250, before the length
  // factor. The max avoids a division by 0.
  const f64 w = f64(area.right - area.left) * image->scanSizeX / std::max(nx, 1) / g_units.factor;
  const f64 h = f64(area.bottom - area.top) * image->scanSizeY / std::max(ny, 1) / g_units.factor;
  SetValue(r->areaWidth, w, g_units.text.c_str());
  SetValue(r->areaHeight, h, g_units.text.c_str());
  r->areaText.Assign(
      FormatText("(%d,%d) - (%d,%d)", set.area[0], set.area[1], set.area[2], set.area[3]).c_str());
  // This has the last word over the flags set while initialising: empty entries are hidden, and
  // the others follow the setting.
  for (i32 k = 0; k < 10; ++k) {
    const PeakPositionType& p = r->peaks[k / 5][k % 5];
    r->peakShown[k / 5][k % 5] = (p.x == kNoPeak || p.y == kNoPeak) ? 0 : set.peaksShown;
  }
  return 0;
}

void ResetProfiles() { g_units.Reset(); }
