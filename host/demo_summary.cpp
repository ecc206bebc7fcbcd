/*
 * Turns what a script run read back from its saved files into pass or fail rows against the
 * simulated truth. DemoSummary builds the rows in table order; each row helper looks up an image
 * or curve in the record, or reads a text file in the output folder, and hands it to a measuring
 * function. Those functions return 0 or nothing when they cannot measure, which the helpers turn
 * into a reason in the row's `missing`. AllPassed and FormatSummary then judge and print the
 * finished rows, so a step that left no result still shows up, as a failure.
 */
#include "host/demo_summary.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace vorlan::host {
namespace {

// Compares the file name alone, so the folder a result was saved in does not matter; with two
// images of one name the first in the record wins. The pointer refers into `record` and lives no
// longer than its list of images.
const OpenedImage* FindImage(const ScriptRecord& record, const char* name) {
  for (const OpenedImage& image : record.images)
    if (std::filesystem::path(image.file).filename() == name) return &image;
  return nullptr;
}

const OpenedCurve* FindCurve(const ScriptRecord& record, const char* name) {
  for (const OpenedCurve& curve : record.curves)
    if (std::filesystem::path(curve.file).filename() == name) return &curve;
  return nullptr;
}

// Takes a copy because nth_element reorders it. For an even count this is the upper of the two
// middle values, not their mean: {1, 2, 3, 4} gives 3.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// The jumps of the lines of an image along one axis: runs of differences
// between neighbours above `threshold`, each run summed.
std::vector<double> Jumps(const OpenedImage& image, bool along_x, double threshold) {
  std::vector<double> jumps;
  const int lines = along_x ? image.ny : image.nx;
  const int length = along_x ? image.nx : image.ny;
  // Pixels are stored row by row, so the same (line, i) pair is mapped to x and y according to the
  // axis walked.
  auto at = [&](int line, int i) {
    const std::size_t x = static_cast<std::size_t>(along_x ? i : line);
    const std::size_t y = static_cast<std::size_t>(along_x ? line : i);
    return image.z[y * static_cast<std::size_t>(image.nx) + x];
  };
  for (int line = 0; line < lines; ++line) {
    double run = 0;
    for (int i = 1; i < length; ++i) {
      const double d = at(line, i) - at(line, i - 1);
      // Neighbouring jumps of one sign belong to one edge blurred over several pixels: with a
      // threshold of 0.1, heights 0, 0.15, 0.3, 0.3 give a single jump of 0.3, not two of 0.15. A
      // `run` of 0 means that none is open.
      if (std::fabs(d) > threshold && (run == 0 || (d > 0) == (run > 0))) {
        run += d;
        continue;
      }
      // A small difference or one of the opposite sign closes the run; the latter also opens the
      // next, so a narrow ridge counts as a step up and a step down.
      if (run != 0) jumps.push_back(std::fabs(run));
      run = std::fabs(d) > threshold ? d : 0;
    }
    // An edge that reaches the end of the line has no later difference to close it, and it must
    // not leak into the next line.
    if (run != 0) jumps.push_back(std::fabs(run));
  }
  return jumps;
}

// The row starts out unmeasured, and so counts as failed until Measured is called on it.
SummaryRow Row(std::string step, std::string figure, double truth, double tolerance) {
  SummaryRow row;
  row.step = std::move(step);
  row.figure = std::move(figure);
  row.truth = truth;
  row.tolerance = tolerance;
  return row;
}

void Measured(SummaryRow& row, double found) {
  row.measured = true;
  row.found = found;
}

// A figure that is 0 when it could not be measured.
void Found(SummaryRow& row, double found, const std::string& file) {
  if (found == 0)
    row.missing = "no figure in " + file;
  else
    Measured(row, found);
}

// The row's figure measured on the image read back from `file`.
SummaryRow Figure(const ScriptRecord& record, const char* file,
                  double (*measure)(const OpenedImage&), SummaryRow row) {
  if (const OpenedImage* image = FindImage(record, file))
    Found(row, measure(*image), file);
  else
    row.missing = std::string(file) + " was not read back";
  return row;
}

// Gives nothing only when the file cannot be opened; an empty file gives an empty string, so
// callers can tell a file that was not written from one without the figure.
std::optional<std::string> ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

SummaryRow LatticeRow(const ScriptRecord& record, const SimulatedTruth& truth) {
  return Figure(record, kLatticeFile, &CrossingPeriod,
                Row("FFT mask: the lattice's ring kept", "lattice period (nm)", truth.lattice_nm,
                    0.03 * truth.lattice_nm));
}

// The resonance of the sweep the autotune saved, read back: within half the
// resonance's width (f0 / 2Q) of the simulated cantilever's.
SummaryRow AutotuneRow(const ScriptRecord& record, const SimulatedTruth& truth) {
  SummaryRow row = Row("autotune of the cantilever", "resonance (kHz)", truth.resonance_khz,
                       truth.resonance_khz / (2 * truth.q));
  const std::string name = std::filesystem::path(record.autotune_sweep).filename().string();
  // The sweep is matched by its whole path, unlike the lookups by file name; `name` serves only
  // the messages. The test for an empty path keeps a run without a saved sweep from matching a
  // curve that has no file.
  for (const OpenedCurve& curve : record.curves)
    if (!record.autotune_sweep.empty() && curve.file == record.autotune_sweep) {
      Found(row, PeakFrequencyKhz(curve), name);
      return row;
    }
  row.missing = (name.empty() ? std::string("the sweep") : name) + " was not read back";
  return row;
}

// The reference map's mean force curve, read back: in contact the
// deflection signal follows the hard surface, its slope the cantilever's
// sensitivity.
SummaryRow ForceCurveRow(const ScriptRecord& record, const SimulatedTruth& truth) {
  SummaryRow row = Row("force map of the hard reference", "sensitivity (V/nm)",
                       truth.sensitivity_v_per_nm, 0.05 * truth.sensitivity_v_per_nm);
  if (const OpenedCurve* curve = FindCurve(record, kReferenceFile))
    Found(row, ContactSlope(*curve), kReferenceFile);
  else
    row.missing = std::string(kReferenceFile) + " was not read back";
  return row;
}

// The modulus image holds Young's modulus for the Poisson ratio the
// script gave; the model's contact has the reduced one.
SummaryRow ModulusRow(const ScriptRecord& record, const SimulatedTruth& truth) {
  SummaryRow row = Row("elastic-modulus map of the force map", "reduced modulus (GPa)",
                       truth.modulus_gpa, 0.1 * truth.modulus_gpa);
  const OpenedImage* image = FindImage(record, kModulusFile);
  // The ratio has to lie strictly between -1 and 1 to keep the divisor 1 - v^2 below above zero.
  // With v = 0.3 a mean of 91 GPa becomes 91 / 0.91 = 100 GPa reduced.
  if (!image || image->z.empty() || record.poisson <= -1 || record.poisson >= 1) {
    row.missing = std::string(kModulusFile) + " was not read back";
    return row;
  }
  double sum = 0;
  for (double z : image->z) sum += z;
  Found(row, sum / static_cast<double>(image->z.size()) / (1 - record.poisson * record.poisson),
        kModulusFile);
  return row;
}

SummaryRow RoughnessRow(const std::string& folder, const SimulatedTruth& truth) {
  SummaryRow row =
      Row("roughness of the levelled image", "Rq (nm)", truth.rq_nm, 0.05 * truth.rq_nm);
  const std::optional<std::string> text = ReadText(std::filesystem::path(folder) / kRoughnessFile);
  const std::optional<double> rq = text ? LabelledNumber(*text, "Rq[nm]") : std::nullopt;
  // Goes through Measured and not Found: here an absent figure is already told apart by the
  // optional, so an Rq of 0 is a real reading.
  if (rq)
    Measured(row, *rq);
  else
    row.missing = text ? std::string("no Rq in ") + kRoughnessFile
                       : std::string(kRoughnessFile) + " was not written";
  return row;
}

// The particles found, and how far the first one's centre lies from the
// image's centre (the bump is centred in the scan).
std::vector<SummaryRow> ParticleRows(const ScriptRecord& record, const std::string& folder,
                                     const SimulatedTruth& truth) {
  // A tolerance of 0 demands the exact count, while the centre may lie up to 3 nm off.
  SummaryRow count = Row("particles of the filtered image", "particle count", truth.particles, 0);
  SummaryRow centre = Row("particles of the filtered image", "centre off the bump's (nm)", 0, 3);
  const std::optional<std::string> text = ReadText(std::filesystem::path(folder) / kParticlesFile);
  const OpenedImage* image = FindImage(record, kFilteredFile);
  if (!text) {
    count.missing = centre.missing = std::string(kParticlesFile) + " was not written";
    return {count, centre};
  }
  const std::vector<std::array<double, 4>> boxes = ParticleBoxes(*text);
  // The count needs the text file alone, so it stands even when the centre cannot be worked out
  // for want of a box or of the image's size.
  Measured(count, static_cast<double>(boxes.size()));
  if (boxes.empty() || !image || image->nx <= 0 || image->ny <= 0) {
    centre.missing = boxes.empty() ? "no particle" : std::string(kFilteredFile) + " not read back";
    return {count, centre};
  }
  // Boxes are in pixels from 0; the centre of the image lies between its
  // middle pixels.
  const std::array<double, 4>& box = boxes.front();
  // Pixel centres have whole coordinates, so the middle of 256 pixels is 127.5: a box from 126 to
  // 129 has its centre there and gives dx = 0. Multiplying by size over pixel count turns the
  // offset into a length.
  const double dx = ((box[0] + box[2]) / 2 - (image->nx - 1) / 2.0) * image->size_x / image->nx;
  const double dy = ((box[1] + box[3]) / 2 - (image->ny - 1) / 2.0) * image->size_y / image->ny;
  Measured(centre, std::hypot(dx, dy));
  return {count, centre};
}

SummaryRow StepRow(const ScriptRecord& record, const char* file, std::string step,
                   const SimulatedTruth& truth) {
  return Figure(
      record, file, &StepHeight,
      Row(std::move(step), "terrace step height (nm)", truth.step_nm, 0.1 * truth.step_nm));
}

// `curve` may be null, which makes the row a failure that names `file`; the caller picks the
// curve, as one is found by position and the other by name.
SummaryRow SinhRow(const OpenedCurve* curve, const char* file, std::string step,
                   const SimulatedTruth& truth) {
  SummaryRow row = Row(std::move(step), "I = G sinh(V/V0): V0 (V)", truth.v0, 0.05 * truth.v0);
  if (curve)
    Found(row, SinhScale(*curve), file);
  else
    row.missing = std::string(file) + " was not read back";
  return row;
}

}  // namespace

