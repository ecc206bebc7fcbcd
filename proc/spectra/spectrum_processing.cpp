/*
 * Works out new values for the current spectrum in a duplicate of it, leaving the source item as
 * it was. Most operations take the duplicate from CopyOfCurrent, run one kernel over its arrays
 * and end in MakeCurrentAndShow, which records the process code before the copy becomes current
 * and is drawn. MedianFilterSpec duplicates only after its kernel has succeeded, and DiffSpec does
 * the closing steps itself because showing is optional there. The arrays share one block, reached
 * through YOf and XOf.
 */
#include "proc/spectra/spectrum_processing.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/data_items.h"
#include "base/errors.h"
#include "base/history.h"
#include "base/image_header.h"
#include "base/item_services.h"
#include "base/messages.h"
#include "base/physical_values.h"
#include "display/chart.h"
#include "proc/spectra/spectrum_kernels.h"

namespace {

constexpr u8 kCodeSmooth = 50, kCodeMathX = 51, kCodeMathY = 52, kCodeFirstDerivative = 55,
             kCodeSecondDerivative = 56, kCodeSortX = 58, kCodeSortY = 59, kCodeRemoveDC = 70,
             kCodeNormFirst = 78, kCodeNormSecond = 79, kCodeMedian = 89;
// Process codes of DoubleSpecMath's operations 1 to 6.
constexpr u8 kDoubleSpecCodes[] = {64, 66, 67, 68, 69, 65};

// The Y values fill the first nx floats of specData and the X values the next nx. With nx = 256, Y
// is at 0 to 255 and X starts at 256, so nx must be right before either pointer is used.
f32* YOf(ImageHeaderType* s) { return s->specData; }
f32* XOf(ImageHeaderType* s) { return s->specData + s->nx; }

// The copy of the current spectrum every operation works on.
ImageHeaderType* CopyOfCurrent(ImageHeaderType** source) {
  *source = CurrentSpectrumOrReport();
  return *source ? DuplicateSpectrum(*source) : nullptr;
}

void MakeCurrentAndShow(ImageHeaderType* copy, u8 code) {
  AddImProc2List(copy, code);
  SetCurrentData(copy);
  ShowSpectrum(copy);
}

}  // namespace

ImageHeaderType* CurrentSpectrumOrReport() {
  ImageHeaderType* im = GetCurrentData();
  // The tests run left to right, so a null item is caught before its fields are read. Refusing nx
  // below 1 lets the callers count on at least one point.
  if (im == nullptr || !CheckHeaderIsSpecType(im) || im->specData == nullptr || im->nx < 1) {
    ReportError(err::kNoSpectra);
    return nullptr;
  }
  return im;
}

// The length is bounded by the field size because a full title may have no terminator. A null item
// gives an empty text, and the result points into the caller's own array.
const char* SpectrumTitle(const ImageHeaderType* item, char (&text)[41]) {
  const std::size_t n = item ? strnlen(item->title, sizeof item->title) : 0;
  if (n) std::memcpy(text, item->title, n);
  text[n] = '\0';
  return text;
}

void SmoothSpec(i16 points) {
  ImageHeaderType* src = nullptr;
  if (points < 1) return;
  ImageHeaderType* copy = CopyOfCurrent(&src);
  if (copy == nullptr) return;
  // Reads from the source and writes to the copy, so points already smoothed do not feed into
  // later ones.
  SmoothValues(YOf(src), YOf(copy), src->nx, points);
  char title[41];
  TracePrintf("Smooth '%s' over %d points.\n", SpectrumTitle(copy, title), points);
  MakeCurrentAndShow(copy, kCodeSmooth);
}

void MedianFilterSpec(i16 points) {
  if (points < 3) return;
  ImageHeaderType* src = CurrentSpectrumOrReport();
  if (src == nullptr) return;
  // The filter runs on temporary vectors before the duplicate exists, so a failure in MedianValues
  // leaves no half-made copy linked in memory.
  std::vector<f32> y(YOf(src), YOf(src) + src->nx);
  std::vector<f32> out(y.size());
  if (!MedianValues(y.data(), out.data(), src->nx, points)) {
    ReportError(err::kNotEnoughMemory);
    return;
  }
  ImageHeaderType* copy = DuplicateSpectrum(src);
  if (copy == nullptr) return;
  std::memcpy(YOf(copy), out.data(), out.size() * sizeof(f32));
  char title[41];
  TracePrintf("Median filter of '%s' over %d points.\n", SpectrumTitle(copy, title), points);
  MakeCurrentAndShow(copy, kCodeMedian);
}

