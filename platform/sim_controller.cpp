#include "platform/sim_controller.h"

#include <algorithm>
#include <cmath>

#include "platform/sim_approach.h"
#include "platform/sim_cantilever.h"
#include "platform/sim_lockin.h"
#include "platform/sim_sample.h"

namespace vorlan::platform {

namespace {
double Clamp10(double v) { return std::clamp(v, -10.0, 10.0); }
// The controller's 16-bit bias codes span -10..10 V.
double BiasCodeVolts(std::uint16_t code) { return code * 20.0 / 65535.0 - 10.0; }
}  // namespace

SimController::SimController() { journal_.reserve(1024); }

void SimController::PortWrite(std::uint16_t value, PortForm form) {
  std::lock_guard<std::mutex> hold(mutex_);
  const std::uint16_t before = last_port_;
  last_port_ = value;
  std::uint8_t reg, byte;
  const std::uint8_t control_before = regs_[3];
  if (form == PortForm::kPlain) {
    if ((before & 0x8000) || !(value & 0x8000)) return;  // latch on the rising strobe
    reg = static_cast<std::uint8_t>((value >> 8) & 0x7F);
    byte = static_cast<std::uint8_t>(value & 0xFF);
  } else {
    if (!(before & 0x80) || (value & 0x80)) return;  // latch on the falling strobe
    const std::uint16_t word = static_cast<std::uint16_t>(~value);
    reg = static_cast<std::uint8_t>(word & 0x7F);
    byte = static_cast<std::uint8_t>(word >> 8);
  }
  regs_[reg] = byte;
  journal_.push_back({reg, byte});
  // The point table: loading starts afresh when register 3 bit 3 rises, and
  // each value is complete with its high byte.
  if (reg == 3 && (byte & 8) && !(control_before & 8)) large_sts_.clear();
  if (reg == 15 && (regs_[3] & 8) && large_sts_.size() < kSimLargeStsValues)
    large_sts_.push_back(static_cast<std::uint16_t>(regs_[14] | byte << 8));
  if (reg == 0 || reg == 2) SimApproachRegistersChange(regs_[0], regs_[2]);
}

void SimController::ResetPort(PortForm form) {
  std::lock_guard<std::mutex> hold(mutex_);
  last_port_ = form == PortForm::kPlain ? 0 : 0x80;
}

void SimController::Reset() {
  std::lock_guard<std::mutex> hold(mutex_);
  for (auto& r : regs_) r.store(0, std::memory_order_relaxed);
  journal_.clear();
  large_sts_.clear();
  last_port_ = 0;
  SimResetApproach();
}

std::uint8_t SimController::Register(int reg) const {
  return reg >= 0 && reg < 128
             ? regs_[static_cast<std::size_t>(reg)].load(std::memory_order_relaxed)
             : 0;
}

std::uint16_t SimController::Register16(int lo, int hi) const {
  return static_cast<std::uint16_t>(Register(lo) | Register(hi) << 8);
}

std::array<std::uint8_t, 128> SimController::Registers() const {
  std::lock_guard<std::mutex> hold(mutex_);
  std::array<std::uint8_t, 128> copy{};
  for (std::size_t i = 0; i < copy.size(); ++i) copy[i] = regs_[i].load(std::memory_order_relaxed);
  return copy;
}

std::vector<SimLatch> SimController::Journal() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return journal_;
}

void SimController::ClearJournal() {
  std::lock_guard<std::mutex> hold(mutex_);
  journal_.clear();
}

double SimController::DriveSpanVolts() const { return (Register(117) & 1) ? 400.0 : 300.0; }

// The fine offset codes hold the drive as a fraction of the span; X inverted.
double SimController::OffsetXNm() const {
  return (0.5 - Register16(112, 113) / 65535.0) * DriveSpanVolts() * SimScanner().nm_per_volt;
}
double SimController::OffsetYNm() const {
  return (Register16(114, 115) / 65535.0 - 0.5) * DriveSpanVolts() * SimScanner().nm_per_volt;
}