// An unmeasured row fails whatever its numbers are, and so does a `found` that is not a number,
// since its comparison is false.
bool SummaryRow::Passed() const { return measured && std::fabs(found - truth) <= tolerance; }

double StepHeight(const OpenedImage& image) {
  if (image.nx < 2 || image.ny < 2 ||
      image.z.size() != static_cast<std::size_t>(image.nx) * static_cast<std::size_t>(image.ny))
    return 0;
  // A jump stands well above the pixel-to-pixel change of the terraces.
  std::vector<double> changes;
  // Index i runs through the rows end to end, so a multiple of nx starts a new row and its
  // difference from the pixel before would join opposite edges of the image.
  for (std::size_t i = 1; i < image.z.size(); ++i)
    if (i % static_cast<std::size_t>(image.nx) != 0)
      changes.push_back(std::fabs(image.z[i] - image.z[i - 1]));
  // Edges are few among the pixels, so the median change describes the terraces and is hardly
  // moved by the steps. When at least half of the neighbours are equal the median can be 0, and
  // then no threshold can be set and the result is 0.
  const double threshold = 5.0 * Median(std::move(changes));
  if (threshold <= 0) return 0;
  std::vector<double> x = Jumps(image, true, threshold);
  std::vector<double> y = Jumps(image, false, threshold);
  // Lines that cross the edges meet more jumps than lines that run along them, so the axis with
  // more jumps is used; x wins a tie.
  return Median(x.size() >= y.size() ? std::move(x) : std::move(y));
}

