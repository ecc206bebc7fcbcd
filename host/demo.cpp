#include "host/demo.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "base/image_header.h"
#include "host/display_window.h"
#include "host/host.h"
#include "host/scan_tick.h"
#include "platform/files.h"
#include "platform/sim_controller.h"
#include "platform/ui.h"
#include "scan/hardware/spm_calibration.h"
#include "vorlan/proclib_files.h"
#include "vorlan/scanlib.h"

namespace vorlan::host {
namespace {

namespace fs = std::filesystem;

// The simulated instrument: internal clock, controller, lock-in amplifier,
// temperature controller and KPFM unit.
constexpr const char* kScanOptions = "/INTCLK /INTCS /INTLIA /INTTEMP /INTSKPM ";
constexpr const char* kUser = "Demo";
// The host's timer period; a scan that has not ended after this many ticks
// is reported as stuck.
constexpr auto kTickPeriod = std::chrono::milliseconds(10);
constexpr int kMaxTicks = 120000;
// A scan that has not begun after this many ticks was refused.
constexpr int kStartTicks = 300;

// The background-subtraction record the host's dialog exchanges.
#pragma pack(push, 1)
struct SubtBckgrndParam {
  std::int32_t Method;
  std::int16_t DegreeX, DegreeY, Degree;
  std::uint8_t rest[54 - 10];
};
#pragma pack(pop)
static_assert(sizeof(SubtBckgrndParam) == 54);
constexpr std::int32_t kPolynomialSurface = 8;
constexpr std::int32_t kApplySubtraction = 3;

class Demo {
 public:
  Demo(const std::string& out_dir, std::FILE* terminal, bool force)
      : out_(fs::absolute(out_dir)), home_(out_ / "Vorlan"), terminal_(terminal), force_(force) {}

