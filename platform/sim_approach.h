// The simulated instrument's coarse Z distance: how far the sample surface
// is from the tip when the Z piezo stands at its middle. The coarse Z motor
// changes it one step at a time while the controller's register 0 drives Z:
// bit 4 (the Z drive toward the sample, also the coarse Z mode of coarse
// type 1) or bit 6 (the coarse Z mode of coarse type 0) approach, bit 5
// retracts. A step takes kSimApproachStepMs and moves the step-1 approach
// speed of register 2 (1, 2, 4, 8) times kSimApproachStepNm.
//
// The feedback reaches the surface while the distance is within the piezo's
// reach (10 V x kSimZNmPerVolt): the Z signal is then -distance /
// kSimZNmPerVolt, so it rises from -10 V at the edge of reach through 0 V
// (piezo centred) to +10 V when the stage has pushed the sample 100 nm into
// the piezo's range. Farther away the Z signal rests at -10 V and the tip
// hangs distance - reach above the surface.
#pragma once
#include <cstdint>

namespace vorlan::platform {

inline constexpr std::uint64_t kSimApproachStepMs = 10;
inline constexpr double kSimApproachStepNm = 5.0;

// Sets the distance (nm) now; 0 (the load-time value) leaves the tip on the
// surface with the piezo centred.
void SimSetApproachDistance(double nm);
// The distance now, after the steps the drive made since the last change.
double SimApproachDistance();
// Called with registers 0 and 2 as they are after either changed: the
// steps of the drive before the change are taken, the new drive starts.
void SimApproachRegistersChange(std::uint8_t reg0, std::uint8_t reg2);
// Distance 0, standing (the controller's reset).
void SimResetApproach();
// The piezo's reach (nm) and what is out of it (nm above the surface, >= 0).
double SimApproachReachNm();
double SimApproachOutOfReachNm();

}  // namespace vorlan::platform
