/*
 * Turns a mapping set into calculated images by extracting the spectrum of one pixel after another
 * and reducing each to a few numbers. ForEachPixelSpectrum drives both extractions: it makes a
 * temporary spectrum current, hands it to the caller's function and erases it. CITSExtractSKPM
 * first collects polynomial coefficients through FitAllPointSpectra, then searches each parabola
 * for its minimum, with g_poly carrying the coefficients to EvalPoly5; CITSExtractVFM takes its
 * minima directly from the spectra. CalculatedImage packs the values to 16 bits, and items already
 * made are erased through Fail if a later one cannot be created.
 */
#include "proc/spectra/mapping_skpm.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/cancel_dialog.h"
#include "base/cits_data_set.h"
#include "base/data_items.h"
#include "base/data_sources.h"
#include "base/errors.h"
#include "base/golden_section.h"
#include "base/image_header.h"
#include "base/message_boxes.h"
#include "display/image_layout.h"
#include "display/scrollable_message_box.h"
#include "proc/spectra/mapping_display.h"
#include "proc/spectra/mapping_extraction.h"
#include "proc/spectra/spectrum_analysis.h"

namespace {

constexpr u32 kCalculatedMode = 70;
constexpr u32 kTopographyCopyMode = 5;
constexpr const char* kFailed = "Process was canceled or calculation failed";

// The search calls EvalPoly5 with x alone, so the coefficients travel through this shared array;
// set it before each search.
f64 g_poly[6] = {};

// The mapping image's path with its last four characters replaced.
void SetPathSuffix(ImageHeaderType* im, const ImageHeaderType* from, const char* suffix) {
  // "scan.tif" with "(TOPO).tif" becomes "scan(TOPO).tif"; a path shorter than four characters is
  // replaced by the suffix alone.
  const std::size_t length = strnlen(from->path, sizeof from->path);
  const std::string path = std::string(from->path, length >= 4 ? length - 4 : 0) + suffix;
  // A result that would leave no room for the terminator is dropped and the item keeps the path it
  // had.
  if (path.size() >= sizeof im->path) return;
  std::memset(im->path, 0, sizeof im->path);
  std::memcpy(im->path, path.c_str(), path.size());
}

ImageHeaderType* TopographyCopy(ImageHeaderType* image) {
  ImageHeaderType* im = CopyNewHEader(image);
  if (im == nullptr) return nullptr;
  CopyImageData(im, image);
  // The copy stands as a plain image, so its links to the mapping set and the threshold data are
  // cleared.
  SetMappingSet(im, nullptr);
  SetLMCThresholdHitData(im, nullptr);
  im->mode = kTopographyCopyMode;
  SetPathSuffix(im, image, "(TOPO).tif");
  return im;
}

// A calculated image of the mapping image's size packed from `values`
// between their extremes.
ImageHeaderType* CalculatedImage(ImageHeaderType* image, ImageHeaderType* after,
                                 const std::vector<f64>& values, f64 lo, f64 hi, const char* title,
                                 u32 source, u32 sourceBit, const char* suffix) {
  ImageHeaderType* im = NewDataItem(after);
  if (im == nullptr) return nullptr;
  InitImageHeader(im, image->nx, image->ny);
  im->nx = image->nx;
  im->ny = image->ny;
  im->kind = kKindImage;
  if (!AllocImageData(im)) {
    // The item already exists at this point and must be freed, or a header without pixels would
    // remain.
    FreeDataItem(im);
    return nullptr;
  }
  im->scanSizeX = image->scanSizeX;
  im->scanSizeY = image->scanSizeY;
  im->biasVoltage = image->biasVoltage;
  im->spmType = image->spmType;
  im->afmMode = image->afmMode;
  im->setPoint = image->setPoint;
  std::memcpy(im->lut, image->lut, sizeof im->lut);
  im->scanParamsValid = 1;
  std::snprintf(im->title, sizeof im->title, "%s", title);
  im->source = source;
  im->adcSourceBit = sourceBit;
  im->mode = kCalculatedMode;
  // These two values let a reader turn raw pixels back into physical ones: raw 0 is lo and raw
  // 65535 is hi.
  im->dataAtRaw0 = static_cast<f32>(lo);
  im->dataAtRaw65535 = static_cast<f32>(hi);
  u16 low = 65535, high = 0;
  for (std::size_t k = 0; k < values.size(); ++k) {
    // From -1 to 1, the value 0 becomes 32767.5 and is stored as 32767. When the extremes are
    // equal, each pixel becomes 0, which also avoids a division by zero.
    const f64 v = hi > lo ? (values[k] - lo) * 65535.0 / (hi - lo) : 0.0;
    const u16 p = static_cast<u16>(std::clamp(v, 0.0, 65535.0));
    im->pixelData[k] = p;
    low = std::min(low, p);
    high = std::max(high, p);
  }
  // The lowest and highest raw values actually written, gathered in the loop above.
  im->adcRawAtData0 = low;
  im->adcRawAtData65535 = high;
  SetPathSuffix(im, image, suffix);
  return im;
}

// Every pixel's spectrum in turn, made current for `use` and erased again,
// behind the cancel dialog; false when a pixel has none or Cancel was
// pressed. The image is current again afterwards.
template <typename Use>
bool ForEachPixelSpectrum(ImageHeaderType* image, Use use) {
  const i32 nx = image->nx, ny = image->ny;
  (void)OpenCancelDialog("Now Extracting Spectra");
  bool ok = true;
  for (i32 y = 0; y < ny && ok; ++y)
    for (i32 x = 0; x < nx && ok; ++x) {
      char text[64];
      std::snprintf(text, sizeof text, "Point(%03d/%d, %03d/%d)", x + 1, nx, y + 1, ny);
      SetCancelDialogText(text);
      PumpCancelDialog(1);
      ImageHeaderType* s = ExtractCITSSpectrum(x, y, 0);
      if (s == nullptr) {
        // Clearing ok also ends the outer loop, which the break alone would not do.
        ok = false;
        break;
      }
      // The spectrum arrives without being current, but FitPolySpecData is given no item and works
      // on the current one. It is erased right after `use`, so `use` must copy what it needs and
      // not keep the pointer.
      SetCurrentData(s);
      use(x, y, s);
      EraseCurrentData(s);
      SetCurrentData(image);
      ok = IsCancelPressed() != 0;
    }
  CloseCancelDialog();
  SetCurrentData(image);
  return ok;
}

// Each item is made current before it is displayed, so the last one stays current.
void ShowResults(ImageHeaderType* const* items, int count) {
  ClearDisplayWindow();
  for (int i = 0; i < count; ++i) {
    SetCurrentData(items[i]);
    DisplayCurrentData();
  }
}

// Erases the items made so far and then makes the mapping image current again; the caller has to
// return afterwards.
void Fail(ImageHeaderType* image, std::vector<ImageHeaderType*>& made) {
  MessageOK(kFailed, true);
  for (ImageHeaderType* im : made) EraseCurrentData(im);
  SetCurrentData(image);
}

}  // namespace