double SinhScale(const OpenedCurve& curve) {
  const std::size_t n = std::min(curve.x.size(), curve.y.size());
  if (n < 3) return 0;
  // The squared misfit for V0, with G chosen best for it.
  auto misfit = [&](double v0) {
    double sy = 0, ss = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double s = std::sinh(curve.x[i] / v0);
      // For a fixed V0 the curve is linear in G, so the best G is sum(s y) / sum(s s) and only V0
      // has to be searched.
      sy += s * curve.y[i];
      ss += s * s;
    }
    // A small V0 can overflow sinh (10 V over 10 mV is sinh(1000)), and a curve with every x at 0
    // gives ss = 0. An infinite misfit makes such trials lose.
    if (ss <= 0 || !std::isfinite(ss)) return HUGE_VAL;
    const double g = sy / ss;
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double r = curve.y[i] - g * std::sinh(curve.x[i] / v0);
      sum += r * r;
    }
    return sum;
  };
  // A coarse search over V0 from 10 mV to 100 V, then golden sections in
  // the logarithm around the best.
  constexpr double kLow = -4.6, kHigh = 4.6;
  // Each step is 9.2 / 200 = 0.046 in the logarithm, about 4.7% in V0, fine enough to land next to
  // the minimum.
  constexpr int kSteps = 200;
  constexpr double kStep = (kHigh - kLow) / kSteps;
  double best = kLow, best_misfit = HUGE_VAL;
  for (int i = 0; i <= kSteps; ++i) {
    const double m = misfit(std::exp(kLow + kStep * i));
    if (m < best_misfit) best_misfit = m, best = kLow + kStep * i;
  }
  // No trial gave a finite misfit, so there is nothing to refine.
  if (!std::isfinite(best_misfit)) return 0;
  const double golden = (std::sqrt(5.0) - 1) / 2;
  // The bracket reaches one coarse step to either side of the best. Each pass keeps 0.618 of it,
  // so 60 passes shrink 0.092 to about 3e-14.
  double a = best - kStep, b = best + kStep;
  for (int i = 0; i < 60; ++i) {
    const double c = b - golden * (b - a), d = a + golden * (b - a);
    if (misfit(std::exp(c)) < misfit(std::exp(d)))
      b = d;
    else
      a = c;
  }
  return std::exp((a + b) / 2);
}

