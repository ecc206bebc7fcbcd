// The step of a host script that brings the tip to the surface: scanlib's
// automatic approach, watched through the host's approach indicator.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/script_steps.h"
#include "vorlan/scanlib_actions.h"

namespace vorlan::host {
namespace {

// The indicator's timer period, and how long an approach may take.
constexpr auto kIndicatorPeriod = std::chrono::milliseconds(10);
constexpr int kMaxPolls = 60000;

// approach: the approach starts with the kept approach kind and set-point;
// the indicator polls it until it says it stopped.
struct ApproachArgs {};

bool ParseApproach(const Words& w, ApproachArgs&, std::string& why) {
  return ExpectCount(w, 0, 0, why);
}

bool Approach(ScriptContext& c, const ApproachArgs&, std::string& why) {
  auto start = c.Bind<decltype(&dl_pb_TipApproach)>(Flavour::kScan, "dl_pb_TipApproach", why);
  auto indicator = c.Bind<decltype(&dl_ArrowIndicator_Callback)>(Flavour::kScan,
                                                                 "dl_ArrowIndicator_Callback", why);
  auto approached =
      c.Bind<decltype(&dl_getApproachedFlag)>(Flavour::kScan, "dl_getApproachedFlag", why);
  if (!start || !indicator || !approached) return false;
  c.Tick();  // the board's messages reach the host from now on
  (void)start(0);
  ArrowIndicator_CallbackType shown{};
  int polls = 0;
  for (; polls < kMaxPolls; ++polls) {
    (void)indicator(&shown, 0);
    if (std::string(shown.status.c_str()) != "Now approaching") break;
    c.Tick().Tick();
    std::this_thread::sleep_for(kIndicatorPeriod);
  }
  if (polls == kMaxPolls) {
    (void)indicator(&shown, 1);  // the person presses Stop
    why = "the approach did not stop";
    return false;
  }
  c.Record().approached = approached() != 0;
  c.Say("approach: " + std::string(shown.status.c_str()) +
        (c.Record().approached ? ", on the surface\n" : ", not on the surface\n"));
  return true;
}

}  // namespace

std::vector<ScriptStep> ProbeSteps() {
  return {MakeStep<ApproachArgs>("approach", "approach", &ParseApproach, &Approach)};
}

}  // namespace vorlan::host
