// A fixture for the hardware-layer tests: the log fixture (fresh product
// folder, manual clock, scripted UI) plus a fresh simulated board, no
// start-up options, a closed controller, a library that has started and a
// calibrated scanner 0 (opening the controller sends its Z sensitivity and
// centres the fine offset through it).
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "base/host_services.h"
#include "base/log_test_support.h"
#include "platform/daq_board.h"
#include "platform/kolt_unit.h"
#include "platform/sim_controller.h"
#include "scan/engine/scan_state.h"
#include "scan/engine/scan_variables.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/controller_port.h"
#include "scan/hardware/controller_state.h"
#include "scan/hardware/daq_board.h"
#include "scan/hardware/option_flags.h"
#include "scan/hardware/param_dialogue.h"
#include "scan/hardware/scan_error_hooks.h"
#include "scan/hardware/spm_calibration.h"

// The host's callbacks as before any start-up: no slot of its table, no
// host services.
inline void ClearHostCallbacks() {
  (void)ApCopyCallbackTable(nullptr);
  InstallHostServices(nullptr);
}

class BoardTest : public LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    ::unsetenv("VORLAN_DAQ");
    vorlan::platform::DaqSimReset();
    // Every subsystem as the library loads it, as the start-up resets them:
    // tests of one program share the process.
    RunOptions.Reset();
    ControllerSettings.Reset();
    ParamDialogue.Reset();
    ScanEngine.Reset();
    ControllerRegisterShadow.Clear();
    ClearHostCallbacks();
    LibraryInitialised = 1;
    *dl_GetOptionFlagParamPtr() = OptionFlagParamType{};
    ControllerOpen = 0;
    DAQBoard = DAQBoardState{};
    KOLTParam.ResetUnit();
    ScanMode = kScanIdle;
    std::memset(static_cast<void*>(SPMCalParam), 0, sizeof SPMCalParam);
    SPMCalParam[0].xCoeff[12] = SPMCalParam[0].yCoeff[12] = 0.1;
    SPMCalParam[0].piezoVoltage = 150.0;
    SPMCalParam[0].zSensitivity = 10.0;
    dl_InitLogFileName();
  }
  void TearDown() override {
    stm_close();
    vorlan::platform::SetDaqMessageSink(nullptr);
    vorlan::platform::DaqSimReset();
    KOLTParam.ResetUnit();
    vorlan::scan::SetScanErrorHooks({});
    LogTest::TearDown();
  }

  // Opens the controller on a simulated board of that name.
  void Open(const char* board) {
    vorlan::platform::DaqSimSetBoard(board);
    ASSERT_EQ(stm_init(), 1) << board;
    vorlan::platform::DaqSimClearWrites();
    vorlan::platform::SimControllerInstance().ClearJournal();
  }

  // Values written to the digital output since the last clear.
  static std::vector<int> PortWrites() {
    std::vector<int> out;
    for (const auto& w : vorlan::platform::DaqSimWrites())
      if (w.type == vorlan::platform::kOlSsDout) out.push_back(w.value);
    return out;
  }
  static std::vector<vorlan::platform::DaqWrite> DacWrites() {
    std::vector<vorlan::platform::DaqWrite> out;
    for (const auto& w : vorlan::platform::DaqSimWrites())
      if (w.type == vorlan::platform::kOlSsDa) out.push_back(w);
    return out;
  }
  std::vector<std::string> ErrorLines(const std::string& part) const {
    return LinesWith(ReadFile("VorlanScan700.log"), part);
  }

  static constexpr const char* kBoards[4] = {"DT2821", "DT2827", "DT3016", "DT3034"};
};