double CrossingPeriod(const OpenedImage& image) {
  if (image.nx < 2 || image.ny < 2 ||
      image.z.size() != static_cast<std::size_t>(image.nx) * static_cast<std::size_t>(image.ny))
    return 0;
  // `spread` is the relative scatter of the best axis so far; starting it at infinity lets the
  // first usable axis in.
  double period = 0, spread = HUGE_VAL;
  for (const bool along_x : {true, false}) {
    const int lines = along_x ? image.ny : image.nx;
    const int length = along_x ? image.nx : image.ny;
    const double pixel = (along_x ? image.size_x : image.size_y) / length;
    std::vector<double> line(static_cast<std::size_t>(length)), periods;
    for (int l = 0; l < lines; ++l) {
      double mean = 0;
      for (int i = 0; i < length; ++i) {
        const std::size_t x = static_cast<std::size_t>(along_x ? i : l);
        const std::size_t y = static_cast<std::size_t>(along_x ? l : i);
        line[static_cast<std::size_t>(i)] = image.z[y * static_cast<std::size_t>(image.nx) + x];
        mean += line[static_cast<std::size_t>(i)];
      }
      mean /= length;
      double first = -1, last = -1;
      int crossings = 0;
      for (std::size_t i = 1; i < line.size(); ++i) {
        const double a = line[i - 1] - mean, b = line[i] - mean;
        // A value exactly on the mean counts as above it, so touching it is not counted twice.
        // Past this test a and b have different signs, hence a - b below is not 0.
        if ((a < 0) == (b < 0)) continue;
        // Straight line between the two pixels: a = -1 at pixel 4 and b = 3 at pixel 5 cross at 4
        // + 1/4 = 4.25.
        const double at = static_cast<double>(i - 1) + a / (a - b);
        if (crossings++ == 0) first = at;
        last = at;
      }
      // Crossings lie half a period apart, and n of them span n - 1 halves: 2.5, 7.5 and 12.5 give
      // 2 * 10 / 2 = 10 pixels, then scaled to a length.
      if (crossings >= 2) periods.push_back(2 * (last - first) / (crossings - 1) * pixel);
    }
    if (periods.size() < 4) continue;
    // The axis whose lines agree best: lines across the terraces' edges
    // also cross their harmonics.
    std::sort(periods.begin(), periods.end());
    const double median = periods[periods.size() / 2];
    const double quartiles = periods[periods.size() * 3 / 4] - periods[periods.size() / 4];
    // The distance between the quartiles is divided by the median so that axes with different
    // periods compare fairly; on a tie x, tried first, stays.
    if (median > 0 && quartiles / median < spread) period = median, spread = quartiles / median;
  }
  return period;
}

