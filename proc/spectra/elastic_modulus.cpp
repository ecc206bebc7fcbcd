/*
 * Turns a mapping set of force curves, one per pixel, into an image of elastic modulus. The stages
 * run in a fixed order: Calculate takes the deflection slope of both ramp directions from one
 * chosen curve, Apply1 rebuilds and converts the curves of the set, Apply2 derives force against
 * deformation, and Apply3 computes the modulus and makes the image. They share the result records,
 * one per pixel, and the curve blocks held by the calculator. A pixel whose curve cannot be used
 * is normally marked invalid and skipped by later steps, so it does not end the run.
 */
#include "proc/spectra/elastic_modulus.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "base/cits_data_set.h"
#include "base/data_items.h"
#include "base/data_sources.h"
#include "base/errors.h"
#include "base/host_services.h"
#include "base/image_header.h"
#include "base/item_services.h"
#include "base/memory.h"
#include "base/message_boxes.h"
#include "base/messages.h"
#include "proc/imaging/fit_kernels.h"
#include "proc/spectra/spectrum_kernels.h"

namespace {

constexpr i32 kMinCurvePoints = 100;
constexpr i32 kMinHalfPoints = 50;
// Trimming stops at this count so that it cannot run off the half; a half that short then fails
// the kMinHalfPoints test.
constexpr i32 kTrimKeeps = 5;
constexpr i32 kMinSlopePoints = 10;
constexpr i32 kMinBaselineSpan = 10;
// 2^28 floats are 1 GiB for each array of a pair. A full 512 x 512 set reaches the limit at 1024
// points per curve.
constexpr u64 kMaxCurveValues = u64{1} << 28;

// A float block of n values through the library's allocator (0x8001 and
// null when there is none).
struct FloatBlock {
  explicit FloatBlock(std::size_t n) : p(static_cast<f32*>(emalloc(n * sizeof(f32)))) {
    if (p == nullptr) ReportError(err::kNotEnoughMemory);
  }
  ~FloatBlock() { efree(p); }
  // The block frees its pointer in the destructor, so a copy would free it twice.
  FloatBlock(const FloatBlock&) = delete;
  FloatBlock& operator=(const FloatBlock&) = delete;
  f32* p;
};

// The ends count as inside and may come in either order, so rising and falling segments are
// treated alike.
bool Between(f32 v, f32 a, f32 b) { return (a <= v && v <= b) || (b <= v && v <= a); }

// Where the polyline (x, y) over segment k crosses the level v.
f64 CrossingX(const f32* x, const f32* y, i32 k, f32 v) {
  // A flat segment has no single crossing and would divide by zero; its middle is taken.
  if (y[k] == y[k + 1]) return (f64(x[k]) + x[k + 1]) / 2;
  // Linear interpolation: x from 10 to 20 with y from 2 to 6 crosses v = 3 at 10 + 1/4 * 10 =
  // 12.5.
  return x[k] + (v - y[k]) / (y[k + 1] - y[k]) * (x[k + 1] - x[k]);
}

// Progress of pass `pass` (of three) after `row` of `rows`; a set of one row
// reports each pass whole.
int PassPercent(i32 row, i32 rows, i32 pass) {
  // The passes cover 0-33, 33-66 and 66-99 percent. Row 5 of 11 in pass 1 gives 50 / 3 + 33 = 49
  // in integer arithmetic.
  return (row * 100 / std::max(1, rows - 1)) / 3 + 33 * pass;
}

// False means the user has asked to abort; the caller decides what to undo.
bool RowDone(const char* text, int percent) {
  HostShowProgress(text, percent);
  return HostCheckAbort() == 0;
}

const CITSHeaderType* CurrentSet() {
  const ImageHeaderType* im = GetCurrentData();
  return im != nullptr ? im->mappingSetData : nullptr;
}

// The current image's set when the stage may run on it: a set and both
// slopes; otherwise the stage's internal error and null.
const CITSHeaderType* StageSet(const char* stage, const wint_ElasticModulusType& p) {
  const CITSHeaderType* set = CurrentSet();
  if (set == nullptr) {
    ReportError(kInternalError, "%s not CITS data", stage);
    return nullptr;
  }
  // Written as a negated comparison so that a NaN slope is refused as well as zero and negative
  // ones.
  if (!(p.outInSlope > 0) || !(p.inOutSlope > 0)) {
    ReportError(kInternalError, "%s: both Out->In and In->Out must be > zero!", stage);
    return nullptr;
  }
  return set;
}

// Both arrays hold at least `values` floats afterwards; false (reported)
// when memory fails, the arrays then as they were or grown.
bool GrowPair(f32*& a, f32*& b, std::size_t& held, std::size_t values) {
  // Blocks only grow here; a smaller set reuses the larger ones.
  if (values <= held) return true;
  f32* ga = static_cast<f32*>(erealloc(a, values * sizeof(f32)));
  // Each pointer is taken over as soon as its own reallocation succeeds, because the old address
  // is then dead even if the second one fails. `held` stays at the old size in that case, which
  // both arrays still satisfy.
  if (ga != nullptr) a = ga;
  f32* gb = ga != nullptr ? static_cast<f32*>(erealloc(b, values * sizeof(f32))) : nullptr;
  if (gb != nullptr) b = gb;
  if (ga == nullptr || gb == nullptr) {
    ReportError(err::kNotEnoughMemory);
    return false;
  }
  held = values;
  return true;
}

}  // namespace