void SetSearchPolynomial(const f64 (&coefficients)[6]) {
  std::copy(coefficients, coefficients + 6, g_poly);
}

f64 EvalPoly5(f64 x) {
  f64 sum = g_poly[0] + g_poly[1] * x;
  for (int k = 2; k < 6; ++k) sum += g_poly[k] * std::pow(x, k);
  return sum;
}

f64 GoldenSectionSearch(f64 a, f64 b, bool wantValue, i32* status) {
  i32 found = 0;
  const f64 x = GoldenSectionMin(EvalPoly5, a, b, &found);
  if (status) *status = found;
  // A failed search returns 0, which is also a possible position, so callers have to look at the
  // status.
  if (found != 0) return 0.0;
  return wantValue ? EvalPoly5(x) : x;
}

i32 FitAllPointSpectra(i16 degree, f64* coefficients, u8 flag) {
  // Six places per pixel hold at most degree 5, so a higher degree is refused before anything is
  // written.
  if (degree >= 6 || degree < 0) return 0;
  ImageHeaderType* image = CurrentMappingImage(true);
  if (image == nullptr) return 0;
  const i32 nx = image->nx, ny = image->ny;
  const bool ok = ForEachPixelSpectrum(image, [&](i32 x, i32 y, ImageHeaderType*) {
    f64 c[20] = {}, sd = 0, corr = 0;
    (void)FitPolySpecData(degree, c, &sd, &corr, flag);
    // In an image 128 wide, pixel (3, 2) starts at (2 * 128 + 3) * 6 = 1554. Places above the
    // degree are set to 0, so EvalPoly5 can sum all six terms.
    f64* out = coefficients + (static_cast<std::size_t>(y) * nx + x) * 6;
    for (int k = 0; k < 6; ++k) out[k] = k <= degree ? c[k] : 0.0;
  });
  // A cancelled fit leaves no coefficients.
  if (!ok) std::fill(coefficients, coefficients + static_cast<std::size_t>(nx) * ny * 6, 0.0);
  DisplayCurrentData();
  return ok ? 1 : 0;
}

