// A fixture for tests that run whole acquisitions on the simulated board: the
// geometry fixture with the scan module initialised, the board's driver
// messages to the host window forwarded to dl_DTScanMessages, data saved
// under C:\Vorlan\data with a fresh measurement log, and a host tick on the
// manual clock.
#pragma once
#include "base/data_items.h"
#include "geometry_test_support.h"
#include "platform/daq_board.h"
#include "platform/sim_sample.h"
#include "platform/ui.h"
#include "scan/engine/acquisition_buffers.h"
#include "scan/engine/measurement_log.h"
#include "scan/engine/scan_actions.h"
#include "scan/engine/scan_module.h"
#include "scan/engine/scan_variables.h"
#include "scan/engine/spm_condition.h"
#include "scan/engine/start_scan.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/clock_table.h"
#include "scan/hardware/sampling_clock.h"
#include "scan/hardware/scan_control.h"
#include "vorlan/scanlib.h"
#include "vorlan/scanlib_settings.h"

// Selects an acquisition mode with the fastest clock that gives it whole
// samples, and captures the controller state.
inline void SelectModeAndClock(u32 mode) {
  setAcqMode(mode);
  for (int i = 0; i < CClockTable::kEntries; ++i)
    if (stm_get_pix_no(i, static_cast<i32>(mode)) >= 1) {
      setClock(static_cast<u8>(i), 1);
      break;
    }
  CaptureSPMCondition();
}

class ScanEngineTest : public GeometryTest {
 protected:
  void SetUp() override {
    GeometryTest::SetUp();
    ScanEngine.Reset();
    ASSERT_EQ(InitialiseScanModule(), 0u);
    ScanHostWindow = 1;
    qvSTM.upDownScan = 0;
    qvSTM.AutoTitle = qvSTM.RepeatScan = 0;
    ADCChannels.Init();
    vorlan::platform::ResetSimSample();
    vorlan::platform::SetDaqMessageSink([](u32 window, u32 message, u32 wparam, u32 lparam) {
      if (window == 1 && message >= 1124 && message <= 1135)
        dl_DTScanMessages(static_cast<i32>(message), static_cast<i32>(wparam),
                          static_cast<i32>(lparam));
    });
    IntClkFlag = 1;
    stm_updateScanRange();
    ScanMode = kScanIdle;
    dl_SetDataDirectoryName("C:\\Vorlan\\data");
    InitMeasurementLog();
    vorlan::platform::DefaultUi().ClearJournal();
  }
  void TearDown() override {
    while (ImageHeaderType* im = GetDataListHead()) EraseCurrentData(im);
    SetCurrentData(nullptr);
    qvSTM.AutoTitle = 0;
    ScanNesting = 0;
    if (ScanMode.load() != kScanIdle) StopScan();
    if (NBuff >= 0) DeallocateBuffers2821(static_cast<i32>(qvSTM.acqMode));
    for (auto*& s : ScanSlots) FreeScanImage(&s);
    ScanMode = kScanIdle;
    FinishScanMenu();
    ScanEngine.Reset();
    IntClkFlag = 0;  // the run's default: later tests read the A/D on the controller's clock
    vorlan::platform::ResetSimSample();
    GeometryTest::TearDown();
  }

  static void Mode(u32 mode) { SelectModeAndClock(mode); }

  // One host tick: the board's due buffers posted, then the scan tick.
  wint_MainScanFunctionType Tick(u32 ms = 65) {
    clock_.AdvanceMs(ms);
    vorlan::platform::DaqService();
    wint_MainScanFunctionType record{};
    dl_MainScanFunction1(&record);
    return record;
  }
  // Ticks while the scan stays in `state`; the ticks it took.
  int TickWhile(i32 state, int limit = 20000) {
    int ticks = 0;
    while (ScanMode.load() == state && ticks < limit) {
      Tick();
      ++ticks;
    }
    return ticks;
  }
};