// The parameters stay the caller's: they are not freed here, and Calculate writes the two slopes
// back into them.
ContactCalculator::ContactCalculator(wint_ElasticModulusType* parameters) : params_(parameters) {
  results_ = new ContactResultRecord[std::size_t(kContactResultSide) * kContactResultSide];
  ClearResults(0);
}

ContactCalculator::~ContactCalculator() {
  FreeBuffers();
  delete[] results_;
}

// Index of the single turn of a ramp, or 0 when there is none, more than one, or one too far from
// the middle. Zero can serve as the failure value because a turn at index 0 is not accepted.
i32 ContactCalculator::FindTurnPoint(const f32* values, i32 n) {
  const i32 t = FindSlopeSignChange(values, n);
  if (t < 1) return 0;
  if (FindSlopeSignChange(values + t, n - t) >= 0) return 0;
  // The turn may lie at most a quarter of the length from the middle: 50 to 150 for 200 points.
  if (std::fabs(f64(t) - n / 2.0) / n > 0.25) return 0;
  return t;
}

i32 ContactCalculator::FindTurnPointInImage(const ImageHeaderType* item) {
  if (item == nullptr || !IsSpectrumKind(item->kind) || item->specData == nullptr || item->nx < 2)
    return 0;
  // A spectrum holds its nx measured values first and the nx ramp positions after them; the turn
  // is sought in the ramp.
  return FindTurnPoint(item->specData + item->nx, item->nx);
}

// Number of points to drop on each side of the turn because the measured value stands still there:
// 0 without such a plateau, -1 when the ramp has no usable turn.
i32 ContactCalculator::FindPlateauEnd(const f32* x, const f32* y, i32 n) {
  if (x == nullptr || y == nullptr) return -1;
  const i32 t = FindTurnPoint(x, n);
  if (t == 0) return -1;
  if (t < 2 || t + 1 >= n) return 0;
  if (y[t - 1] != y[t - 2] || y[t] != y[t + 1]) return 0;
  // Compares pairs mirrored about the turn. With t = 100 and equal pairs 99/100 down to 95/104, i
  // ends at 5 and 6 is returned, so the halves end at 93 and begin at 106: the first unequal pair
  // goes too.
  i32 i = 0;
  while (t - 1 - i >= 0 && t + i < n && y[t - 1 - i] == y[t + i]) ++i;
  return t - 1 - i > 1 && t + i < n - 1 ? i + 1 : 0;
}

// Finds the half of the curve in which the ramp falls (direction 0, Out->In) or rises (direction
// 1, In->Out), without the plateau and without end points above the threshold. The results point
// into x and y, so nothing is copied and writing to them changes the curve. On failure the outputs
// are left untouched.
i32 ContactCalculator::SelectCurveHalf(f32* x, f32* y, i32 n, u8 direction, f32 threshold,
                                       f32** outX, f32** outY, i32* outN) {
  if (x == nullptr || y == nullptr || n < kMinCurvePoints || outX == nullptr || outY == nullptr ||
      outN == nullptr)
    return -1;
  const i32 t = FindTurnPoint(x, n);
  if (t == 0) return -1;
  const i32 p = FindPlateauEnd(x, y, n);
  if (p < 0) return -1;
  i32 start = 0, count = 0;
  // The first two ramp values tell which direction the curve starts with, so the function works
  // both on a curve as measured and on one reordered by RearrangePixel.
  if ((x[0] > x[1] && direction == 0) || (x[1] > x[0] && direction == 1)) {
    count = t - p;
  } else {
    start = t + p;
    count = n - t - p;
  }
  // Only the ends are trimmed. Since the ramp is monotonic within a half, one of the two loops
  // normally does the work: the front for a falling ramp, the back for a rising one.
  while (count > kTrimKeeps && x[start] > threshold) {
    ++start;
    --count;
  }
  while (count > kTrimKeeps && x[start + count - 1] > threshold) --count;
  if (count < kMinHalfPoints) return -1;
  *outX = x + start;
  *outY = y + start;
  *outN = count;
  return 0;
}

bool ContactCalculator::Derivative(const f32* x, const f32* y, i32 n, f32* dx, f32* dy) const {
  return DifferentiateData(1, 0, static_cast<i16>(params_->derivativePoints), n, x, y, dx, dy) == 0;
}

// The contact is sought in the derivative of the chosen half, in the order of the points: its
// highest peak is located first, then the point before it where the slope was last negative.
// Returns -1 when the half or a positive peak is lacking.
i32 ContactCalculator::CalculateContactPoint(f32* x, f32* y, i32 n, u8 direction,
                                             f32* contactX) const {
  if (x == nullptr || y == nullptr) {
    ReportError(kInternalError, "CalculateContactPoint xi yi");
    return -1;
  }
  f32 *hx = nullptr, *hy = nullptr;
  i32 hn = 0;
  if (SelectCurveHalf(x, y, n, direction, f32(params_->threshold), &hx, &hy, &hn) != 0 ||
      hn < kMinHalfPoints)
    return -1;
  FloatBlock work(std::size_t(n) * 2);
  if (work.p == nullptr) return -1;
  f32* dx = work.p;
  f32* dy = work.p + n;
  if (!Derivative(hx, hy, hn, dx, dy)) return -1;
  i32 m = static_cast<i32>(std::max_element(dy, dy + hn) - dy);
  if (dy[m] <= 0) return -1;
  // With the peak at 30 and dy[22] the nearest negative value before it, the contact is taken at
  // 22. When the walk reaches the first point, the peak itself is used.
  i32 k = m;
  while (k > 0 && dy[k] >= 0) --k;
  if (k > 0) m = k;
  if (contactX != nullptr) *contactX = dx[m];
  return 0;
}

