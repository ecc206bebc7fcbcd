// Faults of the simulated board during the cantilever autotunes and sweeps,
// run through their exports as the host calls them: a single A/D read (or
// its set-up) that the board fails at a seeded point, and the
// oscilloscope's buffer stuck, its notice lost or its stop refused when a
// sweep takes the A/D from it. The procedure ends through its failure path
// with one report through the catalogue, gives back what it held (its data
// items, the unit's settings, the ADC settings, the A/D lock, the board's
// buffers), and the next autotune and the next scan run clean.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>

#include "base/acquisition_modes.h"
#include "base/afm_modes.h"
#include "base/data_items.h"
#include "base/data_sources.h"
#include "base/image_header.h"
#include "platform/daq_board.h"
#include "platform/files.h"
#include "platform/kolt_unit.h"
#include "platform/sim_cantilever.h"
#include "scan/engine/oscilloscope.h"
#include "scan/engine/scan_process.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/daq_board.h"
#include "scan/hardware/device_options.h"
#include "scan/hardware/feedback.h"
#include "scan/interface/afm_calculators.h"
#include "scan/procedures/autotune_setup_dialogs.h"
#include "scan/procedures/frequency_sweep.h"
#include "scan/scan_engine_support.h"
#include "scan/workers/autotune_person.h"
#include "vorlan/image_record.h"
#include "vorlan/scanlib.h"
#include "vorlan/scanlib_autotune.h"
#include "vorlan/scanlib_oscilloscope.h"

namespace ol = vorlan::platform;

namespace {

constexpr double kLeverKHz = 150.0;
constexpr const char* kNoResponse = "DT3016: No Command Response from Hardware";

// The procedures under test, each started through its export.
struct Procedure {
  const char* name;
  i32 afm_mode;
  void (*run)();
  bool autotune;  // ends with a result the person reads
};
const Procedure kProcedures[] = {
    {"AC autotune", static_cast<i32>(afm::kAc), dl_pb_AutoTune, true},
    {"FM autotune", static_cast<i32>(afm::kNcAfm), dl_pb_FMAutoTune, true},
    {"frequency sweep", static_cast<i32>(afm::kAc), dl_pb_DDSScan, false},
    {"repeated sweep", static_cast<i32>(afm::kAc), dl_pb_DDSRepeatScan, false},
    {"phase sweep", static_cast<i32>(afm::kNcAfm), dl_pb_FMPhaseScan, false},
};

// The board steps of a single read that can fail: the read itself and the
// set-up the A/D lock makes before it.
struct ReadFault {
  const char* name;
  ol::DaqOp op;
};
const ReadFault kReadFaults[] = {
    {"failed single read", ol::DaqOp::kGetSingle},
    {"status error setting up the read", ol::DaqOp::kDataFlow},
};

class AutotuneFaults : public ScanEngineTest {
 protected:
  void SetUp() override {
    ScanEngineTest::SetUp();
    qvSTM.AutoTitle = 1;  // results and scans titled from their windows
    StageMode = kStageAFM;
    InstallAFMCalculators();
    previous_ui_ = ol::SetUi(&person_);
    AutotuneSetting = DefaultAutotuneSetting(0);
    EscapeThread = 0;
    ol::SimCantileverParams p;
    p.f0_khz = kLeverKHz;
    p.q = 400.0;
    ol::SimCantileverReset(p);
    Sweeping();
  }
  void TearDown() override {
    ol::SetUi(previous_ui_);
    if (OscilStts != kOscilOff) FinishOscil();
    ol::SimCantileverReset();
    SetAFMSignalLinks({});
    EscapeThread = 0;
    ScanEngineTest::TearDown();
  }

  // The sweeps read the simulated lever through the A/D; the scans run on
  // the board's own clock.
  static void Sweeping() { IntClkFlag = 0; }

  static void ClearFaults() {
    for (ol::DaqOp op : {ol::DaqOp::kGetSingle, ol::DaqOp::kDataFlow, ol::DaqOp::kAbort})
      ol::DaqSimFail(op, 0, 0);
    ol::DaqSimStickBuffer(-1);
    ol::DaqSimLoseMessages(0, 0, 0);
  }

  // Sets the unit and the controller as a person leaves them before the
  // procedure: a known frequency, drive and phase, the sweep sources' ADCs
  // at gain 2 and an offset.
  static void Prepare(const Procedure& p) {
    stm_setAFMMode(p.afm_mode);
    stm_setCurrent(-1.0);
    KOLTParam.ResetUnit();
    KOLTParam.SetMode(p.afm_mode == static_cast<i32>(afm::kAc) ? 2 : 4);
    KOLTParam.SetOSC(1);
    KOLTParam.SetFrequency(210.0);
    KOLTParam.SetAmpV(0.5, 0);
    KOLTParam.SetPhaseShift(12.0);
    KOLTParam.SetSweepRange(kLeverKHz - 2.0, kLeverKHz + 2.0);
    for (i32 source : {src::kAmplitude, src::kPhase, src::kFrequency})
      ADCChannels.SetGainOffset(2, 100, source);
  }