double PeakFrequencyKhz(const OpenedCurve& sweep) {
  const std::size_t size = std::min(sweep.x.size(), sweep.y.size());
  // A sweep of two channels holds the second after the first, its points
  // the other way round.
  bool mirrored = size >= 2 && size % 2 == 0;
  // Frequencies such as 1, 2, 3, 3, 2, 1 read the same from both ends, which marks two channels;
  // the peak is then sought in the first three only, so a larger value of the second channel
  // cannot win. One unequal pair makes it a single sweep.
  for (std::size_t i = 0; mirrored && i < size / 2; ++i)
    mirrored = sweep.x[i] == sweep.x[size - 1 - i];
  const std::size_t n = mirrored ? size / 2 : size;
  if (n == 0) return 0;
  const auto peak = std::max_element(sweep.y.begin(), sweep.y.begin() + std::ptrdiff_t(n));
  return sweep.x[std::size_t(peak - sweep.y.begin())] / 1000;
}

double ContactSlope(const OpenedCurve& curve) {
  const std::size_t n = std::min(curve.x.size(), curve.y.size());
  if (n == 0) return 0;
  const double top = *std::max_element(curve.y.begin(), curve.y.begin() + std::ptrdiff_t(n));
  double count = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  // Points at or below a fifth of the peak are left out, as they would flatten the line: with a
  // top of 5 only Y above 1 counts. A curve without a positive Y contributes no points.
  for (std::size_t i = 0; i < n; ++i)
    if (top > 0 && curve.y[i] > 0.2 * top) {
      count += 1, sx += curve.x[i], sy += curve.y[i];
      sxx += curve.x[i] * curve.x[i], sxy += curve.x[i] * curve.y[i];
    }
  // This is the denominator of the least-squares slope, and 0 when every X is the same. Points
  // (0,1), (1,2), (2,3) give 3 * 5 - 9 = 6 and a slope of (3 * 8 - 3 * 6) / 6 = 1.
  const double spread = count * sxx - sx * sx;
  if (count < 3 || spread <= 0) return 0;
  return std::fabs((count * sxy - sx * sy) / spread);
}

std::optional<double> LabelledNumber(const std::string& text, const std::string& label) {
  // The TAB is part of the match, so a longer label that merely begins with this one is not taken
  // for it.
  const std::string start = label + "\t";
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (text.compare(at, start.size(), start) == 0) {
      // The value is cut out up to the line's end because strtod skips line breaks as white space:
      // with nothing after the TAB it would otherwise read a number from the next line.
      const std::string number = text.substr(at + start.size(), end - at - start.size());
      char* stop = nullptr;
      const double value = std::strtod(number.c_str(), &stop);
      // If no digits were converted, or the value is infinite or not a number, the search goes on
      // to later lines with the same label.
      if (stop != number.c_str() && std::isfinite(value)) return value;
    }
    at = end + 1;
  }
  return std::nullopt;
}