// Slope of one half with its range for display; the three outputs may be null. Returns 0, -1 for a
// curve that cannot be used, or 1 or 2 when FitSlope finds too few slope points in its first or
// second step.
i32 ContactCalculator::CalculateSlope(f32* x, f32* y, i32 n, u8 direction, f32* slopeX, f32* slopeY,
                                      f64* slope) const {
  f32 rangeX[2] = {0, 0}, lineY[2] = {0, 0};
  f64 found = 0;
  // The outputs are cleared first, so a failure leaves a zero slope, which StageSet then refuses.
  if (slopeX != nullptr) slopeX[0] = slopeX[1] = 0;
  if (slopeY != nullptr) slopeY[0] = slopeY[1] = 0;
  if (slope != nullptr) *slope = 0;
  if (x == nullptr || y == nullptr) {
    ReportError(kInternalError, "CalculateSlope xi yi xo yo");
    return -1;
  }
  const i32 result = FitSlope(x, y, n, direction, rangeX, lineY, &found);
  if (DebugFlag.load() != 0) {
    const char* half = direction == 0 ? "Out->In" : "In->Out";
    TracePrintf(
        "Slope calculation X: %s. ret=%d. slope_x[0]=%12.5f. slopy_x[1]=%12.5f. "
        "slope=%12.5f\n",
        half, int(result), f64(rangeX[0]), f64(rangeX[1]), found);
    TracePrintf("Slope calculation Y: %s. ret=%d. slope_y[0]=%12.5f. slopy_y[1]=%12.5f.\n", half,
                int(result), f64(lineY[0]), f64(lineY[1]));
  }
  if (result != 0) return result;
  if (slopeX != nullptr) std::copy(rangeX, rangeX + 2, slopeX);
  if (slopeY != nullptr) std::copy(lineY, lineY + 2, slopeY);
  if (slope != nullptr) *slope = found;
  return 0;
}

// Averages the derivative over the steep part next to the deepest position in two steps, the
// second without the tail where the curve levels out. The sign is turned, so a value that falls
// with rising x gives a positive slope.
i32 ContactCalculator::FitSlope(f32* x, f32* y, i32 n, u8 direction, f32* slopeX, f32* slopeY,
                                f64* slope) const {
  f32 *hx = nullptr, *hy = nullptr;
  i32 hn = 0;
  if (SelectCurveHalf(x, y, n, direction, f32(params_->threshold), &hx, &hy, &hn) != 0) return -1;
  // Four arrays of n floats in one block: the ordered copy of the half and its derivative.
  FloatBlock work(std::size_t(n) * 4);
  if (work.p == nullptr) return -1;
  f32* rx = work.p;
  f32* ry = rx + n;
  f32* dx = ry + n;
  f32* dy = dx + n;
  // Both halves start at the deepest ramp position.
  if (direction == 0) {
    std::reverse_copy(hx, hx + hn, rx);
    std::reverse_copy(hy, hy + hn, ry);
  } else {
    std::copy(hx, hx + hn, rx);
    std::copy(hy, hy + hn, ry);
  }
  if (!Derivative(rx, ry, hn, dx, dy)) return -1;
  // Last point of the leading run of negative derivatives; if all are negative, this is the last
  // point of the half.
  i32 k = static_cast<i32>(std::find_if(dy, dy + hn, [](f32 v) { return v >= 0; }) - dy) - 1;
  if (k < kMinSlopePoints) return 1;
  auto mean = [dy](i32 count) {
    f64 sum = 0;
    for (i32 i = 0; i < count; ++i) sum += dy[i];
    return sum / count;
  };
  // The tail pulls this first mean towards zero. If the derivative is -2 for most points and
  // climbs to 0 at the end, the mean may be -1.8, and the walk back drops the points above -1.8
  // until it meets one at or below it.
  const f64 first = mean(k);
  while (k > 0 && dy[k] > first) --k;
  if (k < kMinSlopePoints) return 2;
  const f64 second = mean(k);
  *slope = -second;
  // The range and the level are those of a horizontal line in the derivative plot, so slopeY keeps
  // the negative sign that *slope has lost.
  slopeX[0] = dx[0];
  slopeX[1] = dx[k - 1];
  slopeY[0] = slopeY[1] = f32(second);
  return 0;
}

// With c = ((1 + cbrt(16)) / 3)^1.5, about 1.271, the result is 3 (1 - nu^2) / 4 * c |fmin| /
// sqrt(R d^3), d being the distance between the two deformations. For fmin = -10, d = 4, R = 9 and
// nu = 0.5: 0.5625 * 12.71 / 24 = 0.298.
f32 ContactCalculator::CalcModulusJKR(const ContactResultRecord& r) const {
  const f32 k = f32(std::pow((1 + std::cbrt(16.0)) / 3, 1.5));
  // The minimum force pulls (negative) and the deformation at it is the
  // smaller one on a physical curve: the JKR relation takes their
  // magnitudes.
  const f32 force = k * std::fabs(r.fmin);
  const f32 difference = std::fabs(r.deform1 - r.deform0);
  const f64 denominator = std::sqrt(params_->tipRadius * std::pow(f64(difference), 3.0));
  // Equal deformations or a zero radius would divide by zero; they give modulus 0.
  if (denominator == 0) return 0;
  const f32 quotient = f32(force / denominator);
  const f64 nu = params_->poissonRatio;
  return f32(3 * (1 - nu * nu) / 4 * quotient);
}

