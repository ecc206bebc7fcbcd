#include "host/demo.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "host/demo_script.h"
#include "host/host.h"
#include "host/script_runner.h"
#include "platform/files.h"
#include "platform/safe_file.h"
#include "platform/sim_cantilever.h"
#include "platform/sim_controller.h"
#include "platform/sim_sample.h"

namespace vorlan::host {
namespace {

namespace fs = std::filesystem;

// The root mean square roughness of the simulated surface over a scan of
// nx x ny pixels centred on the sample's origin, less its least-squares
// plane (on the centred grid the plane's terms are apart: each is the
// surface's projection on it).
double ModelRoughness(double size_x, double size_y, int nx, int ny) {
  if (nx <= 0 || ny <= 0) return 0;
  std::vector<double> z;
  double mean = 0, zx = 0, zy = 0, xx = 0, yy = 0;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const double x = ((i + 0.5) / nx - 0.5) * size_x, y = ((j + 0.5) / ny - 0.5) * size_y;
      z.push_back(platform::SampleHeightNm(x, y));
      mean += z.back(), zx += x * z.back(), zy += y * z.back(), xx += x * x, yy += y * y;
    }
  mean /= static_cast<double>(z.size());
  double sum = 0;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const double x = ((i + 0.5) / nx - 0.5) * size_x, y = ((j + 0.5) / ny - 0.5) * size_y;
      const double r =
          z[std::size_t(j) * std::size_t(nx) + std::size_t(i)] - mean - x * zx / xx - y * zy / yy;
      sum += r * r;
    }
  return std::sqrt(sum / static_cast<double>(z.size()));
}

class Demo {
 public:
  Demo(const std::string& out_dir, std::FILE* terminal, bool force)
      : out_(fs::absolute(out_dir)), home_(out_ / "Vorlan"), terminal_(terminal), force_(force) {}

  DemoResult Run() {
    const auto start = std::chrono::steady_clock::now();
    if (Prepare()) RunScript();
    if (result_.ok) Summarise();
    result_.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    host_.SetEcho(nullptr);
    if (echo_) std::fclose(echo_);
    return result_;
  }

 private:
  bool Fail(std::string why) {
    result_.failure = std::move(why);
    return false;
  }

  bool Prepare() {
    std::error_code error;
    // The run replaces the product folder and the files it writes beside
    // it: a folder that already holds anything is only used when the user
    // said so.
    const fs::file_status status = fs::status(out_, error);
    if (fs::exists(status) && !fs::is_directory(status))
      return Fail(out_.string() + " is not a folder");
    if (fs::is_directory(status)) {
      const bool empty = fs::is_empty(out_, error);
      if (error) return Fail("cannot read " + out_.string() + ": " + error.message());
      if (!empty && !force_)
        return Fail("the output folder " + out_.string() +
                    " is not empty; give --force to replace the demo's files in it");
    }
    error.clear();
    fs::remove_all(home_, error);
    if (error) return Fail("cannot remove " + home_.string() + ": " + error.message());
    fs::create_directories(home_, error);
    if (error) return Fail("cannot make " + home_.string() + ": " + error.message());
    ::setenv("VORLAN_HOME", home_.c_str(), 1);
    if (!std::getenv("VORLAN_DAQ")) ::setenv("VORLAN_DAQ", "sim", 1);
    echo_ = std::fopen((out_ / "host-echo.txt").c_str(), "w");
    host_.SetEcho(echo_);
    return true;
  }

  // The demo's script, with its files in the output folder.
  void RunScript() {
    ScriptRunner runner(host_, terminal_, out_);
    if (!runner.RunText("demo.vhs", kDemoScript)) Fail(runner.Error());
    record_ = runner.Record();
    const ScriptRecord& record = record_;
    result_.ok = result_.failure.empty();
    // The topography is the image proclib processes first.
    result_.scan_file =
        record.images.empty() ? record.scan_file : platform::MapPath(record.images.front().file);
    for (const std::string& scan : record.scans)
      result_.scan_files.push_back(platform::MapPath(scan));
    result_.curves = record.curves;
    for (const std::string& file : record.written)
      if (fs::path(file).filename() == "processed.tif") result_.processed_file = file;
    result_.written = record.written;
    result_.nx = record.nx;
    result_.ny = record.ny;
    result_.height_min = record.height_min;
    result_.height_max = record.height_max;
    result_.ticks = record.ticks;
  }

  // The figures of what the script read back, beside the model's
  // parameters; the table goes to the terminal and to summary.txt.
  void Summarise() {
    const platform::SimSampleParams& sample = platform::SimSample();
    SimulatedTruth truth;
    truth.step_nm = sample.step_nm;
    truth.lattice_nm = sample.lattice_nm;
    if (!record_.images.empty()) {
      const OpenedImage& scan = record_.images.front();
      truth.rq_nm = ModelRoughness(scan.size_x, scan.size_y, scan.nx, scan.ny);
    }
    truth.v0 = sample.v0;
    truth.particles = sample.bump_nm > 0 ? 1 : 0;
    truth.resonance_khz = platform::SimCantilever().f0_khz;
    truth.q = platform::SimCantilever().q;
    truth.sensitivity_v_per_nm = sample.sensitivity_v_per_nm;
    truth.modulus_gpa = sample.modulus_gpa;
    result_.summary = DemoSummary(record_, truth, out_.string());
    result_.summary_passed = AllPassed(result_.summary);
    const std::string text = FormatSummary(result_.summary);
    if (terminal_) {
      std::fputs("\nSummary (figures of the saved results against the simulated truth):\n",
                 terminal_);
      std::fputs(text.c_str(), terminal_);
    }
    const fs::path file = out_ / "summary.txt";
    platform::SafeFile out(file.string(), platform::SafeFile::kBinary);
    if (!out || std::fwrite(text.data(), 1, text.size(), out.get()) != text.size() ||
        !out.Commit()) {
      result_.ok = Fail("cannot write " + file.string());
      return;
    }
    result_.summary_file = file.string();
    result_.written.push_back(result_.summary_file);
  }

  ScriptRecord record_;
  fs::path out_, home_;
  std::FILE* terminal_;
  bool force_;
  std::FILE* echo_ = nullptr;
  DemoResult result_;
  Host host_;  // last: unloads the libraries before the rest goes
};

}  // namespace

DemoResult RunDemo(const std::string& out_dir, std::FILE* terminal, bool force) {
  // The small scanner head is mounted for the run, over a sample with one
  // particle in the middle of the scan: a bump 2 nm high with a radius of
  // 8 nm. The previous head and sample are put back afterwards.
  const platform::SimScannerParams mounted = platform::SimScanner();
  const platform::SimSampleParams sample = platform::SimSample();
  platform::SimScanner().nm_per_volt = platform::kSmallHeadNmPerVolt;
  platform::SimSample().bump_nm = 2.0;
  platform::SimSample().bump_radius_nm = 8.0;
  platform::SimSample().bump_x_nm = 0.0;
  platform::SimSample().bump_y_nm = 0.0;
  DemoResult result = Demo(out_dir, terminal, force).Run();
  platform::SimScanner() = mounted;
  platform::SimSample() = sample;
  return result;
}

}  // namespace vorlan::host
