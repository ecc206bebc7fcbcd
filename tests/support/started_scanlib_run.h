// scanlib started by the stand-in host on the simulated instrument, as a
// user's host starts it: each run is a child process with a fresh host, a
// manual clock (sleeps advance virtual time at once), the offline options
// (internal clock, lock-in, temperature unit, Kelvin probe) and the scanner
// calibrated for the simulated head (50 nm a volt, 10 nm a volt in Z), as a
// fresh installation's user calibrates it. Exports are bound from the loaded
// library by name: CALL(dl_Name, args...).
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "host/host.h"
#include "platform/clock.h"
#include "platform/sim_controller.h"
#include "platform/ui.h"
#include "scan/hardware/spm_calibration.h"
#include "support/host_run.h"

// The export `name` bound from the loaded library and called.
#define CALL(name, ...) Export<decltype(&name)>(#name)(__VA_ARGS__)

inline constexpr const char* kScanlibOffline = "/INTCLK /INTCS /INTLIA /INTTEMP /INTSKPM ";

class StartedScanlibTest : public HostRunTest<vorlan::host::Flavour::kScan> {
 protected:
  explicit StartedScanlibTest(std::string folder) : HostRunTest(std::move(folder)) {}

  void SetUp() override {
    HostRunTest::SetUp();
    ::setenv("VORLAN_DAQ", "sim", 1);
  }

  // One run: scanlib started with `options`, then `body`.
  template <typename Body>
  void RunStarted(Body body, const std::string& options = kScanlibOffline) {
    RunInChild([&] {
      vorlan::platform::ManualClock clock({2026, 1, 2, 5, 9, 5, 3, 0});
      vorlan::platform::SetClock(&clock);
      clock_ = &clock;
      host_ = std::make_unique<vorlan::host::Host>();
      const int started = host_->Start(vorlan::host::Flavour::kScan, options);
      if (started != 0)
        ADD_FAILURE() << "scanlib did not start " << host_->Error();
      else if (Calibrate())
        body();
      host_.reset();
      vorlan::platform::SetClock(nullptr);
      clock_ = nullptr;
    });
  }

  // The scanner calibration of the simulated head through the calibration
  // dialogue's exports.
  bool Calibrate() {
    using GetFn = void (*)(wint_SPMCalType*);
    auto get = Export<GetFn>("dl_GetSPMCalParam");
    auto set = Export<GetFn>("dl_SetSPMCalParam");
    if (!get || !set) return false;
    auto record = std::make_unique<wint_SPMCalType>();
    get(record.get());
    record->xCoeff[12] = record->yCoeff[12] = 0.05;
    record->xCoeff[13] = record->yCoeff[13] = 0.0;
    record->speedCorrection = 0;
    record->zSensitivity = 10.0;
    record->piezoVoltage = 150.0;
    set(record.get());
    return true;
  }

  vorlan::platform::SimController& Controller() {
    return vorlan::platform::SimControllerInstance();
  }
  // The boxes the library showed whose text starts with `start`.
  int Shown(const std::string& start) {
    int n = 0;
    for (const auto& box : host_->Ui().Journal()) n += box.text.rfind(start, 0) == 0;
    return n;
  }
  std::string Log() const { return ReadFile(home_ / "VorlanScan700.log"); }

  vorlan::platform::ManualClock* clock_ = nullptr;
};