// Mode 0 clears everything, bit 1 the curve results of Apply1, bit 2 the deformation results of
// Apply2. The split relies on the field order of the record: everything from deformPoints onwards
// belongs to the second group.
void ContactCalculator::ClearResults(i32 mode) {
  const std::size_t count = std::size_t(kContactResultSide) * kContactResultSide;
  const bool curve = mode == 0 || (mode & 1) != 0;
  const bool deform = mode == 0 || (mode & 2) != 0;
  for (std::size_t i = 0; i < count; ++i) {
    ContactResultRecord& r = results_[i];
    if (curve) {
      // valid2 lies among the fields of the first group but belongs to the second, so it is
      // carried across the memset.
      const u8 valid2 = r.valid2;
      std::memset(&r, 0, offsetof(ContactResultRecord, deformPoints));
      r.valid2 = valid2;
    }
    if (deform) {
      r.valid2 = 0;
      std::memset(&r.deformPoints, 0, sizeof r - offsetof(ContactResultRecord, deformPoints));
    }
  }
}

void ContactCalculator::FreeBuffers() {
  for (f32** p : {&xDeflec_, &yDeflec_, &xDeform_, &yForce_}) {
    efree(*p);
    *p = nullptr;
  }
  // The sizes must go to zero with the pointers, or GrowPair would take the freed blocks for large
  // enough.
  deflecValues_ = deformValues_ = 0;
}

namespace {

i32 CountInvalid(const ImageHeaderType* item, const ContactCalculator& c, bool second,
                 const char* who) {
  if (item == nullptr) {
    ReportError(kInternalError, "%s", who);
    return -1;
  }
  // Beyond the side of the result array there is no record to read, so the count is refused with
  // -1.
  if (item->nx < 0 || item->nx > kContactResultSide || item->ny < 0 ||
      item->ny > kContactResultSide)
    return -1;
  i32 count = 0;
  for (i32 y = 0; y < item->ny; ++y)
    for (i32 x = 0; x < item->nx; ++x) {
      const ContactResultRecord& r = c.Result(x, y);
      count += (second ? r.valid2 : r.valid1) == 0;
    }
  return count;
}

}  // namespace

i32 ContactCalculator::CntCalcParamInvalid1(const ImageHeaderType* item) const {
  return CountInvalid(item, *this, false, "CntCalcParamInvalid1");
}

i32 ContactCalculator::CntCalcParamInvalid2(const ImageHeaderType* item) const {
  return CountInvalid(item, *this, true, "CntCalcParamInvalid2");
}

// Takes both slopes from the selected curve and stores them in the parameters. It also clears all
// pixel results, since those were scaled with the former slopes.
i32 ContactCalculator::Calculate() {
  ClearResults(0);
  if (selectedCurve < 0) return -1;
  ImageHeaderType* curve = GetDataItemFromId(static_cast<u32>(selectedCurve));
  if (curve == nullptr || curve->specData == nullptr || !IsSpectrumKind(curve->kind)) return -1;
  const i32 n = curve->nx;
  f32* y = curve->specData;
  f32* x = curve->specData + n;
  // The Out->In slope comes first; if it fails, the In->Out slope is not computed again and keeps
  // its former value.
  i32 result = CalculateSlope(x, y, n, 0, slopeRangeX[0], slopeLineY[0], &params_->outInSlope);
  if (result != 0) {
    ReportError(err::kElasticSlopeOutIn);
    return result;
  }
  result = CalculateSlope(x, y, n, 1, slopeRangeX[1], slopeLineY[1], &params_->inOutSlope);
  if (result != 0) ReportError(err::kElasticSlopeInOut);
  return result;
}

// Rewrites one curve in place as its trimmed In->Out half followed by its trimmed Out->In half, so
// the later steps meet one layout whichever way the ramp was recorded. If either half is missing,
// points stays 0 and ConvertPixel passes over the pixel.
void ContactCalculator::RearrangePixel(f32* x, f32* y, i32 ni, f32* work,
                                       ContactResultRecord& r) const {
  r.valid1 = 0;
  r.points = r.retractPoints = 0;
  const f32 threshold = f32(params_->threshold);
  f32 *ax = nullptr, *ay = nullptr, *rx = nullptr, *ry = nullptr;
  i32 an = 0, rn = 0;
  if (SelectCurveHalf(x, y, ni, 0, threshold, &ax, &ay, &an) != 0) return;
  // The Out->In half is saved before anything moves, because the other half is about to be written
  // over the front of the curve.
  std::copy(ax, ax + an, work);
  std::copy(ay, ay + an, work + an);
  if (SelectCurveHalf(x, y, ni, 1, threshold, &rx, &ry, &rn) != 0) return;
  // The In->Out half may already lie near the front and overlap its destination, hence memmove.
  std::memmove(x, rx, std::size_t(rn) * sizeof(f32));
  std::memmove(y, ry, std::size_t(rn) * sizeof(f32));
  std::copy(work, work + an, x + rn);
  std::copy(work + an, work + 2 * an, y + rn);
  std::fill(x + rn + an, x + ni, 0.0f);
  std::fill(y + rn + an, y + ni, 0.0f);
  r.points = rn + an;
  r.retractPoints = rn;
}

