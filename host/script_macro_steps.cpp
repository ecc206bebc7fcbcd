// The host script's macro steps: scanlib's macro table loaded from and
// saved to a file, run and stopped, and the host's timer ticking while a
// macro runs, as the host's macro grid and its buttons would.
//   macro load FILE | macro save FILE | macro run | macro stop | macro wait
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <thread>
#include <utility>

#include "host/script_steps.h"
#include "platform/files.h"
#include "vorlan/scanlib_macro.h"

namespace vorlan::host {
namespace {

constexpr auto kTickPeriod = std::chrono::milliseconds(10);

enum class MacroVerb { kLoad, kSave, kRun, kStop, kWait };

struct MacroArgs {
  MacroVerb verb;
  // Filled for load and save only; the other verbs leave it empty.
  std::string path;
};

bool ParseMacro(const Words& w, MacroArgs& a, std::string& why) {
  static const std::pair<const char*, MacroVerb> kVerbs[] = {{"load", MacroVerb::kLoad},
                                                             {"save", MacroVerb::kSave},
                                                             {"run", MacroVerb::kRun},
                                                             {"stop", MacroVerb::kStop},
                                                             {"wait", MacroVerb::kWait}};
  if (!ExpectCount(w, 1, 2, why)) return false;
  const auto* verb = std::find_if(std::begin(kVerbs), std::end(kVerbs),
                                  [&](const auto& entry) { return w[0] == entry.first; });
  if (verb == std::end(kVerbs)) {
    why = "\"" + w[0] + "\" is not one of load save run stop wait";
    return false;
  }
  a.verb = verb->second;
  const bool with_path = a.verb == MacroVerb::kLoad || a.verb == MacroVerb::kSave;
  // The verb itself counts as a word, so load and save need exactly two words and the others
  // exactly one.
  if (w.size() != (with_path ? 2u : 1u)) {
    why = with_path ? "macro " + w[0] + " needs a FILE" : "macro " + w[0] + " takes nothing more";
    return false;
  }
  if (with_path) a.path = w[1];
  return true;
}

// The library takes relative paths from its own current folder: the
// script's are made whole from the working folder (or the run's folder).
std::string LibraryPath(const ScriptContext& c, const std::string& given) {
  const std::string path = c.PathOf(given);
  // A path such as C:\m.txt goes through unchanged, because a file system without drive letters
  // would take it for a relative name and put the working folder in front.
  const bool drive = path.size() >= 2 && path[1] == ':';
  return drive ? path : std::filesystem::absolute(path).string();
}

bool IsScanning(const std::string& status) {
  // rfind from position 0 tests only the start of the text. Both parts must match: "Scan 3 in
  // progress." counts as scanning, "Scan 3 saved" does not.
  return status.rfind("Scan ", 0) == 0 && status.find("in progress.") != std::string::npos;
}

// Ticks until the macro has ended and its last scan is saved; every file
// saved meanwhile is named and kept in the record.
bool Wait(ScriptContext& c, std::string& why) {
  using RunningFn = std::uint32_t (*)();
  const auto running = c.Bind<RunningFn>(Flavour::kScan, "dl_Macro_IsRunning", why);
  // The second bind only checks that the export exists. Without it Tick returns at once, the macro
  // gets no ticks and the loop below might never end.
  if (!running || !c.Bind<void*>(Flavour::kScan, "dl_MainScanFunction1", why)) return false;
  ScanTick& tick = c.Tick();
  Session& scan = c.GetHost().Scan();
  // The count before the first tick is the baseline, so scans logged earlier are not reported as
  // this macro's.
  std::size_t logged = ReadMeasurementLog().records;
  ScriptRecord& record = c.Record();
  std::string shown;
  // The counter lives in the record and restarts with each wait. The break skips the increment, so
  // a wait that ends on its third tick leaves 2.
  for (record.ticks = 0;; ++record.ticks) {
    tick.Tick();
    // Read once after the tick, so the progress line and the end test below judge the same state.
    const std::string status = scan.ScanStatusText();
    const std::string progress = status + "  " + scan.ScanReceivedText();
    if (progress != shown) {
      shown = progress;
      // The carriage return overwrites the previous line, and blanks up to 78 characters wipe what
      // a longer text left: 60 characters get 18 blanks.
      c.Say("\r  " + progress + std::string(progress.size() < 78 ? 78 - progress.size() : 0, ' '));
    }
    const LogTail log = ReadMeasurementLog();
    // The log is looked at before the end test, so a scan saved during the last tick still enters
    // the record.
    if (log.records > logged) {
      logged = log.records;
      record.scan_path = log.last;
      record.scan_file = platform::MapPath(log.last);
      record.written.push_back(record.scan_file);
      c.Say("\nsaved " + record.scan_path + " (" + record.scan_file + ")\n");
    }
    // Both conditions are needed: the macro can have ended while its last scan is still being
    // taken, and between two scans the macro still runs while the status shows none.
    if (running() == 0 && !IsScanning(status)) break;
    std::this_thread::sleep_for(kTickPeriod);
  }
  c.Say("\n");
  return true;
}

// Each verb binds just the exports it uses, so a missing one fails that verb alone and leaves its
// reason in why.
bool Macro(ScriptContext& c, const MacroArgs& a, std::string& why) {
  using PathFn = std::int32_t (*)(const char*);
  using ActionFn = std::int32_t (*)();
  switch (a.verb) {
    case MacroVerb::kLoad: {
      const auto load = c.Bind<PathFn>(Flavour::kScan, "dl_Macro_LoadMacroFile", why);
      if (!load) return false;
      if (load(LibraryPath(c, a.path).c_str()) == 0) return true;
      why = "scanlib did not load the macro " + a.path;
      return false;
    }
    case MacroVerb::kSave: {
      const auto save = c.Bind<PathFn>(Flavour::kScan, "dl_Macro_SaveMacroFile", why);
      if (!save) return false;
      const std::string path = LibraryPath(c, a.path);
      if (save(path.c_str()) == 0) {
        // The library is given its own form of the path, while the record keeps the mapped one,
        // and only after the save succeeded.
        c.Record().written.push_back(platform::MapPath(path));
        return true;
      }
      why = "scanlib did not save the macro " + a.path;
      return false;
    }
    case MacroVerb::kRun: {
      using RunningFn = std::uint32_t (*)();
      const auto run = c.Bind<ActionFn>(Flavour::kScan, "dl_Macro_Run", why);
      const auto running = c.Bind<RunningFn>(Flavour::kScan, "dl_Macro_IsRunning", why);
      if (!run || !running) return false;
      // A zero result is not enough: the macro must also report itself running right after the
      // call, otherwise the step fails.
      if (run() == 0 && running() != 0) return true;
      why = "scanlib did not start the macro";
      return false;
    }
    case MacroVerb::kStop: {
      const auto stop = c.Bind<ActionFn>(Flavour::kScan, "dl_Macro_Stop", why);
      if (!stop) return false;
      // The result is not looked at, so the step succeeds whenever the export binds.
      stop();
      return true;
    }
    case MacroVerb::kWait: return Wait(c, why);
  }
  return false;
}

}  // namespace

std::vector<ScriptStep> MacroSteps() {
  return {MakeStep<MacroArgs>("macro", "macro load FILE | macro save FILE | macro run|stop|wait",
                              &ParseMacro, &Macro)};
}

}  // namespace vorlan::host
