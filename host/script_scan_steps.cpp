// The host script's steps for scanlib's instrument panels beside the scan
// window.
#include <string>

#include "host/display_window.h"
#include "host/script_steps.h"
#include "scan/hardware/stored_blocks.h"
#include "vorlan/scanlib_oscilloscope.h"

namespace vorlan::host {
namespace {

// The window the host gives scanlib's oscilloscope.
constexpr std::uint32_t kOscilloscopeWindow = 90;
constexpr long long kMaxSource = 0x400000;

constexpr long long kMaxSensitivity = 25;
constexpr std::uint32_t kLineRemoved = 4;  // trace mode: a fitted line, then the mean removed

// oscilloscope SOURCE [SENSITIVITY]: the host's oscilloscope window opens and
// shows the data source (a source bit) as its first trace, with its line
// removed, at the sensitivity code given (1 to 25; else the library's
// choice); while it waits between blocks, each scan line of that source goes
// to the live view.
struct OscilloscopeArgs {
  long long source;
  long long sensitivity = 0;
};

bool ParseOscilloscope(const Words& w, OscilloscopeArgs& a, std::string& why) {
  if (!ExpectCount(w, 1, 2, why) || !ParseWhole(w[0], 0, kMaxSource, a.source, why)) return false;
  return w.size() < 2 || ParseWhole(w[1], 1, kMaxSensitivity, a.sensitivity, why);
}

bool Oscilloscope(ScriptContext& c, const OscilloscopeArgs& a, std::string& why) {
  auto init = c.Bind<decltype(&dl_InitOscil)>(Flavour::kScan, "dl_InitOscil", why);
  auto get = c.Bind<decltype(&dl_GetOscilParam)>(Flavour::kScan, "dl_GetOscilParam", why);
  auto set = c.Bind<decltype(&dl_SetOscilParam)>(Flavour::kScan, "dl_SetOscilParam", why);
  if (!init || !get || !set) return false;
  (void)init(WindowHandle(Flavour::kScan, kOscilloscopeWindow));
  wint_OscilParamType param{};
  get(&param);
  param.trace[0].source = static_cast<std::uint32_t>(a.source);
  param.trace[0].mode = kLineRemoved;
  if (a.sensitivity != 0)
    param.trace[0].sensitivityIndex = static_cast<std::uint32_t>(a.sensitivity);
  set(&param);
  return true;
}

}  // namespace

std::vector<ScriptStep> ScanPanelSteps() {
  return {MakeStep<OscilloscopeArgs>("oscilloscope", "oscilloscope SOURCE [SENSITIVITY]",
                                     &ParseOscilloscope, &Oscilloscope)};
}

}  // namespace vorlan::host