// Pass 3 of Apply1 for one pixel: 1 only when the approach half cannot be
// selected again.
i32 ContactCalculator::ConvertPixel(f32* x, f32* y, ContactResultRecord& r) const {
  r.valid1 = 0;
  // An unusable pixel returns 0 with valid1 still 0, so the pass goes on with the next one.
  if (r.points <= kMinHalfPoints || r.retractPoints <= kMinHalfPoints) return 0;
  const f32 threshold = f32(params_->threshold);
  const i32 n = r.points;
  if (CalculateContactPoint(x, y, n, 0, &r.contactOI) != 0) return 0;
  if (CalculateContactPoint(x, y, n, 1, &r.contactIO) != 0) return 0;
  f32 *xa = nullptr, *ya = nullptr;
  i32 na = 0;
  if (SelectCurveHalf(x, y, n, 0, threshold, &xa, &ya, &na) != 0) return 1;
  // The ramp falls along this half, so the first point at or below a level is where the tip
  // reaches it; a level never reached gives the last point.
  auto firstAtOrBelow = [&](f32 level) {
    for (i32 i = 0; i < na; ++i)
      if (xa[i] <= level) return i;
    return na - 1;
  };
  const i32 iIO = firstAtOrBelow(r.contactIO), iOI = firstAtOrBelow(r.contactOI);
  const i32 lo = std::min(iIO, iOI), hi = std::max(iIO, iOI);
  // The baseline lies between the two contacts. For indices 60 and 65 it is the mean of six values
  // with slope 0; from a distance of 10 on, a line is fitted, as fewer points would give an
  // unreliable slope.
  if (hi - lo < kMinBaselineSpan) {
    f64 sum = 0;
    for (i32 i = lo; i <= hi; ++i) sum += ya[i];
    r.baselineSlope = 0;
    r.baselineIntercept = f32(sum / (hi - lo + 1));
  } else {
    FitLineX(xa + lo, ya + lo, hi - lo + 1, &r.baselineSlope, &r.baselineIntercept);
  }
  // The minimum is searched after the approach contact; a contact at the
  // last point of the half leaves none and the pixel invalid.
  i32 m = iOI + 1;
  if (m >= na) return 0;
  for (i32 j = iOI + 2; j < na; ++j)
    if (ya[j] < ya[m]) m = j;
  // Mode 2 moves the minimum to the middle of the drop leading to it: with the lowest point at 80
  // and the fall starting at 70, index 75 is used. A fall that goes back to index 1 leaves the
  // minimum where it is.
  if (params_->minimumMode == 2) {
    i32 j = m;
    while (j > 1 && ya[j - 1] > ya[j]) --j;
    if (j > 1) m = (j + m) / 2;
  }
  r.minimumX = xa[m];
  r.minimumY = ya[m];
  f64 sum = 0;
  i32 crossings = 0;
  // Looks for the places beyond the minimum where the curve meets the baseline again. The baseline
  // is taken at the middle of each segment, and noise may give several crossings, so their mean
  // position is used.
  for (i32 k = na - 2; k >= m; --k) {
    const f32 v = ((xa[k] + xa[k + 1]) * r.baselineSlope) / 2 + r.baselineIntercept;
    if (!Between(v, ya[k], ya[k + 1])) continue;
    sum += CrossingX(xa, ya, k, v);
    ++crossings;
  }
  if (crossings == 0) return 0;
  r.baselineX = f32(sum / crossings);
  r.baselineY = r.baselineX * r.baselineSlope + r.baselineIntercept;
  const f32 outIn = f32(params_->outInSlope), inOut = f32(params_->inOutSlope);
  r.minimumDeflection = (r.minimumY - r.baselineY) / (outIn != 0 ? outIn : 1.0f);
  // After RearrangePixel the curve starts with the rising ramp, so this picks the In->Out slope,
  // which then scales both halves.
  const f32 s = x[1] > x[0] ? inOut : outIn;
  // The conversion overwrites the measured values, so this function must not run twice on the same
  // curve; Apply1 refills the arrays from the set each time.
  for (i32 i = 0; i < n; ++i) y[i] = s != 0 ? (y[i] - r.baselineY) / s : 0.0f;
  r.converted = 1;
  f32 *xr = nullptr, *yr = nullptr;
  i32 nr = 0;
  if (SelectCurveHalf(x, y, n, 1, threshold, &xr, &yr, &nr) != 0) return 0;
  sum = 0;
  crossings = 0;
  // Position on the In->Out half, below its contact, where the deflection equals that of the
  // minimum. DeformPixel measures the deformation from here.
  for (i32 k = 0; k < nr - 1 && xr[k] < r.contactIO; ++k) {
    if (!Between(r.minimumDeflection, yr[k], yr[k + 1])) continue;
    sum += CrossingX(xr, yr, k, r.minimumDeflection);
    ++crossings;
  }
  if (crossings == 0) return 0;
  r.retractCrossingX = f32(sum / crossings);
  // Set only after every step has succeeded; the earlier exits may leave some fields filled in an
  // invalid record.
  r.valid1 = 1;
  return 0;
}

