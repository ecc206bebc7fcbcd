// The steps of a host script. A step is one entry of the table: its name,
// its usage, an argument parser and an action. The parser checks the words
// that follow the name before anything runs; the action then drives the
// libraries through the host as a person at the host would.
//
// Script text is outside input: a step reaches only the exports its entry
// names (buttons, parameter records and operations come from fixed tables,
// never from a symbol named by the script), paths go to the libraries as
// written (or under the run's folder when relative), and every number is
// checked whole and against its field's range.
#pragma once
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "host/scan_tick.h"

namespace vorlan::host {

using Words = std::vector<std::string>;

// A spectrum `open` made current: X and Y of its points, and the file as
// the script named it.
struct OpenedCurve {
  std::vector<double> x, y;
  std::string file;
};

// An image `open` made current, as proclib read it from its file: its scan
// size and the physical value of every pixel, row by row.
struct OpenedImage {
  std::string file;  // as the script named it
  int nx = 0, ny = 0;
  double size_x = 0, size_y = 0;
  std::vector<double> z;
};

// What the steps of one run leave behind.
struct ScriptRecord {
  std::vector<std::string> written;  // files the steps wrote, native paths, in order
  std::string scan_path;             // the last scan saved, as the libraries name it
  std::vector<std::string> scans;    // every scan saved, in order, as the libraries name them
  std::string scan_file;             // the same, native
  std::string saved_file;            // the last file `save` wrote, native
  int ticks = 0;                     // ticks of the last `tick until-idle`
  double longest_tick_ms = 0;        // processor time of the longest that took in lines
  // The first image `open` made current: its size and physical height range.
  bool opened = false;
  int nx = 0, ny = 0;
  double height_min = 0, height_max = 0;
  std::vector<OpenedCurve> curves;  // every spectrum `open` made current, in order
  std::vector<OpenedImage> images;  // every image `open` made current, in order
  bool approached = false;          // the last `approach` left the tip on the surface
  double poisson = 0;               // the Poisson ratio the last `modulus` took
  std::string autotune_sweep;       // the sweep the last `autotune` saved
};

// The host and what the steps share while a script runs.
class ScriptContext {
 public:
  // `folder`: relative paths of the script are taken under it (empty: as
  // given, from the working folder). `terminal`: where `say` and progress go.
  ScriptContext(Host& host, std::FILE* terminal, std::filesystem::path folder);
  ~ScriptContext();

  Host& GetHost() { return host_; }
  std::string PathOf(const std::string& given) const;
  void Say(const std::string& text) const;
  // scanlib's timer tick, made on first use and kept until DropTick.
  ScanTick& Tick();
  void DropTick();
  ScriptRecord& Record() { return record_; }

  // What the run has started and not yet ended (the start, finish and
  // scan-window steps keep it): the libraries it started and scanlib's scan
  // window.
  bool Started(Flavour flavour) const { return started_[flavour == Flavour::kScan ? 0 : 1]; }
  void SetStarted(Flavour flavour, bool started) {
    started_[flavour == Flavour::kScan ? 0 : 1] = started;
  }
  bool ScanWindowOpen() const { return scan_window_open_; }
  void SetScanWindowOpen(bool open) { scan_window_open_ = open; }

  // The export `name` of the library; nullptr with `why` set when the
  // library is not loaded or lacks it.
  template <typename Fn>
  Fn Bind(Flavour flavour, const char* name, std::string& why) {
    const Library& library = host_.GetLibrary(flavour);
    Fn fn = library.IsOpen() ? library.Bind<Fn>(name) : nullptr;
    if (!fn)
      why = std::string(LibraryName(flavour)) +
            (library.IsOpen() ? " does not export " + std::string(name) : " is not started");
    return fn;
  }

 private:
  Host& host_;
  std::FILE* terminal_;
  std::filesystem::path folder_;
  std::unique_ptr<ScanTick> tick_;
  ScriptRecord record_;
  bool started_[2] = {false, false};
  bool scan_window_open_ = false;
};

// A parsed step ready to run: true when done, else false with `why` set.
using StepAction = std::function<bool(ScriptContext&, std::string& why)>;

struct ScriptStep {
  std::string_view name;
  std::string_view usage;
  // The action for these argument words, or nothing with `why` set.
  std::function<std::optional<StepAction>(const Words& args, std::string& why)> prepare;
  // The step takes the rest of its line as written, as one word.
  bool whole_line = false;
};

// One table entry from a parser of the words into Args and an action on
// them.
template <typename Args>
ScriptStep MakeStep(std::string_view name, std::string_view usage,
                    bool (*parse)(const Words&, Args&, std::string&),
                    bool (*act)(ScriptContext&, const Args&, std::string&)) {
  return {name, usage,
          [parse, act](const Words& words, std::string& why) -> std::optional<StepAction> {
            Args args{};
            if (!parse(words, args, why)) return std::nullopt;
            return StepAction([act, args](ScriptContext& context, std::string& failure) {
              return act(context, args, failure);
            });
          }};
}

// The steps that play the pointer, the sliders and the progress dialog's
// Cancel (script_pick_steps.cpp).
std::vector<ScriptStep> PointerSteps();
// The steps of scanlib's panels beside the scan window: the oscilloscope
// (script_scan_steps.cpp).
std::vector<ScriptStep> ScanPanelSteps();

// The steps that load, save, run and wait for scanlib's macros
// (script_macro_steps.cpp).
std::vector<ScriptStep> MacroSteps();

// The step that plays proclib's item dialog (script_item_steps.cpp).
std::vector<ScriptStep> ItemDialogSteps();
// The steps that play the multi-spectra dialog (script_multi_spec_steps.cpp).
std::vector<ScriptStep> MultiSpecSteps();
// The step of scanlib's automatic approach, and the simulated instrument's
// sample (script_probe_steps.cpp).
std::vector<ScriptStep> ProbeSteps();
// The steps of proclib's particle, roughness and elastic-modulus dialogs
// (script_analysis_steps.cpp).
std::vector<ScriptStep> AnalysisSteps();

// Every step a script may use, and the one named `name` (nullptr: none).
const std::vector<ScriptStep>& ScriptSteps();
const ScriptStep* FindScriptStep(std::string_view name);

// Parsers shared by the steps: each sets `why` when the word does not fit.
bool ParseFlavour(const std::string& word, Flavour& flavour, std::string& why);
bool ParseWhole(const std::string& word, long long low, long long high, long long& value,
                std::string& why);
bool ParseNumber(const std::string& word, double& value, std::string& why);
bool ExpectCount(const Words& words, std::size_t low, std::size_t high, std::string& why);

// The file of the measurement log's last record ({u32 length, the path}),
// and how many records it holds.
struct LogTail {
  std::size_t records = 0;
  std::string last;
};
LogTail ReadMeasurementLog();

}  // namespace vorlan::host