  // The single reads a clean run of the procedure makes (of a repeated
  // sweep: its first pass, after which the person's Stop lands at a point
  // the threads choose). The run reports nothing and finds the lever.
  int CleanReads(const Procedure& p) {
    Prepare(p);
    const int before = ol::DaqSimCalls(ol::DaqOp::kGetSingle);
    const std::size_t errors = Errors().size();
    RunToTheEnd(p);
    EXPECT_EQ(Errors().size(), errors) << p.name;
    ExpectTheADCSettingsKept();
    EXPECT_EQ(KOLTParam.IsStoreCurrentParam(), 0) << p.name;
    if (p.autotune) {
      EXPECT_EQ(person_.results.size(), 1u) << p.name;
      EXPECT_NEAR(KOLTParam.f0, kLeverKHz, 0.1) << p.name;
    }
    EraseItems();
    if (p.run == dl_pb_DDSRepeatScan) return kSweepPoints;
    return ol::DaqSimCalls(ol::DaqOp::kGetSingle) - before;
  }

  // Runs the procedure; the repeated sweep runs until the person presses
  // Stop at its second pass.
  void RunToTheEnd(const Procedure& p) {
    person_.results.clear();
    person_.statuses.clear();
    person_.stopped = false;
    person_.titles_asked = 0;
    person_.stop_at = p.run == dl_pb_DDSRepeatScan ? StatusOfPass(2) : "";
    p.run();
  }

  // The start of a pass's status (the rest names the peak and Q of the
  // pass before).
  static std::string StatusOfPass(int pass) {
    char text[16];
    std::snprintf(text, sizeof text, "(%2d)", pass);
    return text;
  }

  // The sweep sources' ADCs as Prepare left them.
  static void ExpectTheADCSettingsKept() {
    for (i32 source : {src::kAmplitude, src::kPhase, src::kFrequency}) {
      u32 gain = 0;
      i32 offset = 0;
      ADCChannels.GetGainOffset(&gain, &offset, source);
      EXPECT_EQ(gain, 2u) << source;
      EXPECT_EQ(offset, 100) << source;
    }
  }

  static int ItemCount() {
    int n = 0;
    for (ImageHeaderType* im = GetDataListHead(); im != nullptr; im = im->next) ++n;
    return n;
  }
  static void EraseItems() {
    while (ImageHeaderType* im = GetDataListHead()) EraseCurrentData(im);
  }

  // The next autotune on the same library finds the lever.
  void ExpectTheNextAutotuneRuns() {
    ClearFaults();
    Prepare(kProcedures[0]);
    const std::size_t errors = Errors().size();
    RunToTheEnd(kProcedures[0]);
    ASSERT_EQ(person_.results.size(), 1u);
    EXPECT_EQ(person_.results[0].rfind("Peak Frequency ", 0), 0u) << person_.results[0];
    EXPECT_NEAR(KOLTParam.f0, kLeverKHz, 0.1);
    EXPECT_EQ(Errors().size(), errors);
    EraseItems();
  }

  // The next scan on the same library runs to its end and is saved.
  void ExpectTheNextScanRuns() {
    IntClkFlag = 1;
    ScanMode = kScanIdle;
    Mode(acq::kImage128);
    const std::size_t errors = Errors().size();
    dl_pb_SingleScan();
    ASSERT_EQ(ScanMode.load(), kScanScanning);
    for (int ticks = 0; ticks < 60000 / 65 && ScanMode.load() == kScanScanning; ++ticks) Tick();
    EXPECT_EQ(ScanMode.load(), kScanIdle);
    EXPECT_EQ(Errors().size(), errors);
    const ImageHeaderType* image = GetCurrentData();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->partialRows, 0);
    EXPECT_TRUE(ol::PathExists(image->path)) << image->path;
    EXPECT_EQ(ol::DaqSimBufferCount(), 0);
    EraseItems();
    Sweeping();
  }

  AutotunePerson person_;
  ol::UiService* previous_ui_ = nullptr;
};

