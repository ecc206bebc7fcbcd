// The elastic-modulus calculator of force-curve mapping sets (two-point JKR
// method). A force-curve set holds one curve per pixel: image k of the set
// is point k of every curve, its ramp position the record's Voltage. The
// calculator finds the sensitivities of a reference curve (Calculate), then
// for every pixel converts the curve to deflection in nm against the ramp
// (Apply1), builds its force-deformation curve (Apply2) and computes the
// modulus into a new image item (Apply3). The stage flags that chain the
// stages are kept here and set by the exports.
#pragma once
#include <cstddef>

#include "base/types.h"
#include "vorlan/proclib_elastic_modulus.h"

struct ImageHeaderType;

#pragma pack(push, 1)
// One pixel's results (log names in brackets).
struct ContactResultRecord {
  u8 valid1;  // Apply1 completed
  u8 valid2;  // Apply2 completed
  i32 points;
  i32 retractPoints;
  f32 minimumX;           // [Zc]
  f32 minimumY;           // [Fv1]
  f32 baselineX;          // [Z0] where the baseline crosses the approach
  f32 baselineY;          // [Fv0]
  f32 baselineSlope;      // [m]
  f32 baselineIntercept;  // [c]
  f32 contactIO;          // [Z_contact io]
  f32 contactOI;          // [Z_contact oi]
  f32 minimumDeflection;  // [Def0] nm
  f32 retractCrossingX;   // [Zc_io]
  u8 converted;
  i32 deformPoints;
  f32 deform0;  // [d0] deformation at zero force
  f32 deform1;  // [d1] deformation at the minimum force
  f32 fmin;     // [F1]
  f32 modulus;  // [ElasticMod]
};
#pragma pack(pop)
static_assert(sizeof(ContactResultRecord) == 71);
static_assert(offsetof(ContactResultRecord, points) == 2);
static_assert(offsetof(ContactResultRecord, minimumX) == 10);
static_assert(offsetof(ContactResultRecord, converted) == 50);
static_assert(offsetof(ContactResultRecord, deformPoints) == 51);
static_assert(offsetof(ContactResultRecord, modulus) == 67);

inline constexpr i32 kContactResultSide = 512;

class ContactCalculator {
 public:
  // Reads its parameters from `parameters` (the settings block, which
  // outlives it) and writes Calculate's two slopes into it.
  explicit ContactCalculator(wint_ElasticModulusType* parameters);
  ~ContactCalculator();
  // One calculator owns its arrays: never copied.
  ContactCalculator(const ContactCalculator&) = delete;
  ContactCalculator& operator=(const ContactCalculator&) = delete;

  // Index of the single turning point of the sequence, 0 when it has none,
  // turns more than once or turns more than a quarter of its length away
  // from its middle.
  static i32 FindTurnPoint(const f32* values, i32 n);
  // FindTurnPoint over a spectrum item's X values; 0 for anything else.
  static i32 FindTurnPointInImage(const ImageHeaderType* item);
  // Half-width of the mirrored flat top around the turn (>= 0); -1 without
  // an argument or a turn.
  static i32 FindPlateauEnd(const f32* x, const f32* y, i32 n);
  // The half of direction 0 (X falls) or 1 (X rises), trimmed of ramp
  // positions above the threshold at both ends: 0, or -1 when it cannot be
  // selected (fewer than 100 points, no turn, under 50 points left).
  static i32 SelectCurveHalf(f32* x, f32* y, i32 n, u8 direction, f32 threshold, f32** outX,
                             f32** outY, i32* outN);
  // 0 and the contact X when found, else -1.
  i32 CalculateContactPoint(f32* x, f32* y, i32 n, u8 direction, f32* contactX) const;
  // 0 found; 1 or 2 too few contact points; -1 no half or no input.
  i32 CalculateSlope(f32* x, f32* y, i32 n, u8 direction, f32* slopeX, f32* slopeY,
                     f64* slope) const;
  f32 CalcModulusJKR(const ContactResultRecord& r) const;
  // Mode 0 everything; bit 0 the curve part, bit 1 the deformation part.
  void ClearResults(i32 mode);
  void FreeBuffers();
  // Pixels inside the item's nx x ny not valid after Apply1 (Apply2); -1
  // for a size outside 0..512 or a missing item (reported).
  i32 CntCalcParamInvalid1(const ImageHeaderType* item) const;
  i32 CntCalcParamInvalid2(const ImageHeaderType* item) const;

  // The stages, on the reference curve (Calculate) or the current image's
  // set. 0 done; -1 refused, failed or cancelled; Apply1 also 1 when a
  // pixel's approach half could not be selected again. Apply3 links the
  // new modulus image after the current item into *made (not current).
  i32 Calculate();
  i32 Apply1();
  i32 Apply2();
  i32 Apply3(ImageHeaderType** made);

  const ContactResultRecord& Result(i32 x, i32 y) const {
    return results_[static_cast<std::size_t>(y) * kContactResultSide + x];
  }
  // The per-pixel curves of Apply1 (deflection) and Apply2 (deformation,
  // force), ni values a pixel; null before the stage.
  const f32* DeflectionX() const { return xDeflec_; }
  const f32* DeflectionY() const { return yDeflec_; }
  const f32* DeformationX() const { return xDeform_; }
  const f32* ForceY() const { return yForce_; }
  f32 ModulusMinimum() const { return modulusMin_; }
  f32 ModulusMaximum() const { return modulusMax_; }
  f32 ModulusAverage() const { return modulusAverage_; }

  // Stage flags and the reference curve (item id, -1 none).
  bool calculated = false, applied1 = false, applied2 = false, applied3 = false;
  i32 selectedCurve = -1;
  // Calculate's fit of each half (0 Out->In, 1 In->Out): its X range and
  // the derivative it averaged.
  f32 slopeRangeX[2][2] = {}, slopeLineY[2][2] = {};
  // Under the debug option Apply1 and Apply2 show their curves through
  // this (a window title, the curve set: 0 deflection, 1 deformation).
  void (*debugPlot)(const char* title, i32 set) = nullptr;

 private:
  ContactResultRecord& At(i32 x, i32 y) {
    return results_[static_cast<std::size_t>(y) * kContactResultSide + x];
  }
  // The smoothed first derivative of the half into dx, dy; false after a
  // failure (reported by the derivative).
  bool Derivative(const f32* x, const f32* y, i32 n, f32* dx, f32* dy) const;
  // CalculateSlope's fit into the three outputs (all given).
  i32 FitSlope(f32* x, f32* y, i32 n, u8 direction, f32* slopeX, f32* slopeY, f64* slope) const;
  // The stage's curves in the debug plot, under the debug option.
  void DebugPlot(const char* title, i32 set) const;
  // The debug log of Apply3: one line a pixel, until cancelled.
  void WriteDebugLog(i32 cx, i32 cy) const;
  void RearrangePixel(f32* x, f32* y, i32 ni, f32* work, ContactResultRecord& r) const;
  i32 ConvertPixel(f32* x, f32* y, ContactResultRecord& r) const;
  void DeformPixel(f32* x, f32* y, f32* deform, f32* force, ContactResultRecord& r) const;

  wint_ElasticModulusType* params_;
  ContactResultRecord* results_ = nullptr;
  f32* xDeflec_ = nullptr;
  f32* yDeflec_ = nullptr;
  f32* xDeform_ = nullptr;
  f32* yForce_ = nullptr;
  std::size_t deflecValues_ = 0;
  std::size_t deformValues_ = 0;
  f32 modulusMin_ = 0, modulusMax_ = 0, modulusAverage_ = 0;
};
