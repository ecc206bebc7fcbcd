/*
 * Turns the spot's offsets and sum into three constant voltages, clamps each to 10 V either way
 * and installs them as board inputs.
 */
#include "platform/sim_photodiode.h"

#include <algorithm>

#include "platform/daq_board.h"

namespace vorlan::platform {

namespace {

constexpr double kRangeV = 10.0;

double Clamp(double v) { return std::clamp(v, -kRangeV, kRangeV); }

}  // namespace

void SimSetPhotodiode(const SimPhotodiode& spot, unsigned channel_ab, unsigned channel_cd,
                      unsigned channel_sum) {
  const double ab = Clamp(spot.y_mm * spot.volts_per_mm);
  const double cd = Clamp(spot.x_mm * spot.volts_per_mm);
  const double sum = Clamp(-spot.sum_v / 2.0);
  // The lambdas capture by value, so a later change to the spot needs another call.
  DaqSimSetInput(channel_ab, [ab](std::uint64_t) { return ab; });
  DaqSimSetInput(channel_cd, [cd](std::uint64_t) { return cd; });
  DaqSimSetInput(channel_sum, [sum](std::uint64_t) { return sum; });
}

}  // namespace vorlan::platform