// Builds the converted curves of the whole set in three passes. On an abort or error all results
// and blocks are dropped, so Apply2 finds no half-finished data.
i32 ContactCalculator::Apply1() {
  const CITSHeaderType* set = StageSet("Apply1", *params_);
  if (set == nullptr) return -1;
  if (!calculated) {
    ReportError(kInternalError, "Apply1: calculations %d", int(calculated));
    return -1;
  }
  const i32 cx = set->SizeX, cy = set->SizeY, ni = set->ImageCount;
  // The result records cover 512 x 512 pixels: a larger set has no room.
  if (cx < 1 || cy < 1 || ni < 1 || cx > kContactResultSide || cy > kContactResultSide) {
    ReportError(kInternalError, "Apply1: cx,cy %d %d", cx, cy);
    return -1;
  }
  const u64 values = u64(cx) * u64(cy) * u64(ni);
  if (values > kMaxCurveValues) {
    ReportError(err::kNotEnoughMemory);
    return -1;
  }
  ClearResults(0);
  if (!GrowPair(xDeflec_, yDeflec_, deflecValues_, values)) {
    FreeBuffers();
    return -1;
  }
  FloatBlock work(std::size_t(ni) * 2);
  if (work.p == nullptr) {
    FreeBuffers();
    return -1;
  }
  const char* text = "Conversion to deflection-distance curve";
  i32 result = 0;
  // Curves lie one after another, ni floats each: with cx = 64 and ni = 200, pixel (3, 2) starts
  // at (2 * 64 + 3) * 200 = 26200.
  auto curve = [&](i32 x, i32 y) { return (std::size_t(y) * cx + x) * ni; };
  // Pass 1: the curves of every pixel.
  for (i32 y = 0; y < cy && result == 0; ++y) {
    // The set holds one image per ramp position while the later passes need one curve per pixel,
    // so the data are transposed here, one image row at a time.
    for (i32 k = 0; k < ni; ++k) {
      CITSHeaderType* s = const_cast<CITSHeaderType*>(set);
      const CITSImageRecordType* record = CITSRecord(s, k);
      const u16* row = GetCITSImagePtr(s, k, y);
      if (row == nullptr) {
        result = -1;
        break;
      }
      for (i32 x = 0; x < cx; ++x) {
        xDeflec_[curve(x, y) + k] = record->Voltage;
        yDeflec_[curve(x, y) + k] = CITSData2Current(record, row[x]);
      }
    }
    if (result == 0 && !RowDone(text, PassPercent(y, cy, 0))) result = -1;
  }
  // Pass 2: each curve as its In->Out half followed by its Out->In half.
  for (i32 y = 0; y < cy && result == 0; ++y) {
    for (i32 x = 0; x < cx; ++x)
      RearrangePixel(xDeflec_ + curve(x, y), yDeflec_ + curve(x, y), ni, work.p, At(x, y));
    if (!RowDone(text, PassPercent(y, cy, 1))) result = -1;
  }
  // Pass 3: contacts, baseline, minimum and the conversion to nm.
  for (i32 y = 0; y < cy && result == 0; ++y) {
    for (i32 x = 0; x < cx && result == 0; ++x)
      result = ConvertPixel(xDeflec_ + curve(x, y), yDeflec_ + curve(x, y), At(x, y));
    if (result == 0 && !RowDone(text, PassPercent(y, cy, 2))) result = -1;
  }
  HostCloseProgress();
  if (result != 0) {
    ClearResults(0);
    FreeBuffers();
  } else {
    DebugPlot("DEBUG: Results of Apply 1 (converted to deflection/nm", 0);
  }
  return result;
}

// Fills the deformation and force of one pixel. A point whose half cannot be selected leaves
// valid2 at 0, as ClearResults(2) set it.
void ContactCalculator::DeformPixel(f32* x, f32* y, f32* deform, f32* force,
                                    ContactResultRecord& r) const {
  f32 *hx = nullptr, *hy = nullptr;
  i32 hn = 0;
  // The retract half up to its contact: the part above it is trimmed.
  if (SelectCurveHalf(x, y, r.points, 1, r.contactIO, &hx, &hy, &hn) != 0) return;
  r.deformPoints = hn;
  const f32 spring = f32(params_->springConstant);
  for (i32 k = 0; k < hn; ++k) {
    // Ramp travel from the reference point minus the change in deflection over it: with the
    // reference at 100 and -2, a point at 90 with deflection 6 gives 10 - 8 = 2. At the reference
    // itself the result is 0.
    deform[k] = (r.retractCrossingX - hx[k]) - (hy[k] - r.minimumDeflection);
    force[k] = hy[k] * spring;
  }
  r.valid2 = 1;
}

namespace {

// Stable ascending order of the pairs by deformation.
void SortByDeformation(f32* deform, f32* force, i32 n, std::vector<i32>& order,
                       std::vector<f32>& scratch) {
  // An index list is sorted instead of the values so that deformation and force stay paired. The
  // vectors come from the caller and are reused from pixel to pixel.
  order.resize(std::size_t(n));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [deform](i32 a, i32 b) { return deform[a] < deform[b]; });
  scratch.resize(std::size_t(n) * 2);
  for (i32 i = 0; i < n; ++i) {
    scratch[std::size_t(i)] = deform[order[std::size_t(i)]];
    scratch[std::size_t(n + i)] = force[order[std::size_t(i)]];
  }
  std::copy(scratch.begin(), scratch.begin() + n, deform);
  std::copy(scratch.begin() + n, scratch.end(), force);
}

