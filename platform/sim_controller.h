// The simulated SPM controller behind the board's digital output. It latches
// every controller word strobed on the port into its own register file (it
// never reads the library's shadow), and derives from those registers where
// the probe stands, so what the A/D channels see depends on what was sent.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace vorlan::platform {

// How the controller words appear on the port: plain with a high strobe on
// bit 15 (DT2821/DT2827), or byte-swapped and inverted with a low strobe on
// bit 7 (DT3016/DT3034).
enum class PortForm { kPlain, kInverted };

struct SimLatch {
  std::uint8_t reg;
  std::uint8_t value;
};

// The probe at one moment: where it stands, the sample bias and the tip
// height above the set gap (nm) at that moment: moved by a distance sweep
// and its Z-scan offset, or by the feedback during an S-V sweep.
struct SimProbe {
  double x_nm, y_nm;  // probe position on the sample
  bool scanning;      // true when the raster (not the spot) placed it
  double bias_v;
  double z_nm;
  // What the sweep monitor (A/D channel 1) sees: the bias, or during a
  // distance sweep its ramp signal.
  double monitor_v = 0.0;
  // The lateral (friction) signal of A/D channel 5 while the friction-force
  // sweep slides the tip sideways.
  double friction_v = 0.0;
};

// The scanner head mounted on the simulated instrument: its lateral
// displacement per volt of drive. The default head spans 15 um over the
// 300 V of a 150 V piezo; kSmallHeadNmPerVolt is an atomic-resolution tube
// of 150 nm.
struct SimScannerParams {
  double nm_per_volt = 50.0;
};
inline constexpr double kSmallHeadNmPerVolt = 0.5;
SimScannerParams& SimScanner();

// Z travel of the simulated scanner per volt of its Z drive (the feedback's
// Z signal; a library calibrated for it has Z sensitivity x piezo voltage /
// 10 = 10 nm per volt).
inline constexpr double kSimZNmPerVolt = 10.0;
// A distance sweep reaches the Z drive through a 1:16 divider unless the
// force curve's extended range (sweep code 1) bypasses it.
inline constexpr double kSimZSweepDivider = 16.0;
// The large-STS point table holds at most this many values.
inline constexpr int kSimLargeStsValues = 2113;

// The scan field the controller drives: the full swing (nm on the sample)
// of the fast ramp from a line's start to its end, and of the slow ramp from
// the last line up to the first (the image's top).
struct SimScanFrame {
  double fast_x_nm, fast_y_nm;
  double slow_x_nm, slow_y_nm;
};

class SimController {
 public:
  SimController();

  // One 16-bit value written to digital-output channel 0.
  void PortWrite(std::uint16_t value, PortForm form);
  // Forgets the port level (a new device opened) without touching registers.
  void ResetPort(PortForm form);
  // Clears registers, journal and port level.
  void Reset();

  std::uint8_t Register(int reg) const;
  std::uint16_t Register16(int lo, int hi) const;
  std::array<std::uint8_t, 128> Registers() const;
  std::vector<SimLatch> Journal() const;
  void ClearJournal();

  // Geometry decoded from the registers.
  double DriveSpanVolts() const;  // twice the piezo voltage
  double OffsetXNm() const, OffsetYNm() const;
  SimScanFrame ScanFrame() const;  // from the scan-area and rotation registers
  double FastSpanNm() const, SlowSpanNm() const;
  double AngleDegrees() const;  // from the rotation registers
  int PointsPerLine() const;    // from the acquisition pattern
  // Raster steps (A/D conversions at the controller clock) of one line: the
  // line always takes 1024 steps, 512 when the pixel-number bits of register
  // 53 select one conversion per pixel pair, 2048 in the mirror pattern; a
  // pixel lasts steps / points conversions.
  int StepsPerLine() const;
  bool UpDownScan() const;  // register 46 bit 2
  // The raster point (line x points + x) at a raster step of the frame; with
  // the up-down bit the frame runs down the lines and back up.
  std::uint64_t RasterPoint(std::uint64_t step) const;
  double PixelPeriodUs() const;  // controller clock, from register 49
  // Register 50 bit 1, which the library sets for the point modes (curves)
  // and clears for the raster modes: set, the probe stays at the spot.
  bool SpotMode() const;
  double BiasVolts() const;     // registers 8/9
  double ZOffsetVolts() const;  // Z-scan offset, registers 6/7 (12 bits)
  // Spectroscopy: the sweep code of register 52 (0: no sweep), the points
  // of one curve, and the bias (bias sweeps) or Z volts (distance sweeps) at
  // point k of a curve, as the controller's sweep generator produces them.
  int SweepCode() const;
  int SweepPoints() const;
  double SweepLevel(std::uint64_t k) const;
  // The sweep runs from the large-STS point table (register 3 bit 2) that
  // the controller collected from registers 14/15 while register 3 bit 3
  // was set; a curve then takes the table's points + 64 conversions.
  bool LargeSts() const;
  std::vector<double> LargeStsTable() const;  // volts
  // Conversions of one curve: the points, + 64 with the point table.
  int CurvePoints() const;
  // The period (us) of one sweep step: the controller clock for a table
  // sweep, else the analogue generator's settle time (100 us with the fast
  // bit, register 52 bit 3; 1.7 ms without).
  double SweepStepUs() const;
  // A distance sweep: the ramp signal (in Z code volts: four times
  // the sweep level for I-S, twice for force curves) and the Z drive (volts)
  // it gives through the divider; a bias sweep gives 0 for both.
  double ZRampVolts(double level) const;
  double ZDriveVolts(double level) const;
  // During an S-V sweep (a bias sweep with the spectroscopy sample/hold on
  // sample, register 57 bit 5) the feedback keeps the current at its set
  // value and Z follows.
  bool FeedbackFollowsSweep() const;
  // The friction-force sweep's direction of slide at a point: +1, -1 or 0
  // (the direction of the last step of the ramp before it).
  int SlideDirection(std::uint64_t point) const;

  // Where the probe is at point `point` of a running acquisition: on the
  // raster unless the spot mode holds it at the spot; during a sweep the
  // point's bias or Z follows the sweep, one curve after the other.
  SimProbe ProbeAt(std::uint64_t point) const;
  SimProbe ProbeParked() const;
  // The signal (volts, -10..10) that A/D channel `channel` sees at a probe
  // at conversion `conversion` of an acquisition (its noise).
  double SignalVolts(int channel, const SimProbe& probe, std::uint64_t conversion = 0) const;

 private:
  mutable std::mutex mutex_;
  // Written under the mutex; read without it, as the board's conversions
  // read them for every sample.
  std::array<std::atomic<std::uint8_t>, 128> regs_{};
  std::vector<SimLatch> journal_;
  std::vector<std::uint16_t> large_sts_;
  std::uint16_t last_port_ = 0;
};

// The one controller of the simulated instrument.
SimController& SimControllerInstance();

// The clock period (us) that a 6-bit clock code selects.
double SimClockPeriodUs(int code);

}  // namespace vorlan::platform