TEST_F(AutotuneFaults, AReadTheBoardFailsEndsTheProcedureAsAFailureWithOneReport) {
  std::mt19937 seeds(43);
  for (const Procedure& p : kProcedures) {
    const int reads = CleanReads(p);
    ASSERT_GT(reads, 100) << p.name;
    for (const ReadFault& fault : kReadFaults) {
      // Early, midway and late in the run, never the first read.
      for (int third = 0; third < 3; ++third) {
        const int at = 1 + third * reads / 3 + static_cast<int>(seeds() % (reads / 3 - 1));
        SCOPED_TRACE(std::string(p.name) + ", " + fault.name + " after " + std::to_string(at) +
                     " of " + std::to_string(reads) + " reads");
        Prepare(p);
        const i16 hold = stm_getHold();
        // Every read sets up the A/D before it reads: `at` reads succeed.
        ol::DaqSimFail(fault.op, ol::kOlNoCommandResponse, 1000, at);
        const std::size_t errors = Errors().size();

        RunToTheEnd(p);
        ClearFaults();

        EXPECT_FALSE(person_.stopped) << "the repeated sweep ran on";
        if (p.autotune) {
          ASSERT_EQ(person_.results.size(), 1u);
          EXPECT_EQ(person_.results[0], "Auto tune failed");
        } else {
          EXPECT_TRUE(person_.results.empty());
        }
        EXPECT_EQ(person_.titles_asked, 0) << "a curve of a failed read was offered";
        // Reported once, though the board goes on failing.
        const std::vector<std::string> reported = Errors();
        ASSERT_EQ(reported.size(), errors + 1);
        EXPECT_EQ(reported.back(), kNoResponse);
        EXPECT_EQ(ItemCount(), 0);
        // The unit, the controller and the ADCs as they were.
        EXPECT_EQ(KOLTParam.IsStoreCurrentParam(), 0);
        if (p.autotune) {
          EXPECT_DOUBLE_EQ(KOLTParam.GetFrequency(-1), 210.0);
          EXPECT_DOUBLE_EQ(KOLTParam.GetAmpV(-1, 0), 0.5);
          EXPECT_DOUBLE_EQ(KOLTParam.GetPhaseShift(-1), 12.0);
          EXPECT_EQ(stm_getAFMMode(), p.afm_mode);
          EXPECT_EQ(stm_getHold(), hold);
        }
        ExpectTheADCSettingsKept();
        // The A/D lock is free for the host's thread.
        ASSERT_EQ(LockADC(), 0);
        EXPECT_EQ(UnlockADC(), 0);
      }
    }
  }
  ExpectTheNextAutotuneRuns();
  ExpectTheNextScanRuns();
}

// The oscilloscope acquires when a sweep begins: the sweep stops it and takes
// its buffer back whether the block stuck, completed without its notice, or
// the board refused the abort.
TEST_F(AutotuneFaults, TheOscilloscopesBufferComesBackWhenAnAutotuneTakesTheBoard) {
  constexpr u32 kOscilWindow = 7;
  ASSERT_EQ(dl_InitOscil(kOscilWindow), 0);
  struct Case {
    const char* name;
    std::function<void()> inject;
    bool reported;
  };
  const Case cases[] = {
      {"stuck buffer", [] { ol::DaqSimStickBuffer(0); }, false},
      {"lost notice", [] { ol::DaqSimLoseMessages(ol::kOlMsgBufferDone, 0); }, false},
      {"refused abort", [] { ol::DaqSimFail(ol::DaqOp::kAbort, ol::kOlNoCommandResponse); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanMode = kScanClosed;  // the oscilloscope runs only beside no scan
    wint_OscilParamType param{};
    param.timeBaseIndex = 10;
    param.points = 256;
    param.trace[0].source = src::kAmplitude;
    c.inject();
    ASSERT_EQ(dl_StartOscilDA(&param), 0);
    ASSERT_EQ(OscilStts, kOscilAcquiring);
    clock_.AdvanceMs(20);  // the block's time passes
    ol::DaqService();
    ScanMode = kScanIdle;
    Prepare(kProcedures[0]);
    const std::size_t errors = Errors().size();

    RunToTheEnd(kProcedures[0]);

    ASSERT_EQ(person_.results.size(), 1u);
    EXPECT_EQ(person_.results[0].rfind("Peak Frequency ", 0), 0u) << person_.results[0];
    EXPECT_NEAR(KOLTParam.f0, kLeverKHz, 0.1);
    EXPECT_EQ(Errors().size(), errors + (c.reported ? 1 : 0));
    EXPECT_EQ(OscilStts, kOscilReady);
    EXPECT_EQ(ol::DaqSimBufferCount(), 0);
    EXPECT_FALSE(ol::DaqSimAdRunning());
    ClearFaults();
    EraseItems();
    ExpectTheNextScanRuns();
  }
}

}  // namespace
