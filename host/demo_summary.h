// The demo's summary: one row a step, the figure the step's saved result
// shows beside the simulated instrument's truth (the model's parameters
// the run was made with), its tolerance and whether it holds. Every figure
// is measured on what the script read back from the saved files (the
// images and spectra `open` made current), never on the model.
#pragma once
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "host/script_steps.h"

namespace vorlan::host {

struct SummaryRow {
  std::string step;    // what was done
  std::string figure;  // what was measured, with its unit
  bool measured = false;
  double found = 0, truth = 0, tolerance = 0;  // |found - truth| <= tolerance passes
  std::string missing;                         // why nothing was measured
  bool Passed() const;
};

// The model's parameters that the figures are compared with.
struct SimulatedTruth {
  double step_nm = 0;     // terrace step height
  double lattice_nm = 0;  // the surface lattice's period
  // The root mean square roughness of the model's surface over the scanned
  // area, levelled by a plane fit.
  double rq_nm = 0;
  double v0 = 0;                    // the tunnel junction's sinh scale (V)
  int particles = 0;                // bumps on the surface, each centred in the scan
  double resonance_khz = 0;         // the cantilever's free resonance
  double q = 0;                     // and its quality factor
  double sensitivity_v_per_nm = 0;  // the cantilever's deflection signal per nm of bending
  double modulus_gpa = 0;           // the force map's sample: reduced modulus E / (1 - v^2)
};

// The files the script reads back, by the names it gives them.
inline constexpr const char* kLevelledFile = "levelled.tif";
inline constexpr const char* kFilteredFile = "filtered.tif";
inline constexpr const char* kExtractedFile = "extracted.spc";
inline constexpr const char* kLatticeFile = "lattice.tif";
inline constexpr const char* kRoughnessFile = "roughness.txt";
inline constexpr const char* kParticlesFile = "particles.txt";
inline constexpr const char* kModulusFile = "modulus.tif";
inline constexpr const char* kReferenceFile = "reference.spc";

// `folder`: where the script's relative paths went (its text files are read
// from there).
std::vector<SummaryRow> DemoSummary(const ScriptRecord& record, const SimulatedTruth& truth,
                                    const std::string& folder);
// The table as text: a header, one line a row, then how many passed.
std::string FormatSummary(const std::vector<SummaryRow>& rows);
bool AllPassed(const std::vector<SummaryRow>& rows);

// Figures of a saved result. The height of the terrace steps of a
// topography: the median of the jumps between neighbouring pixels (a run
// of jumps in one line is one step), along the axis that crosses the
// steps; 0 when no step is seen.
double StepHeight(const OpenedImage& image);
// The scale V0 of a tunnel junction's curve I = G sinh(V / V0), fitted by
// least squares (G for each V0 in closed form); 0 for a curve that cannot
// be fitted.
double SinhScale(const OpenedCurve& curve);
// The period of a corrugation: twice the mean distance between a line's
// crossings of its mean (interpolated between pixels), the median over the
// lines along the axis whose lines agree best; 0 when fewer than four
// lines cross twice.
double CrossingPeriod(const OpenedImage& image);
// The resonance of a frequency sweep (X in Hz): the frequency of its
// largest amplitude, in kHz (of the first channel of a two-channel sweep);
// 0 for an empty sweep.
double PeakFrequencyKhz(const OpenedCurve& sweep);
// The slope (Y per X) of a force curve's contact: the least-squares line
// through its points above a fifth of its largest Y, unsigned; 0 when fewer
// than three points are there.
double ContactSlope(const OpenedCurve& curve);
// The number after `label` and a TAB at the start of a line of a text
// file (a roughness file's "Rq[nm]"); nothing when there is none.
std::optional<double> LabelledNumber(const std::string& text, const std::string& label);
// The rows of a particle statistics file (a header, then one row a
// particle: number, X1, Y1, X2, Y2, ...): each particle's box X1, Y1, X2, Y2.
std::vector<std::array<double, 4>> ParticleBoxes(const std::string& text);

}  // namespace vorlan::host
