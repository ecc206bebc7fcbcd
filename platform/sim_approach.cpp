/*
 * Computes the distance on demand from elapsed clock time, so no thread moves the stage. A
 * register change folds the finished steps into the stored distance and restarts the count with
 * the new direction and step size; reads extrapolate from there without storing anything. One
 * mutex guards the single shared state.
 */
#include "platform/sim_approach.h"

#include <algorithm>
#include <mutex>

#include "platform/clock.h"
#include "platform/sim_controller.h"

namespace vorlan::platform {

namespace {

struct ApproachState {
  std::mutex mutex;
  double distance_nm = 0.0;  // at `since`
  std::uint64_t since_ms = 0;
  int direction = 0;  // -1 approaching, +1 retracting, 0 standing
  double step_nm = 0.0;
};

ApproachState& State() {
  static ApproachState state;
  return state;
}

// Bit 5 is tested first, so retracting wins over a set approach bit.
int Direction(std::uint8_t reg0) {
  if (reg0 & 0x20) return 1;
  if (reg0 & 0x50) return -1;
  return 0;
}

// The low two bits are an exponent: 3 gives 8 x 5 = 40 nm.
double StepNm(std::uint8_t reg2) {
  return static_cast<double>(1 << (reg2 & 3)) * kSimApproachStepNm;
}

// The distance at `now` (whole steps only), with the state's lock held.
double DistanceAt(const ApproachState& s, std::uint64_t now) {
  // Without the guard, a clock behind since_ms would wrap the unsigned difference into a huge step
  // count.
  const std::uint64_t steps = now > s.since_ms ? (now - s.since_ms) / kSimApproachStepMs : 0;
  return s.distance_nm + static_cast<double>(s.direction) * static_cast<double>(steps) * s.step_nm;
}

}  // namespace

void SimSetApproachDistance(double nm) {
  ApproachState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Direction and step size stay, so a running drive continues from here.
  s.distance_nm = nm;
  s.since_ms = GetClock().Milliseconds();
}

double SimApproachDistance() {
  ApproachState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return DistanceAt(s, GetClock().Milliseconds());
}

void SimApproachRegistersChange(std::uint8_t reg0, std::uint8_t reg2) {
  ApproachState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  const std::uint64_t now = GetClock().Milliseconds();
  // A step under way when the drive changes is not made.
  s.distance_nm = DistanceAt(s, now);
  s.since_ms = now;
  s.direction = Direction(reg0);
  s.step_nm = StepNm(reg2);
}

void SimResetApproach() {
  ApproachState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.distance_nm = 0.0;
  s.since_ms = GetClock().Milliseconds();
  s.direction = 0;
  s.step_nm = 0.0;
}

double SimApproachReachNm() { return 10.0 * kSimZNmPerVolt; }

double SimApproachOutOfReachNm() {
  return std::max(0.0, SimApproachDistance() - SimApproachReachNm());
}

}  // namespace vorlan::platform
