#include "host/demo.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "host/demo_script.h"
#include "host/host.h"
#include "host/script_runner.h"
#include "platform/files.h"
#include "platform/sim_controller.h"

namespace vorlan::host {
namespace {

namespace fs = std::filesystem;

class Demo {
 public:
  Demo(const std::string& out_dir, std::FILE* terminal, bool force)
      : out_(fs::absolute(out_dir)), home_(out_ / "Vorlan"), terminal_(terminal), force_(force) {}

  DemoResult Run() {
    const auto start = std::chrono::steady_clock::now();
    if (Prepare()) RunScript();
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
    const ScriptRecord& record = runner.Record();
    result_.ok = result_.failure.empty();
    result_.scan_file = record.scan_file;
    for (const std::string& scan : record.scans)
      result_.scan_files.push_back(platform::MapPath(scan));
    result_.curves = record.curves;
    result_.processed_file = record.saved_file;
    result_.written = record.written;
    result_.nx = record.nx;
    result_.ny = record.ny;
    result_.height_min = record.height_min;
    result_.height_max = record.height_max;
    result_.ticks = record.ticks;
  }

  fs::path out_, home_;
  std::FILE* terminal_;
  bool force_;
  std::FILE* echo_ = nullptr;
  DemoResult result_;
  Host host_;  // last: unloads the libraries before the rest goes
};

}  // namespace

DemoResult RunDemo(const std::string& out_dir, std::FILE* terminal, bool force) {
  // The small scanner head is mounted for the run and the previous one put
  // back afterwards.
  const platform::SimScannerParams mounted = platform::SimScanner();
  platform::SimScanner().nm_per_volt = platform::kSmallHeadNmPerVolt;
  DemoResult result = Demo(out_dir, terminal, force).Run();
  platform::SimScanner() = mounted;
  return result;
}

}  // namespace vorlan::host