// Deform0 at the zero crossing of the force and Deform1 at its minimum. The
// force of a physical curve rises through zero as the deformation grows;
// a crossing either way counts. A curve whose two deformations coincide
// gives no modulus and is invalid.
void ReadDeformations(const f32* deform, const f32* force, ContactResultRecord& r) {
  const i32 n = r.deformPoints;
  // Without a zero crossing the last, largest deformation stands in.
  i32 k = n - 1;
  for (i32 i = 0; i + 1 < n; ++i) {
    const bool falling = force[i] >= 0 && force[i + 1] <= 0;
    const bool rising = force[i] <= 0 && force[i + 1] >= 0;
    if (falling || rising) {
      k = i;
      break;
    }
  }
  // The left point of the segment is taken without interpolation: forces -3, -1, 2 at deformations
  // 0.5, 1, 1.5 give deform0 = 1 and, from the minimum, deform1 = 0.5.
  r.deform0 = deform[k];
  const i32 m = static_cast<i32>(std::min_element(force, force + n) - force);
  r.fmin = force[m];
  r.deform1 = deform[m];
  if (r.deform1 == r.deform0) r.valid2 = 0;
}

}  // namespace

// Needs the converted curves of Apply1, which it leaves unchanged, so it can be repeated with
// another spring constant. It shows progress but does not ask for an abort.
i32 ContactCalculator::Apply2() {
  const CITSHeaderType* set = StageSet("Apply2", *params_);
  if (set == nullptr) return -1;
  if (!(params_->springConstant > 0) || !(params_->poissonRatio > 0) || !(params_->tipRadius > 0)) {
    ReportError(kInternalError, "Apply2: Invalid Spring Constant / Poisson Ratio / Tip Radius");
    return -1;
  }
  if (xDeflec_ == nullptr || yDeflec_ == nullptr) {
    ReportError(kInternalError, "Apply2 x_deflec,y_deflec NULL");
    return -1;
  }
  if (!calculated || !applied1) {
    ReportError(kInternalError, "Apply2: calculations %d %d", int(calculated), int(applied1));
    return -1;
  }
  const i32 cx = set->SizeX, cy = set->SizeY, ni = set->ImageCount;
  const std::size_t values = std::size_t(cx) * std::size_t(cy) * std::size_t(ni);
  // The deflection curves were built for this size; another set has none.
  if (values > deflecValues_ || cx > kContactResultSide || cy > kContactResultSide) {
    ReportError(kInternalError, "Apply2: cx,cy %d %d", cx, cy);
    return -1;
  }
  if (!GrowPair(xDeform_, yForce_, deformValues_, values)) {
    ClearResults(2);
    return -1;
  }
  // Only the deformation part is cleared; valid1, the contacts and the reference points of Apply1
  // are the input here.
  ClearResults(2);
  auto curve = [&](i32 x, i32 y) { return (std::size_t(y) * cx + x) * ni; };
  for (i32 y = 0; y < cy; ++y) {
    for (i32 x = 0; x < cx; ++x) {
      ContactResultRecord& r = At(x, y);
      if (r.valid1 != 0)
        DeformPixel(xDeflec_ + curve(x, y), yDeflec_ + curve(x, y), xDeform_ + curve(x, y),
                    yForce_ + curve(x, y), r);
    }
    HostShowProgress("Calculate deformation data", y * 100 / std::max(1, cy - 1));
  }
  DebugPlot("DEBUG: Apply2 : Deformation data before sort.", 1);
  std::vector<i32> order;
  std::vector<f32> scratch;
  // Sorting has to come before ReadDeformations, which takes the first zero crossing in order of
  // deformation.
  for (i32 y = 0; y < cy; ++y) {
    for (i32 x = 0; x < cx; ++x) {
      ContactResultRecord& r = At(x, y);
      if (r.valid1 != 0 && r.valid2 != 0)
        SortByDeformation(xDeform_ + curve(x, y), yForce_ + curve(x, y), r.deformPoints, order,
                          scratch);
    }
    HostShowProgress("Sort Force-Deformation curve in order ot Deformation",
                     y * 100 / std::max(1, cy - 1));
  }
  for (i32 y = 0; y < cy; ++y) {
    for (i32 x = 0; x < cx; ++x) {
      ContactResultRecord& r = At(x, y);
      if (r.valid1 != 0 && r.valid2 != 0 && r.deformPoints > 0)
        ReadDeformations(xDeform_ + curve(x, y), yForce_ + curve(x, y), r);
    }
    HostShowProgress("Calculate Elastic Modulus & Adhesive Energy image",
                     y * 100 / std::max(1, cy - 1));
  }
  HostCloseProgress();
  DebugPlot("DEBUG: Apply2 : Deformation data after sort.", 1);
  return 0;
}