void CITSExtractSKPM() {
  ImageHeaderType* image = CurrentMappingImage(true);
  if (image == nullptr) return;
  const std::size_t pixels = static_cast<std::size_t>(image->nx) * image->ny;
  std::vector<ImageHeaderType*> made;
  std::vector<f64> coefficients(pixels * 6);
  if (!IsSpectraMapItem(image) || FitAllPointSpectra(2, coefficients.data(), 0) != 1) {
    Fail(image, made);
    return;
  }
  f32 v0 = 0, v1 = 0;
  GetCITSVoltageRange(image->mappingSetData, &v0, &v1);
  std::vector<f64> potential(pixels), coefficient(pixels);
  std::vector<bool> failed(pixels, false);
  // The extremes start reversed, so plo stays above phi when no pixel gave a minimum.
  f64 plo = DBL_MAX, phi = -DBL_MAX, clo = DBL_MAX, chi = -DBL_MAX;
  std::string report = "Errors occured at these (x,y) points:";
  for (std::size_t p = 0; p < pixels; ++p) {
    f64 c[6];
    std::copy_n(&coefficients[p * 6], 6, c);
    SetSearchPolynomial(c);
    i32 status = 0;
    // The search covers just the measured voltage range. For 1 - x + x^2 the minimum is at 0.5, so
    // the potential is -0.5 and the stored coefficient 1.
    const f64 x = GoldenSectionSearch(v0, v1, false, &status);
    if (status == 0) {
      potential[p] = -x;
      coefficient[p] = c[2];
      plo = std::min(plo, potential[p]);
      phi = std::max(phi, potential[p]);
      clo = std::min(clo, coefficient[p]);
      chi = std::max(chi, coefficient[p]);
    } else {
      char line[32];
      // Points are listed from zero, whereas the progress text counts from one: with a width of
      // 64, index 130 is (2, 2).
      std::snprintf(line, sizeof line, "\r\n(%3d, %3d)", static_cast<int>(p % image->nx),
                    static_cast<int>(p / image->nx));
      report += line;
      failed[p] = true;
    }
  }
  CScrollableMessageBox box(report.c_str(),
                            "Extract Surface Electrical Potential Image from F-V Mapping", 0);
  // A dialog result other than 1 abandons the extraction before an item is made, as does a set
  // without one usable pixel.
  if (box.DoModal() != 1 || plo > phi) {
    Fail(image, made);
    return;
  }
  // Failed pixels take the lowest found values, so they appear at raw 0 and do not widen the
  // range.
  for (std::size_t p = 0; p < pixels; ++p)
    if (failed[p]) {
      potential[p] = plo;
      coefficient[p] = clo;
    }
  ImageHeaderType* topo = TopographyCopy(image);
  if (topo == nullptr) return Fail(image, made);
  // Recorded as soon as it exists, so that a failure further down erases it too.
  made.push_back(topo);
  ImageHeaderType* skpm =
      CalculatedImage(image, topo, potential, plo, phi, "SKPM Image from F-V Mapping",
                      srcid::kCalcSurfacePotential, src::kCalcSurfacePotential, "(SKPM).tif");
  if (skpm == nullptr) return Fail(image, made);
  made.push_back(skpm);
  ImageHeaderType* coef =
      CalculatedImage(image, skpm, coefficient, clo, chi, "2nd Coef. Image from F-V Mapping",
                      srcid::kCalcCoefficient, src::kCalcCoefficient, "(Coef).tif");
  if (coef == nullptr) return Fail(image, made);
  made.push_back(coef);
  ShowResults(made.data(), 3);
}

void CITSExtractVFM() {
  ImageHeaderType* image = CurrentMappingImage(true);
  if (image == nullptr) return;
  const i32 nx = image->nx, ny = image->ny;
  std::vector<ImageHeaderType*> made;
  std::vector<f64> minima(static_cast<std::size_t>(nx) * ny);
  f64 lo = FLT_MAX, hi = -FLT_MAX;
  const bool ok = ForEachPixelSpectrum(image, [&](i32 x, i32 y, ImageHeaderType* s) {
    const i32 n = s->nx;
    f64 m = FLT_MAX;
    // The second half starts at n / 2, so five points are searched from index 2 to 4.
    for (i32 k = n / 2; k < n; ++k) m = std::min<f64>(m, s->specData[k]);
    minima[static_cast<std::size_t>(y) * nx + x] = m;
    lo = std::min(lo, m);
    hi = std::max(hi, m);
  });
  if (!ok) return Fail(image, made);
  ImageHeaderType* topo = TopographyCopy(image);
  if (topo == nullptr) return Fail(image, made);
  made.push_back(topo);
  ImageHeaderType* vfm =
      CalculatedImage(image, topo, minima, lo, hi, "VFM Image from FC Mapping",
                      srcid::kCalcAdhesiveForce, src::kCalcAdhesiveForce, "(VFM).tif");
  if (vfm == nullptr) return Fail(image, made);
  made.push_back(vfm);
  ShowResults(made.data(), 2);
}