  DemoResult Run() {
    const auto start = std::chrono::steady_clock::now();
    if (Prepare() && Scan() && Process()) result_.ok = true;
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
  void Say(const std::string& text) {
    if (terminal_) {
      std::fputs(text.c_str(), terminal_);
      std::fflush(terminal_);
    }
  }

  template <typename Fn>
  Fn Bind(Flavour flavour, const char* name) {
    Fn fn = host_.GetLibrary(flavour).Bind<Fn>(name);
    if (!fn) missing_ = std::string(LibraryName(flavour)) + " does not export " + name;
    return fn;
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
    // The default script: a person who lets the program go on and quit.
    host_.Ui().SetRule("Exit program", platform::kIdOk);
    return true;
  }

  bool Scan() {
    if (!host_.Load(Flavour::kScan)) return Fail(host_.Error());
    auto init_log = Bind<void (*)()>(Flavour::kScan, "dl_InitLogFileName");
    auto user_id = Bind<void (*)(const char*)>(Flavour::kScan, "dl_UserID");
    auto initialise =
        Bind<std::int32_t (*)(const ApCallbackFunctionTableType*, wint_DLLInitialiseType*)>(
            Flavour::kScan, "dl_Initialise");
    auto get_calibration = Bind<void (*)(wint_SPMCalType*)>(Flavour::kScan, "dl_GetSPMCalParam");
    auto set_calibration = Bind<void (*)(wint_SPMCalType*)>(Flavour::kScan, "dl_SetSPMCalParam");
    auto data_dir = Bind<void (*)(char*)>(Flavour::kScan, "dl_InitializeDataDirectoryName");
    auto open_scan =
        Bind<std::int16_t (*)(wint_SPMParamInitType*)>(Flavour::kScan, "dl_SPMParamInitialise");
    auto single_scan = Bind<void (*)()>(Flavour::kScan, "dl_pb_SingleScan");
    auto close_scan = Bind<std::int16_t (*)()>(Flavour::kScan, "dl_SPMParamFinish");
    auto finish = Bind<std::int32_t (*)()>(Flavour::kScan, "dl_Finish");
    if (!missing_.empty()) return Fail(missing_);

    init_log();
    user_id(kUser);
    wint_DLLInitialiseType& record = host_.StartUpRecord(Flavour::kScan);
    FillStartUpRecord(record, kScanOptions, kHostWindowId, false);
    if (initialise(&host_.Scan().Table(), &record) != 0) return Fail("scanlib refused to start");
    // A fresh installation asks for the scanner calibration; the user enters
    // that of the scanner head mounted (RunDemo mounts the small one, whose
    // default scan shows terraces and their lattice).
    wint_SPMCalType calibration{};
    get_calibration(&calibration);
    calibration.xCoeff[12] = calibration.yCoeff[12] = platform::SimScanner().nm_per_volt / 1000.0;
    calibration.xCoeff[13] = calibration.yCoeff[13] = 0.0;
    calibration.speedCorrection = 0;
    calibration.zSensitivity = platform::kSimZNmPerVolt;
    set_calibration(&calibration);
    char directory[260] = {};
    data_dir(directory);
    wint_SPMParamInitType opened{};
    open_scan(&opened);
    Say(std::string("scanlib started with \"") + kScanOptions + "\", scanning ...\n");

    {
      ScanTick tick(host_.GetLibrary(Flavour::kScan));
      single_scan();
      bool started = false;
      std::string shown;
      for (; result_.ticks < kMaxTicks; ++result_.ticks) {
        tick.Tick();
        const std::string status = host_.Scan().ScanStatusText();
        const bool scanning = status.rfind("Scan in progress.", 0) == 0 ||
                              status.rfind("Scan finished. Displaying.", 0) == 0;
        started = started || scanning;
        const std::string progress = status + "  " + host_.Scan().ScanReceivedText();
        if (progress != shown) {
          shown = progress;
          Say("\r  " + progress +
              std::string(progress.size() < 78 ? 78 - progress.size() : 0, ' '));
        }
        if (started && !scanning) break;
        if (!started && result_.ticks >= kStartTicks) break;
        std::this_thread::sleep_for(kTickPeriod);
      }
      Say("\n");
      if (!started) return Fail("the scan did not start");
      if (result_.ticks >= kMaxTicks) return Fail("the scan did not end");
    }
    if (close_scan() != 0) return Fail("dl_SPMParamFinish refused");
    if (finish() != 1) return Fail("dl_Finish did not finish");
    for (std::uint32_t id : host_.Scan().WindowIds()) {
      const fs::path png = out_ / ("scan-window-" + std::to_string(id) + ".png");
      if (host_.Scan().SaveWindowPng(id, png.string())) result_.written.push_back(png.string());
    }
    return FindScanFile();
  }

  // The file the scan saved, as the measurement log lists it: records of
  // {u32 length, the file's full path}.
  bool FindScanFile() {
    std::FILE* log = std::fopen((home_ / "vorlan_datalist.dat").c_str(), "rb");
    if (!log) return Fail("no measurement log");
    std::string last;
    std::uint32_t length = 0;
    while (std::fread(&length, sizeof length, 1, log) == 1 && length < 4096) {
      std::string path(length, '\0');
      if (std::fread(path.data(), 1, length, log) != length) break;
      last = path;
    }
    std::fclose(log);
    if (last.empty()) return Fail("the measurement log lists no file");
    scan_path_ = last;
    result_.scan_file = platform::MapPath(last);
    result_.written.insert(result_.written.begin(), result_.scan_file);
    Say("saved " + last + " (" + result_.scan_file + ")\n");
    return true;
  }

  bool Process() {
    if (host_.Start(Flavour::kProc, "") != 0) return Fail("proclib refused to start");
    const Library& proc = host_.GetLibrary(Flavour::kProc);
    auto open_file = Bind<decltype(&dl_OpenSTMData)>(Flavour::kProc, "dl_OpenSTMData");
    auto save = Bind<decltype(&dl_SaveData)>(Flavour::kProc, "dl_SaveData");
    auto current = Bind<decltype(&dl_GetCurrentImagePtr)>(Flavour::kProc, "dl_GetCurrentImagePtr");
    auto subtract =
        Bind<void (*)(SubtBckgrndParam*, std::int32_t)>(Flavour::kProc, "dl_GetSubtBckgrndParam");
    auto set_subtract =
        Bind<std::int32_t (*)(SubtBckgrndParam*)>(Flavour::kProc, "dl_SetSubtBckgrndParam");
    auto rotate = Bind<void (*)()>(Flavour::kProc, "dl_RotateImage90");
    auto finish = Bind<std::int32_t (*)()>(Flavour::kProc, "dl_Finish");
    if (!missing_.empty()) return Fail(missing_);

    constexpr std::uint32_t kWindow = 1;
    if (OpenFrameStore(host_.Proc(), proc, kWindow, false) != 0)
      return Fail("proclib did not take the display window");
    if (open_file(2, scan_path_.c_str()) != 0 || !current())
      return Fail("proclib could not open " + result_.scan_file);
    Measure(*current());
    Snapshot("opened");

    SubtBckgrndParam param{};
    subtract(&param, 0);
    param.Method = kPolynomialSurface;
    param.DegreeX = 1;
    param.DegreeY = 1;
    set_subtract(&param);
    subtract(&param, kApplySubtraction);
    Snapshot("levelled");
    rotate();
    Snapshot("rotated");

    const fs::path processed = out_ / "processed.tif";
    if (save(1, processed.c_str(), 0, false) != 0) return Fail("proclib could not save");
    result_.processed_file = processed.string();
    result_.written.push_back(processed.string());
    CloseFrameStore(host_.Proc(), proc, kWindow);
    finish();
    return true;
  }

  // Size and physical height range of the scanned image.
  void Measure(const ImageHeaderType& image) {
    result_.nx = image.nx;
    result_.ny = image.ny;
    if (!image.pixelData || image.nx <= 0 || image.ny <= 0) return;
    const auto [lo, hi] =
        std::minmax_element(image.pixelData, image.pixelData + std::size_t(image.nx) * image.ny);
    const double per_raw = (double(image.dataAtRaw65535) - image.dataAtRaw0) / 65535.0;
    result_.height_min = image.dataAtRaw0 + per_raw * *lo;
    result_.height_max = image.dataAtRaw0 + per_raw * *hi;
  }

  void Snapshot(const std::string& name) {
    const fs::path png = out_ / ("proc-" + name + ".png");
    if (SaveRepaintedPng(host_.Proc(), host_.GetLibrary(Flavour::kProc), 1, png.string()))
      result_.written.push_back(png.string());
  }

  fs::path out_, home_;
  std::FILE* terminal_;
  bool force_;
  std::FILE* echo_ = nullptr;
  std::string missing_;
  std::string scan_path_;  // as the libraries name it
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
