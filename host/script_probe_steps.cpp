// The steps of a host script at the probe: scanlib's automatic approach,
// watched through the host's approach indicator; the cantilever's AC
// autotune; the simulated instrument's sample.
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "host/script_steps.h"
#include "platform/files.h"
#include "platform/sim_sample.h"
#include "vorlan/scanlib_actions.h"
#include "vorlan/scanlib_autotune.h"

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

// autotune: the AC autotune of the cantilever with the kept autotune
// settings (its set-up dialog left as it is); the last sweep it keeps is
// saved beside the scans and counts as the run's next measurement.
struct AutotuneArgs {};

bool ParseAutotune(const Words& w, AutotuneArgs&, std::string& why) {
  return ExpectCount(w, 0, 0, why);
}

// The frequency sweeps in the product folder (scanlib names them Freq...).
std::set<std::filesystem::path> SavedSweeps() {
  namespace fs = std::filesystem;
  std::set<fs::path> sweeps;
  std::error_code error;
  const fs::path root = platform::MapPath("C:\\Vorlan\\");
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (it->is_regular_file(error) && name.rfind("Freq", 0) == 0 &&
        it->path().extension() == ".spc")
      sweeps.insert(it->path());
  }
  return sweeps;
}

bool Autotune(ScriptContext& c, const AutotuneArgs&, std::string& why) {
  auto tune = c.Bind<decltype(&dl_pb_AutoTune)>(Flavour::kScan, "dl_pb_AutoTune", why);
  if (!tune) return false;
  const std::set<std::filesystem::path> before = SavedSweeps();
  c.Tick();  // the board's messages reach the host from now on
  tune();
  std::vector<std::filesystem::path> added;
  for (const std::filesystem::path& sweep : SavedSweeps())
    if (!before.count(sweep)) added.push_back(sweep);
  if (added.size() != 1) {
    why = added.empty() ? "the autotune saved no sweep" : "the autotune saved several sweeps";
    return false;
  }
  ScriptRecord& record = c.Record();
  record.scans.push_back(added.front().string());
  record.written.push_back(added.front().string());
  record.autotune_sweep = added.front().string();
  c.Say("autotune: saved its sweep " + added.front().string() + "\n");
  return true;
}

// sample Field=value ...: the simulated instrument's specimen changed, as a
// person puts another sample under the tip (the force-curve model's
// parameters; jkr=1 reads the contact through the cantilever).
struct SampleField {
  const char* name;
  double platform::SimSampleParams::*number;
  double low, high;
};
constexpr SampleField kSampleFields[] = {
    {"modulus", &platform::SimSampleParams::modulus_gpa, 1e-6, 1e6},
    {"adhesion", &platform::SimSampleParams::adhesion_nn, 0, 1e3},
    {"tipRadius", &platform::SimSampleParams::tip_radius_nm, 0.1, 1e4},
    {"spring", &platform::SimSampleParams::spring_n_per_m, 1e-3, 1e3},
    {"sensitivity", &platform::SimSampleParams::sensitivity_v_per_nm, 1e-4, 10},
    {"noise", &platform::SimSampleParams::signal_noise_v, 0, 1},
};

struct SampleArgs {
  std::vector<std::pair<const SampleField*, double>> numbers;
  int jkr = -1;  // -1: unchanged
};

bool ParseSample(const Words& w, SampleArgs& a, std::string& why) {
  if (!ExpectCount(w, 1, 16, why)) return false;
  for (const std::string& word : w) {
    const std::size_t equals = word.find('=');
    const std::string name = word.substr(0, equals), value = word.substr(equals + 1);
    if (equals == std::string::npos) {
      why = "\"" + word + "\" is not Field=value";
      return false;
    }
    if (name == "jkr") {
      long long jkr = 0;
      if (!ParseWhole(value, 0, 1, jkr, why)) return false;
      a.jkr = static_cast<int>(jkr);
      continue;
    }
    const SampleField* field = nullptr;
    for (const SampleField& f : kSampleFields)
      if (name == f.name) field = &f;
    double number = 0;
    if (!field) {
      why = "the sample has no field \"" + name + "\"";
      return false;
    }
    if (!ParseNumber(value, number, why)) return false;
    if (number < field->low || number > field->high) {
      why = value + " is outside " + std::to_string(field->low) + " to " +
            std::to_string(field->high);
      return false;
    }
    a.numbers.emplace_back(field, number);
  }
  return true;
}

bool Sample(ScriptContext&, const SampleArgs& a, std::string&) {
  platform::SimSampleParams& sample = platform::SimSample();
  for (const auto& [field, number] : a.numbers) sample.*(field->number) = number;
  if (a.jkr >= 0) sample.jkr_contact = a.jkr == 1;
  return true;
}

}  // namespace

std::vector<ScriptStep> ProbeSteps() {
  return {MakeStep<ApproachArgs>("approach", "approach", &ParseApproach, &Approach),
          MakeStep<AutotuneArgs>("autotune", "autotune", &ParseAutotune, &Autotune),
          MakeStep<SampleArgs>("sample", "sample Field=value ...", &ParseSample, &Sample)};
}

}  // namespace vorlan::host