// Computes the modulus of every valid pixel and makes a new image item from it, returned through
// `made`, which is null on any failure and may itself be null.
i32 ContactCalculator::Apply3(ImageHeaderType** made) {
  if (made != nullptr) *made = nullptr;
  ImageHeaderType* image = GetCurrentData();
  const CITSHeaderType* set = StageSet("Apply3", *params_);
  if (set == nullptr) return -1;
  if (!(params_->poissonRatio > 0) || !(params_->tipRadius > 0)) {
    ReportError(kInternalError, "Apply3: Invalid Poisson Ratio / Tip Radius");
    return -1;
  }
  if (xDeform_ == nullptr || yForce_ == nullptr) {
    ReportError(kInternalError, "Apply3 x_deflec,y_deflec NULL");
    return -1;
  }
  if (!calculated || !applied1 || !applied2) {
    ReportError(kInternalError, "Apply3: calculations %d %d %d", int(calculated), int(applied1),
                int(applied2));
    return -1;
  }
  const i32 cx = set->SizeX, cy = set->SizeY;
  if (image->nx != cx || image->ny != cy || cx > kContactResultSide || cy > kContactResultSide) {
    ReportError(kInternalError, "Apply3: cx,cy,nx,ny %d %d %d %d", cx, cy, image->nx, image->ny);
    return -1;
  }
  f64 sum = 0;
  i32 valid = 0;
  f32 lo = FLT_MAX, hi = -FLT_MAX;
  for (i32 y = 0; y < cy; ++y)
    for (i32 x = 0; x < cx; ++x) {
      ContactResultRecord& r = At(x, y);
      r.modulus = r.valid2 != 0 ? CalcModulusJKR(r) : 0.0f;
      if (r.valid2 == 0) continue;
      lo = std::min(lo, r.modulus);
      hi = std::max(hi, r.modulus);
      sum += r.modulus;
      ++valid;
    }
  if (DebugFlag.load() != 0) {
    WriteDebugLog(cx, cy);
    HostCloseProgress();
  }
  // Without a valid pixel the limits still hold their start values of FLT_MAX and -FLT_MAX, which
  // must not reach the image scale.
  if (valid == 0) lo = hi = 0;
  modulusMin_ = lo;
  modulusMax_ = hi;
  modulusAverage_ = valid > 0 ? f32(sum / valid) : 0.0f;

  ImageHeaderType* im = NewDataItem(image);
  if (im == nullptr) return -1;
  const int copied = CopyImageHeader(im, image, true);
  // The map is an image of its own: it shares no set, reference spectra
  // or transform with the force-curve image.
  SetMappingSet(im, nullptr);
  // The links are cut before the result of the copy is examined, so the erase on failure meets an
  // item that no longer refers to the source's data.
  SetSPSRefData(im, nullptr);
  SetFftData(im, nullptr);
  if (copied != 0) {
    EraseCurrentData(im);
    return -1;
  }
  // These two values give the scale back from the 16-bit pixels: raw 0 is the lowest modulus and
  // raw 65535 the highest.
  im->dataAtRaw0 = lo;
  im->dataAtRaw65535 = hi;
  im->source = srcid::kElasticModulus;
  im->kind = kKindImage;
  im->adcSourceBit = CITSRecord(const_cast<CITSHeaderType*>(set), 0)->DataSource;
  im->adcRawAtData0 = 0;
  im->adcRawAtData65535 = 0;
  im->nx = cx;
  im->ny = cy;
  if (!AllocImageData(im)) {
    EraseCurrentData(im);
    return -1;
  }
  StampNow(im, false);
  // A map of one value has no range; 1 avoids 0 / 0 and puts all pixels at 0.
  const f32 range = hi - lo != 0 ? hi - lo : 1.0f;
  for (i32 y = 0; y < cy; ++y)
    for (i32 x = 0; x < cx; ++x) {
      const ContactResultRecord& r = Result(x, y);
      // With limits 2 and 6, a modulus of 3 becomes 0.25 * 65535 = 16383 after truncation. Invalid
      // pixels get 0 and so look the same as the lowest modulus.
      im->pixelData[std::size_t(y) * cx + x] =
          r.valid2 != 0 ? static_cast<u16>((r.modulus - lo) / range * 65535) : 0;
    }
  if (made != nullptr) *made = im;
  return 0;
}

void ContactCalculator::DebugPlot(const char* title, i32 set) const {
  if (DebugFlag.load() != 0 && debugPlot != nullptr) debugPlot(title, set);
}

void ContactCalculator::WriteDebugLog(i32 cx, i32 cy) const {
  for (i32 y = 0; y < cy; ++y) {
    for (i32 x = 0; x < cx; ++x) {
      const ContactResultRecord& r = Result(x, y);
      TracePrintf(
          "(%3d,%3d) n/n1/n_deform=%4d/%4d/%4d. %s %s ret=%d Z0=%12.5f Fv0=%12.5f Zc=%12.5f  "
          "Fv1=%12.5f Def0=%12.5f Zc_io=%12.5f  m=%12.5f  c=%12.5f. Z_contact io/oi=%12.5f "
          "%12.5f.  (d0,0)=(%12.5f,0).  (d1,F1)=(%12.5f,%12.5f).  ElasticMod=%12.5f\n",
          int(y), int(x), int(r.points), int(r.retractPoints), int(r.deformPoints),
          r.valid1 != 0 ? "VALID1  " : "INVALID1", r.valid2 != 0 ? "VALID2  " : "INVALID2", -1,
          f64(r.baselineX), f64(r.baselineY), f64(r.minimumX), f64(r.minimumY),
          f64(r.minimumDeflection), f64(r.retractCrossingX), f64(r.baselineSlope),
          f64(r.baselineIntercept), f64(r.contactIO), f64(r.contactOI), f64(r.deform0),
          f64(r.deform1), f64(r.fmin), f64(r.modulus));
    }
    // An abort ends the log only; Apply3 goes on to make the image.
    if (!RowDone("Write data to log file", y * 100 / std::max(1, cy - 1))) {
      (void)MessageOK("Continue?", false);
      return;
    }
  }
}

// The data-item filter of force curves: spectra whose ramp turns once.
bool IsForceCurveItem(ImageHeaderType* item) {
  return ContactCalculator::FindTurnPointInImage(item) != 0;
}
