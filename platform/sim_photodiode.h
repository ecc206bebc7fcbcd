// The simulated quadrant photodetector of the force microscope: the laser
// spot reflected by the cantilever lands at an offset from the detector's
// centre, which the person moves by hand while aligning. The two difference
// signals grow with the offset (A-B vertical, C-D horizontal) and saturate
// at the converter's range; the sum follows the laser power.
#pragma once

namespace vorlan::platform {

struct SimPhotodiode {
  double x_mm = 0.0;  // horizontal offset of the spot: C-D
  double y_mm = 0.0;  // vertical offset: A-B
  double volts_per_mm = 5.0;
  double sum_v = 7.0;  // the summed quadrants
};

// Feeds the detector's signals to the given A/D channels. The sum channel
// carries minus half the sum, as the detector's amplifier inverts it.
void SimSetPhotodiode(const SimPhotodiode& spot, unsigned channel_ab, unsigned channel_cd,
                      unsigned channel_sum);

}  // namespace vorlan::platform