void SpecMathApply(i16 op, i16 axis, f64 c) {
  ImageHeaderType* src = nullptr;
  ImageHeaderType* copy = CopyOfCurrent(&src);
  if (copy == nullptr) return;
  f32* v = axis ? YOf(copy) : XOf(copy);
  const i32 n = copy->nx;
  for (i32 i = 0; i < n; ++i) {
    // The constant is in physical units, so each value is converted, changed and converted back.
    // An op outside 1 to 7 leaves r equal to p.
    const f64 p = ConvertPhysicalUnits(src, v[i], 0);
    f64 r = p;
    switch (op) {
      case 1: r = p + c; break;
      case 2: r = p * c; break;
      case 3: r = p / c; break;
      case 4: r = p == 0 ? -f64(kNoDataValue) : f64(f32(std::log(p))); break;
      case 5: r = -p; break;
      case 6: r = f64(f32(std::fabs(p))); break;
      // A zero has no reciprocal and gets the no-data marker, while 4 becomes 0.25.
      case 7: r = p == 0 ? f64(kNoDataValue) : 1 / p; break;
      default: break;
    }
    // The marker is stored as it is, because converting it back to raw units would turn it into an
    // ordinary number.
    v[i] = r == f64(kNoDataValue) ? kNoDataValue : f32(ConvertPhysicalUnits(src, r, 1));
  }
  ClampNoDataValues(v, n);
  char title[41];
  TracePrintf(axis ? "Math op. to Y values of %s\n" : "Math op. to X values of %s\n",
              SpectrumTitle(copy, title));
  MakeCurrentAndShow(copy, axis ? kCodeMathY : kCodeMathX);
}

void SortSpec(i16 axis) {
  ImageHeaderType* src = nullptr;
  ImageHeaderType* copy = CopyOfCurrent(&src);
  if (copy == nullptr) return;
  char title[41];
  SpectrumTitle(copy, title);
  if (axis) {
    SortXYByY(XOf(copy), YOf(copy), copy->nx, 1);
    TracePrintf("Sort '%s'in order of Y.\n", title);
  } else {
    SortXYByX(XOf(copy), YOf(copy), copy->nx, 1);
    TracePrintf("Sort '%s'in order of X.\n", title);
  }
  MakeCurrentAndShow(copy, axis ? kCodeSortY : kCodeSortX);
}

void RemoveDCBias() {
  ImageHeaderType* src = nullptr;
  ImageHeaderType* copy = CopyOfCurrent(&src);
  if (copy == nullptr) return;
  const i32 n = copy->nx;
  f32* x = XOf(copy);
  f32* y = YOf(copy);
  // The copy stays sorted by X after the bias is removed, so its point order can differ from the
  // source's.
  SortXYByX(x, y, n, 1);
  const f32 bias = DCBias(x, y, n);
  for (i32 i = 0; i < n; ++i) y[i] -= bias;
  char title[41];
  TracePrintf("Remove DC bias from '%s'.\n", SpectrumTitle(copy, title));
  MakeCurrentAndShow(copy, kCodeRemoveDC);
}

void DoubleSpecMath(i16 op) {
  if (GetCurrentData() == nullptr) {
    ReportError(err::kNoSpectra);
    return;
  }
  // This range check also protects the table index below: op 6 reads entry 5, code 65.
  if (op < 1 || op > 6) {
    ReportError(kInternalError, "DoubleSpecMath (%d)", op);
    return;
  }
  ImageHeaderType* src = nullptr;
  ImageHeaderType* copy = CopyOfCurrent(&src);
  if (copy == nullptr) return;
  // The same-size filter offers only spectra of the current one's length.
  ImageHeaderType* second = SelectDataItemFromHost(true, kItemsSpectra);
  // The copy was made before the user chose, so a cancelled choice has to free it again.
  if (second == nullptr) {
    FreeDataItemAll(copy);
    return;
  }
  CombineSpectra(op, YOf(src), YOf(second), YOf(copy), copy->nx);
  char a[41], b[41];
  TracePrintf("Math. op. between '%s' and '%s'.\n", SpectrumTitle(copy, a),
              SpectrumTitle(second, b));
  MakeCurrentAndShow(copy, kDoubleSpecCodes[op - 1]);
}

i32 DiffSpec(i16 order, i16 normalise, i16 window, u8 show) {
  ImageHeaderType* src = GetCurrentData();
  if (src == nullptr || !CheckHeaderIsSpecType(src) || src->specData == nullptr) {
    ReportError(err::kNoSpectra);
    return 0;
  }
  // A window under 5 points ends the call with 0 and no message, before the status line is set or
  // a copy is made.
  if (window < 5) return 0;
  if (show == 1) StatusPrintf("%s", "Please wait for derivative");
  i32 result = 0;
  if (ImageHeaderType* copy = DuplicateSpectrum(src)) {
    // The kernel returns 0 for success. Only then does the copy get a history entry, and result
    // becomes 1.
    if (DifferentiateData(order, normalise, window, src->nx, XOf(src), YOf(src), XOf(copy),
                          YOf(copy)) == 0) {
      char title[41];
      SpectrumTitle(src, title);
      u8 code;
      if (normalise) {
        // Any order other than 1 is recorded and logged as the second derivative.
        code = order == 1 ? kCodeNormFirst : kCodeNormSecond;
        TracePrintf(order == 1 ? "Normalised 1st derivative of '%s'.\n"
                               : "Normalised 2nd derivative of '%s'.\n",
                    title);
      } else {
        code = order == 1 ? kCodeFirstDerivative : kCodeSecondDerivative;
        TracePrintf(order == 1 ? "1st derivative of '%s'.\n" : "2nd derivative of '%s'.\n", title);
      }
      AddImProc2List(copy, code);
      if (show == 1) {
        SetCurrentData(copy);
        ShowSpectrum(copy);
      }
      result = 1;
    }
  }
  if (show == 1) StatusClear();
  return result;
}