namespace {
// The gain of the scan generator's slow-ramp multipliers relative to the
// fast ones, by the scan's rotation folded into 0..90 whole degrees: X's
// slow multiplier works at the entry of the folded angle k, Y's at that of
// 90 - k. The gain falls from sqrt(2) along an axis to about 1 across it
// (0.9 at one degree off it, 1 right across); the library's rotation factor
// table sends the slow codes scaled down by it.
constexpr double kSlowRampGain[91] = {
    1.41946, 1.41497, 1.41048, 1.40601, 1.40159, 1.39718, 1.39279, 1.38842, 1.38409, 1.37966,
    1.37530, 1.37100, 1.36657, 1.36221, 1.35785, 1.35348, 1.34907, 1.34464, 1.34021, 1.33574,
    1.33127, 1.32678, 1.32225, 1.31767, 1.31309, 1.30846, 1.30375, 1.29901, 1.29426, 1.28942,
    1.28451, 1.27957, 1.27457, 1.26947, 1.26431, 1.25907, 1.25374, 1.24831, 1.24280, 1.23718,
    1.23147, 1.22562, 1.21966, 1.21358, 1.20735, 1.20097, 1.19760, 1.18769, 1.17844, 1.16976,
    1.16167, 1.15389, 1.14670, 1.13978, 1.13329, 1.12701, 1.12111, 1.11544, 1.11003, 1.10488,
    1.09985, 1.09509, 1.09047, 1.08600, 1.08167, 1.07753, 1.07348, 1.06958, 1.06579, 1.06209,
    1.05847, 1.05500, 1.05159, 1.04825, 1.04501, 1.04183, 1.03874, 1.03569, 1.03271, 1.02978,
    1.02690, 1.02408, 1.02131, 1.01858, 1.01588, 1.01321, 1.01058, 1.00804, 1.00545, 0.90240,
    1.00000};
}  // namespace

// The scan generator multiplies each scan-area code by its rotation value:
// the fast ramp drives X through cos x `scanarea_cosx` and Y through sin x
// `scanarea_sinx`, the slow ramp X through -sin x `scanarea_siny` and Y
// through cos x `scanarea_cosy`, the slow ones through their multipliers'
// gain. The codes are shares of the drive span.
SimScanFrame SimController::ScanFrame() const {
  const int s = Register16(118, 119) & 0xFFF;
  const int c = Register16(120, 121) & 0xFFF;
  // Rotation registers never written: the scan is not turned.
  const double sin_v = s == 0 && c == 0 ? 0.0 : (s - 2048) / 2047.0;
  const double cos_v = s == 0 && c == 0 ? 1.0 : (c - 2048) / 2047.0;
  const double folded = std::atan2(std::fabs(sin_v), std::fabs(cos_v)) * 180.0 / M_PI;
  const int k = std::clamp(static_cast<int>(std::lround(folded)), 0, 90);
  const double nm = DriveSpanVolts() * SimScanner().nm_per_volt / 65535.0;
  return {Register16(24, 25) * cos_v * nm, Register16(28, 29) * sin_v * nm,
          -Register16(30, 31) * sin_v * kSlowRampGain[k] * nm,
          Register16(26, 27) * cos_v * kSlowRampGain[90 - k] * nm};
}

double SimController::FastSpanNm() const {
  const SimScanFrame f = ScanFrame();
  return std::hypot(f.fast_x_nm, f.fast_y_nm);
}
double SimController::SlowSpanNm() const {
  const SimScanFrame f = ScanFrame();
  return std::hypot(f.slow_x_nm, f.slow_y_nm);
}

double SimController::AngleDegrees() const {
  const int s = Register16(118, 119) & 0xFFF;
  const int c = Register16(120, 121) & 0xFFF;
  if (s == 0 && c == 0) return 0.0;  // rotation never written
  // The registers hold sin and cos of the negated angle around 2048.
  return -std::atan2((s - 2048) / 2047.0, (c - 2048) / 2047.0) * 180.0 / M_PI;
}

int SimController::PointsPerLine() const {
  const std::uint8_t pattern = Register(50);
  if (pattern & 0xC0) return 512;
  if (pattern & 0x20) return 256;
  if (pattern & 0x10) return 128;
  return 1024;
}

int SimController::StepsPerLine() const {
  if ((Register(50) & 0xC0) == 0x40) return 2048;
  return (Register(53) & 3) == 1 ? 512 : 1024;
}

bool SimController::UpDownScan() const { return (Register(46) & 4) != 0; }

