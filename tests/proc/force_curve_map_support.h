// A synthetic force-curve map from the JKR contact of a sphere on a flat,
// read through a soft cantilever: for every pixel the tip is driven from
// above the sample into it and back (one mapping image per ramp position),
// and the deflection signal follows the stable JKR branch (snap-in at first
// touch, pull-off where the branch ends). The modulus of each pixel, the tip
// radius, the adhesion (pull-off force) and the cantilever are known, so
// the two-point method must give the modulus back pixel by pixel.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <vector>

#include "base/cits_data_set.h"
#include "base/data_items.h"
#include "base/data_sources.h"
#include "base/image_header.h"
#include "base/memory.h"

struct JkrModel {
  double modulusGpa = 0.1;  // E of the sample (nN / nm^2)
  double poisson = 0.3;
  double tipRadiusNm = 20.0;
  double adhesionNn = 5.0;    // pull-off force of the JKR contact
  double springNPerM = 1.0;   // nN / nm
  double sensitivity = 0.05;  // V per nm of deflection
  double baselineV = 0.1;

  double K() const { return 4.0 / 3.0 * modulusGpa / (1 - poisson * poisson); }
  double W() const { return 2 * adhesionNn / (3 * M_PI * tipRadiusNm); }
  double Force(double a) const {
    return K() * a * a * a / tipRadiusNm - std::sqrt(6 * M_PI * W() * K() * a * a * a);
  }
  double Indentation(double a) const {
    return a * a / tipRadiusNm - std::sqrt(8 * M_PI * W() * a / (3 * K()));
  }
  // Ramp position of the contact of radius a (the base height above the
  // undeformed surface, nm; lower is deeper).
  double Ramp(double a) const { return -Indentation(a) - Force(a) / springNPerM; }

  // The contact radius where the stable branch ends (the ramp is highest).
  double BranchEnd() const {
    const double a0 = std::cbrt(6 * M_PI * W() * tipRadiusNm * tipRadiusNm / K());
    double lo = 1e-6 * a0, hi = 4 * a0;
    for (int i = 0; i < 200; ++i) {
      const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
      if (Ramp(m1) < Ramp(m2))
        lo = m1;
      else
        hi = m2;
    }
    return (lo + hi) / 2;
  }
  // Deflection (nm) on the stable branch at ramp position z (z below the
  // branch's top).
  double BranchDeflection(double z, double aEnd) const {
    double lo = aEnd, hi = 2 * aEnd;
    while (Ramp(hi) > z) hi *= 2;
    for (int i = 0; i < 100; ++i) {
      const double mid = (lo + hi) / 2;
      (Ramp(mid) > z ? lo : hi) = mid;
    }
    return Force((lo + hi) / 2) / springNPerM;
  }
  // One whole curve: deflection signal at each ramp position, the approach
  // (falling ramp) touching at z = 0, the retract leaving where the branch
  // ends.
  std::vector<double> Signal(const std::vector<double>& ramp, int approachPoints) const {
    const double aEnd = BranchEnd(), zEnd = Ramp(aEnd);
    std::vector<double> y(ramp.size());
    for (std::size_t k = 0; k < ramp.size(); ++k) {
      const bool approach = int(k) < approachPoints;
      const double z = ramp[k];
      const bool touching = approach ? z <= 0 : z <= zEnd;
      y[k] = baselineV + sensitivity * (touching ? BranchDeflection(z, aEnd) : 0.0);
    }
    return y;
  }
};

// Ramp: `points` positions from `top` down in steps of `step`, then back up
// on a grid half a step aside (a real ramp turns between samples).
inline std::vector<double> ForceCurveRamp(int points, double top, double step) {
  std::vector<double> z;
  for (int k = 0; k < points; ++k) z.push_back(top - k * step);
  for (int k = 0; k < points; ++k) z.push_back(top - (points - 1) * step + step / 2 + k * step);
  return z;
}

struct ForceCurveMap {
  int n = 16;
  int halfPoints = 601;
  double top = 10.0, step = 0.05;
  double noiseV = 0.0002;                // 4 pm of deflection, one standard deviation
  double dataMin = -0.5, dataMax = 1.5;  // signal range of the stored planes
  JkrModel model;
  std::function<double(int, int)> modulus = [](int, int) { return 0.1; };

  // A current n x n force-curve mapping image whose planes hold the curves.
  ImageHeaderType* Build() const {
    const std::vector<double> ramp = ForceCurveRamp(halfPoints, top, step);
    const int images = int(ramp.size());
    ImageHeaderType* im = NewDataItem(GetLastDataItem());
    InitImageHeader(im, n, n);
    im->kind = kKindImage;
    im->nx = im->ny = n;
    (void)AllocImageData(im);
    std::strcpy(im->title, "force map");
    CITSHeaderType* set = AllocateCITSDataSet(images, n, n);
    for (int i = 0; i < images; ++i) {
      CITSImageRecordType* r = CITSRecord(set, i);
      r->DataSource = src::kForce;
      r->DataMin = f32(dataMin);
      r->DataMax = f32(dataMax);
      r->Voltage = f32(ramp[std::size_t(i)]);
    }
    std::map<double, std::vector<double>> curves;
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, noiseV);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const double e = modulus(x, y);
        if (!curves.count(e)) {
          JkrModel m = model;
          m.modulusGpa = e;
          curves[e] = m.Signal(ramp, halfPoints);
        }
        const std::vector<double>& signal = curves[e];
        for (int i = 0; i < images; ++i) {
          const double v = signal[std::size_t(i)] + noise(random);
          const double raw = (v - dataMin) / (dataMax - dataMin) * 65535.0;
          GetCITSImagePtr(set, i, y)[x] = u16(std::clamp(std::lround(raw), 0L, 65535L));
        }
      }
    SetMappingSet(im, set);
    SetCurrentData(im);
    return im;
  }

  // The reference curve on a hard sample without adhesion: the deflection
  // follows the ramp once touching, so its slope is the sensitivity.
  ImageHeaderType* Reference() const {
    const std::vector<double> ramp = ForceCurveRamp(halfPoints, top, step);
    const int count = int(ramp.size());
    ImageHeaderType* sp = NewDataItem(GetLastDataItem());
    InitImageHeader(sp, count, 1);
    sp->kind = kKindCurve;
    sp->specData = AllocateSpecMem(count);
    for (int k = 0; k < count; ++k) {
      const double z = ramp[std::size_t(k)];
      sp->specData[k] = f32(model.baselineV + model.sensitivity * std::max(0.0, -z));
      sp->specData[count + k] = f32(z);
    }
    std::strcpy(sp->title, "reference");
    return sp;
  }
};
