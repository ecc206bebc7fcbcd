// proclib's elastic-modulus exports: a force-curve mapping set (one force
// curve per pixel) becomes an elastic-modulus image by the two-point JKR
// method in stages the host runs in order: choose a reference curve,
// Calculate the sensitivities from it, Apply1 (curves to deflection in nm),
// Apply2 (force-deformation curves), Apply3 (the modulus image). Each stage
// needs the ones before it; a stage that has not run answers -1.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vorlan/export.h"
#include "vorlan/host_string.h"

#pragma pack(push, 1)
// The calculator's parameters (312 bytes; also the settings block "Elastic
// Modulus"). The texts and status words are filled when the host reads the
// record; the calculator reads only the numeric fields.
struct wint_ElasticModulusType {
  std::int32_t derivativePoints;  // smoothing derivative window: odd, 5 to 25
  double outInSlope;              // V/nm, approach half (result of Calculate)
  double inOutSlope;              // V/nm, retract half (result of Calculate)
  std::int32_t minimumMode;       // 2: midpoint of the descent into the minimum
  double threshold;               // ramp positions above it are trimmed
  double springConstant;          // force = deflection (nm) x spring constant
  double tipRadius;
  double poissonRatio;
  char apply1Text[80];
  char apply2Text[80];
  char apply3Text[80];
  std::int32_t curveStatus;      // 1 reference curve chosen, else 2
  std::int32_t calculateStatus;  // 1 succeeded, else 2
  std::int32_t apply1Status;
  std::int32_t apply2Status;
};
#pragma pack(pop)
static_assert(sizeof(wint_ElasticModulusType) == 312);
static_assert(offsetof(wint_ElasticModulusType, outInSlope) == 4);
static_assert(offsetof(wint_ElasticModulusType, inOutSlope) == 12);
static_assert(offsetof(wint_ElasticModulusType, minimumMode) == 20);
static_assert(offsetof(wint_ElasticModulusType, threshold) == 24);
static_assert(offsetof(wint_ElasticModulusType, springConstant) == 32);
static_assert(offsetof(wint_ElasticModulusType, tipRadius) == 40);
static_assert(offsetof(wint_ElasticModulusType, poissonRatio) == 48);
static_assert(offsetof(wint_ElasticModulusType, apply1Text) == 56);
static_assert(offsetof(wint_ElasticModulusType, apply2Text) == 136);
static_assert(offsetof(wint_ElasticModulusType, apply3Text) == 216);
static_assert(offsetof(wint_ElasticModulusType, curveStatus) == 296);
static_assert(offsetof(wint_ElasticModulusType, calculateStatus) == 300);
static_assert(offsetof(wint_ElasticModulusType, apply1Status) == 304);
static_assert(offsetof(wint_ElasticModulusType, apply2Status) == 308);

// Asks the host for a force-curve spectrum (items with exactly one turn of
// their ramp); writes "<id>) <title>" into `title` when given and one was
// chosen. Returns the chosen item's id or -1; either way every later stage
// is cleared.
VORLAN_EXPORT std::int32_t dl_ElasticModulus_SelectFC(HostString* title);
// The sensitivities of both halves of the reference curve; 0 or an error.
VORLAN_EXPORT std::int32_t dl_ElasticModulus_Calculate();
// The three stages over the current image's mapping set: 0 done, -1
// refused (an earlier stage has not run), failed or cancelled.
VORLAN_EXPORT std::int32_t dl_ElasticModulus_Apply1();
VORLAN_EXPORT std::int32_t dl_ElasticModulus_Apply2();
// Also opens the "Elastic Modulus Image" window with the new modulus image.
VORLAN_EXPORT std::int32_t dl_ElasticModulus_Apply3();
// Frees the per-pixel curves and clears the three apply stages.
VORLAN_EXPORT void dl_ElasticModulus_CloseDlg();
// 0, or 1 when the current item is not an image (nothing copied).
VORLAN_EXPORT std::int32_t dl_GetElasticModulusParam(wint_ElasticModulusType* rec);
// 0, or 1 when the current item is not an image or has no mapping set. The
// derivative window, spring constant, tip radius and Poisson ratio are
// corrected in the host's record too.
VORLAN_EXPORT std::int32_t dl_SetElasticModulusParam(wint_ElasticModulusType* rec);