std::uint64_t SimController::RasterPoint(std::uint64_t step) const {
  const auto n = static_cast<std::uint64_t>(PointsPerLine());
  const auto steps = static_cast<std::uint64_t>(StepsPerLine());
  const std::uint64_t x = (step % steps) * n / steps;
  std::uint64_t line = step / steps;
  if (UpDownScan()) {
    line %= 2 * n;
    if (line >= n) line = 2 * n - 1 - line;
  } else {
    line %= n;
  }
  return line * n + x;
}

double SimClockPeriodUs(int code) {
  static constexpr double kStep[8] = {1, 1e9, 2, 3, 4, 5, 6, 12};
  const int decade = (code >> 3) & 7;
  return 1.66666666666667 * kStep[code & 7] * std::pow(10.0, decade);
}

double SimController::PixelPeriodUs() const { return SimClockPeriodUs(Register(49) & 0x3F); }
bool SimController::SpotMode() const { return (Register(50) & 2) != 0; }
double SimController::BiasVolts() const { return BiasCodeVolts(Register16(8, 9)); }
double SimController::ZOffsetVolts() const {
  return (Register16(6, 7) & 0xFFF) / 4095.0 * 10.0 - 5.0;
}

// Register 52's low bits: 4 a bias sweep (I-V, S-V), 2 or 1 a distance
// sweep, 128 the friction-force sweep.
int SimController::SweepCode() const { return Register(52) & 0x87; }

int SimController::SweepPoints() const {
  const std::uint8_t control = Register(3);
  if (control & 4) return 256 << (control & 3);  // large-STS sweep
  return 16 << (Register(51) & 3);
}

bool SimController::LargeSts() const { return (Register(3) & 4) != 0; }

std::vector<double> SimController::LargeStsTable() const {
  std::lock_guard<std::mutex> hold(mutex_);
  std::vector<double> volts;
  for (const std::uint16_t code : large_sts_) volts.push_back(BiasCodeVolts(code));
  return volts;
}

int SimController::CurvePoints() const {
  if (!LargeSts()) return SweepPoints();
  // The table holds the lead-in, the sweep, the lead-out and the rest value
  // the generator stops on: one value more than the curve's conversions.
  std::lock_guard<std::mutex> hold(mutex_);
  return large_sts_.size() > 1 ? static_cast<int>(large_sts_.size()) - 1 : 1;
}

double SimController::SweepStepUs() const {
  if (LargeSts()) return PixelPeriodUs();
  return (Register(52) & 8) ? 100.0 : 1700.0;
}

double SimController::SweepLevel(std::uint64_t point) const {
  const int code = SweepCode();
  if (LargeSts()) {
    const auto n = static_cast<std::uint64_t>(CurvePoints());
    std::lock_guard<std::mutex> hold(mutex_);
    const std::uint64_t k = point % n;
    return k < large_sts_.size() ? BiasCodeVolts(large_sts_[k]) : 0.0;
  }
  const auto n = static_cast<std::uint64_t>(SweepPoints());
  const bool bias = code == 4;
  const bool out_and_back = !bias && (Register(2) & 0x40);
  const double full = bias ? 20.0 : 10.0, divisor = bias || out_and_back ? 2.0 : 1.0;
  const double a = (Register16(4, 5) & 0xFFF) * divisor * full / 4095.0;
  const double offset = bias ? BiasCodeVolts(Register16(12, 13)) : ZOffsetVolts();
  std::uint64_t k = point % n;
  if (out_and_back) k = 2 * k >= n ? 2 * n - 1 - 2 * k : 2 * k;
  const double steps = static_cast<double>(n + 16), kd = static_cast<double>(k);
  if (Register(3) & 0x10) return offset - a / 2.0 + (kd + 16.0) * a / steps;  // upwards
  return a / 2.0 + offset - (kd + 17.0) * a / steps;
}

double SimController::ZRampVolts(double level) const {
  const int code = SweepCode();
  if (code == 0 || code == 4) return 0.0;
  // The table holds the ramp itself; the analogue generator's level is
  // doubled on the way out, doubled again for I-S (its amplitude register
  // spans half as much).
  if (LargeSts()) return level;
  const bool out_and_back = (Register(2) & 0x40) != 0;
  return level * (out_and_back ? 2.0 : 4.0);
}