std::vector<std::array<double, 4>> ParticleBoxes(const std::string& text) {
  std::vector<std::array<double, 4>> boxes;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // Commas, tabs and carriage returns become spaces, so one reader handles each of these
    // separators.
    for (char& c : line)
      if (c == ',' || c == '\t' || c == '\r') c = ' ';
    std::istringstream words(line);
    double number = 0;
    std::array<double, 4> box{};
    // A line counts only if its first five words are numbers, which drops a header that starts
    // with text and blank or short lines. "1,10,12,14,16,9" gives the box 10, 12, 14, 16: the
    // leading number is read and discarded, later columns are ignored.
    if (words >> number >> box[0] >> box[1] >> box[2] >> box[3]) boxes.push_back(box);
  }
  return boxes;
}

std::vector<SummaryRow> DemoSummary(const ScriptRecord& record, const SimulatedTruth& truth,
                                    const std::string& folder) {
  std::vector<SummaryRow> rows;
  SummaryRow approach = Row("approach", "on the surface (1 yes)", 1, 0);
  Measured(approach, record.approached ? 1 : 0);
  rows.push_back(approach);
  // The I-V curve is taken by position, as the first curve in the record, so a script that opens
  // another spectrum before it would change what this row measures.
  rows.push_back(SinhRow(record.curves.empty() ? nullptr : &record.curves.front(), "the I-V curve",
                         "I-V curve at the tip's spot", truth));
  rows.push_back(SinhRow(FindCurve(record, kExtractedFile), kExtractedFile,
                         "spectrum extracted from the mapping", truth));
  rows.push_back(StepRow(record, kLevelledFile, "topography, levelled by a plane fit", truth));
  rows.push_back(StepRow(record, kFilteredFile, "median filter of the levelled image", truth));
  for (SummaryRow& row : ParticleRows(record, folder, truth)) rows.push_back(std::move(row));
  rows.push_back(LatticeRow(record, truth));
  rows.push_back(RoughnessRow(folder, truth));
  rows.push_back(AutotuneRow(record, truth));
  rows.push_back(ForceCurveRow(record, truth));
  rows.push_back(ModulusRow(record, truth));
  return rows;
}

// all_of holds for an empty list, so the first test keeps a summary without rows from passing.
bool AllPassed(const std::vector<SummaryRow>& rows) {
  return !rows.empty() &&
         std::all_of(rows.begin(), rows.end(), [](const SummaryRow& row) { return row.Passed(); });
}

std::string FormatSummary(const std::vector<SummaryRow>& rows) {
  char line[256];
  std::snprintf(line, sizeof line, "%-40s %-30s %10s %10s %10s  %s\n", "Step", "Figure", "Found",
                "Truth", "Tolerance", "Result");
  std::string text = line;
  int passed = 0;
  for (const SummaryRow& row : rows) {
    passed += row.Passed();
    // Names are appended to the string and not printed through `line`, so its 256 bytes cannot cut
    // them. 41 is the header's 40 columns and a space; a longer name still gets one space, and
    // only its own row shifts.
    text += row.step + std::string(row.step.size() < 41 ? 41 - row.step.size() : 1, ' ');
    text += row.figure + std::string(row.figure.size() < 31 ? 31 - row.figure.size() : 1, ' ');
    if (row.measured)
      std::snprintf(line, sizeof line, "%10.4g ", row.found);
    else
      std::snprintf(line, sizeof line, "%10s ", "-");
    text += line;
    std::snprintf(line, sizeof line, "%10.4g %10.3g  ", row.truth, row.tolerance);
    text += line;
    text += row.Passed() ? "pass" : row.measured ? "FAIL" : "FAIL (" + row.missing + ")";
    text += "\n";
  }
  std::snprintf(line, sizeof line,
                "%d of %zu steps within their tolerance of the simulated truth\n", passed,
                rows.size());
  return text + line;
}

}  // namespace vorlan::host