double SimController::ZDriveVolts(double level) const {
  const int code = SweepCode();
  // The friction-force sweep moves the tip sideways, not in Z.
  if (code == 0 || code == 4 || code == 128) return 0.0;
  return ZRampVolts(level) / (code == 1 ? 1.0 : kSimZSweepDivider);
}

bool SimController::FeedbackFollowsSweep() const {
  return SweepCode() == 4 && (Register(57) & 0x20) != 0;
}

namespace {
SimProbe Place(const SimController& c, double u, double v, bool scanning) {
  const SimScanFrame f = c.ScanFrame();
  // The first line (and spot row 0) lies at the top of the image.
  const double w = -v;
  return {c.OffsetXNm() + u * f.fast_x_nm + w * f.slow_x_nm,
          c.OffsetYNm() + u * f.fast_y_nm + w * f.slow_y_nm,
          scanning,
          c.BiasVolts(),
          0.0,
          c.BiasVolts()};
}

// Out of a distance sweep the Z-scan offset registers do not reach Z (the
// library also parks bias codes there).
bool DistanceSweep(const SimController& c) {
  const int code = c.SweepCode();
  return code == 1 || code == 2;
}
}  // namespace

// The friction-force sweep moves the tip sideways by minus its ramp signal
// (the curve's X reads the ramp negated): +1 while it moves on in that
// direction, -1 while it comes back. Between two steps of the ramp (a
// point-table ramp finer than its D/A codes holds some levels twice) the
// lever keeps the twist of the last step; before the first step of a curve
// it takes the direction of that step, and a ramp that never moves gives 0.
int SimController::SlideDirection(std::uint64_t point) const {
  const auto n = static_cast<std::uint64_t>(LargeSts() ? CurvePoints() : SweepPoints());
  if (n < 2) return 0;
  const std::uint64_t first = point - point % n, last = first + n - 1;
  const auto step = [this](std::uint64_t from, std::uint64_t to) {
    const double a = ZRampVolts(SweepLevel(from)), b = ZRampVolts(SweepLevel(to));
    return b < a ? 1 : b > a ? -1 : 0;
  };
  for (std::uint64_t k = point; k > first; --k)
    if (const int d = step(k - 1, k)) return d;
  for (std::uint64_t k = point; k < last; ++k)
    if (const int d = step(k, k + 1)) return d;
  return 0;
}

SimProbe SimController::ProbeAt(std::uint64_t point) const {
  if (SweepCode()) {
    SimProbe p = ProbeParked();
    if (Register(50) & 8) {
      // A spectroscopy mapping: the tip stops at every pixel of its raster
      // of 128 x 128, takes one sample at the set bias, then the sweep's
      // points.
      const auto per_pixel = static_cast<std::uint64_t>(SweepPoints()) + 1;
      constexpr std::uint64_t n = 128;
      const std::uint64_t pixel = point / per_pixel;
      const SimProbe at =
          Place(*this, static_cast<double>(pixel % n) / static_cast<double>(n - 1) - 0.5,
                static_cast<double>((pixel / n) % n) / static_cast<double>(n - 1) - 0.5, false);
      p.x_nm = at.x_nm;
      p.y_nm = at.y_nm;
      if (point % per_pixel == 0) return p;
      point = point % per_pixel - 1;
    }
    const double level = SweepLevel(point);
    if (SweepCode() == 4) {
      p.bias_v = p.monitor_v = level;
      if (FeedbackFollowsSweep()) p.z_nm = FeedbackGapNm(level, BiasVolts()) - SimSample().gap0_nm;
      return p;
    }
    p.z_nm = ZDriveVolts(level) * kSimZNmPerVolt;
    if (SweepCode() == 128) p.friction_v = FrictionVolts(SlideDirection(point));
    // The force sweeps' monitor is wired inverted (the library negates its
    // reading of it).
    const bool force = SweepCode() == 1 || (Register(2) & 0x40);
    p.monitor_v = force ? -ZRampVolts(level) : ZRampVolts(level);
    return p;
  }
  if (SpotMode()) return ProbeParked();
  const std::uint64_t n = static_cast<std::uint64_t>(PointsPerLine());
  const std::uint64_t x = point % n, line = (point / n) % n;
  const double u = static_cast<double>(x) / static_cast<double>(n - 1) - 0.5;
  const double v = static_cast<double>(line) / static_cast<double>(n - 1) - 0.5;
  return Place(*this, u, v, true);
}

SimProbe SimController::ProbeParked() const {
  const int sx = std::clamp(Register16(42, 43) - 512, 0, 1023);
  const int sy = std::clamp(Register16(44, 45) - 512, 0, 1023);
  SimProbe p = Place(*this, sx / 1023.0 - 0.5, sy / 1023.0 - 0.5, false);
  if (DistanceSweep(*this) && !LargeSts()) {
    p.z_nm = ZDriveVolts(ZOffsetVolts()) * kSimZNmPerVolt;
  } else if (LargeSts() && (Register(60) & 0x80)) {
    // The LMC force curve drives Z from the large-STS output (enabled by
    // bit 2 of register 3, routed to Z by bit 7 of register 60): positive
    // volts pull the tip in.
    p.z_nm = -(Register16(14, 15) / 65535.0 * 20.0 - 10.0) * kSimZNmPerVolt;
  }
  return p;
}

// The board's inputs as the controller wires them: channel 0 the
// topography (Z follows the surface, and the current during an S-V sweep),
// 1 the sweep monitor (the bias, or a distance sweep's ramp), 2 the tunnel
// current (1 V per nA), 3 the logarithmic current (4 V per decade, 0 V at 10
// nA), 4 the cantilever deflection, 5 the lateral (friction) signal during
// the friction-force sweep; the current amplifier inverts, so 2 and 3
// read minus those volts (the library complements every current sample it
// takes in); the topography, current and deflection
// carry the model's noise; 7 to 9 and 12 the cantilever's (sim_cantilever.h),
// 10 the lock-in's output. Other channels see ground.
double SimController::SignalVolts(int channel, const SimProbe& p, std::uint64_t conversion) const {
  // Out of the piezo's reach the tip hangs above the surface.
  const auto current = [&p] {
    return TunnelCurrentNa(p.bias_v, SimSample().gap0_nm + p.z_nm + SimApproachOutOfReachNm());
  };
  switch (channel) {
    case 0: {
      // Out of reach the piezo rests fully extended.
      const double distance = SimApproachDistance();
      if (distance > SimApproachReachNm()) return -10.0;
      const double loop = FeedbackFollowsSweep() ? p.z_nm : 0.0;
      return Clamp10((SampleHeightNm(p.x_nm, p.y_nm) - distance + loop) / kSimZNmPerVolt +
                     SignalNoiseVolts(0, conversion));
    }
    case 1: return Clamp10(p.monitor_v);
    case 2: return -Clamp10(current() + SignalNoiseVolts(2, conversion));
    case 3: {
      const double i = std::fabs(current());
      return -Clamp10(i > 0.0 ? 4.0 * (std::log10(i) - 1.0) : -10.0);
    }
    case 4:
      return Clamp10(DeflectionVolts(p.z_nm + SimApproachOutOfReachNm()) +
                     SignalNoiseVolts(4, conversion));
    case 5:
      return Clamp10(p.friction_v + (p.friction_v != 0.0 ? SignalNoiseVolts(5, conversion) : 0.0));
    case kSimLockInChannel: return Clamp10(SimLockInOutputVolts());
    // The cantilever feels the bias across the gap: the sample's surface
    // potential under the tip adds to the bias.
    case kSimAmplitudeChannel:
    case kSimFmDetectorChannel:
    case kSimPhaseChannel:
      return Clamp10(SimCantileverVolts(channel, p.bias_v + SurfacePotentialVolts(p.x_nm, p.y_nm)));
    // Register 97 bit 5 runs the KFM loop.
    case kSimKelvinChannel:
      return (Register(97) & 0x20) != 0 ? Clamp10(SimCantileverKelvinVolts(
                                              p.bias_v + SurfacePotentialVolts(p.x_nm, p.y_nm)))
                                        : 0.0;
    default: return 0.0;
  }
}

SimScannerParams& SimScanner() {
  static SimScannerParams params;
  return params;
}

SimController& SimControllerInstance() {
  static SimController controller;
  return controller;
}

}  // namespace vorlan::platform
