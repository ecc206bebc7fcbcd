// scanlib's instrument links as the host's device dialogues and windows use
// them through the loaded library: the simulated lock-in amplifier and its
// signal routing, the Kelvin-probe controller, the COM-port search, the
// oscilloscope window's acquisition cycle, the status line and the
// controller reset.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/daq_board.h"
#include "platform/serial_port.h"
#include "scan/hardware/stored_blocks.h"
#include "support/started_scanlib_run.h"
#include "vorlan/scanlib_instrument.h"
#include "vorlan/scanlib_lockin.h"
#include "vorlan/scanlib_oscilloscope.h"
#include "vorlan/scanlib_params.h"
#include "vorlan/scanlib_settings.h"
#include "vorlan/settings.h"

namespace {

namespace ol = vorlan::platform;

// Each test hands its whole body to RunStarted and works on the library through CALL, while
// Controller() and host_ show what arrived at the far side. The fixture itself adds only the
// lock-in reader below.
class ScanlibInstrumentExports : public StartedScanlibTest {
 protected:
  ScanlibInstrumentExports() : StartedScanlibTest("scanlib-instrument") {}
  // Reads the whole scan-option record afresh and returns a copy of one entry, so a result taken
  // before a change stays old. The index goes straight into the array and has to be a valid
  // lock-in number. EXPECT is used because gtest's ASSERT macros cannot return from a function
  // with a result.
  LockInSettings LockIn(int n) {
    wint_SPMParamScanOptionType r{};
    EXPECT_EQ(CALL(dl_GetSPMParam_ScanOption, &r), 0);
    return r.lockIn[n];
  }
};

TEST_F(ScanlibInstrumentExports, SimulatedLockInIsFoundSetUpAndRouted) {
  RunStarted([&] {
    // The simulated lock-in answers the check: the device options say so.
    EXPECT_EQ(CALL(dl_lia_check), 1);
    EXPECT_EQ(CALL(dl_InitCommandFlag).LockInOnCom, 1u);
    CALL(dl_pb_SetupLockInAmp7265);
    EXPECT_EQ(LockIn(0).enabled, 1);
    // Switched on and off again with no result to check: the two calls only have to come back.
    CALL(dl_lia_light, 1);
    CALL(dl_lia_light, 0);

    CALL(dl_InitializeLIAParams);
    // Either answer is accepted here; the check only pins that the result is a plain 0 or 1.
    const std::int32_t enabled = CALL(dl_IsEnableLIA);
    EXPECT_TRUE(enabled == 0 || enabled == 1);

    // A signal-control entry edited by the host, written to the controller
    // and taken back into another mode's entry.
    LIA_SignalControlType* mode2 = CALL(dl_GetLIASignalControlPtr, 2);
    // Both pointers are kept for the whole test: mode2 is edited in place before each send, and
    // mode4 is read after each fetch without asking for the pointer again.
    LIA_SignalControlType* mode4 = CALL(dl_GetLIASignalControlPtr, 4);
    ASSERT_NE(mode2, nullptr);
    // If both modes gave the same entry, the round trip below would compare a record with itself
    // and prove nothing.
    ASSERT_NE(mode2, mode4);
    EXPECT_EQ(CALL(dl_GetLIASignalControlPtr, 64), CALL(dl_GetLIASignalControlPtr, 1))
        << "every other mode shares entry 0";
    // Only a change of register 73 is checked, not its value, so the test does not fix how the
    // fields are packed into it.
    const std::uint8_t before = Controller().Register(73);
    mode2->signalOn = 1;
    mode2->mode = 2;
    mode2->secondMode = 1;
    // The order matters: the first call sends entry 2 to the controller, and the fetch after it
    // fills entry 4 from what the controller now holds.
    CALL(dl_SetLIASignalControl, 2);
    EXPECT_NE(Controller().Register(73), before);
    CALL(dl_GetLIASignalControl, 4);
    EXPECT_EQ(mode4->signalOn, 1);
    EXPECT_EQ(mode4->mode, 2u);
    EXPECT_EQ(mode4->secondMode, 1u);
    // A second value through the same path: mode4 still holds 2 from the first round, so reading 3
    // shows that the fetch really ran again.
    mode2->mode = 3;
    CALL(dl_SetLIASignalControl, 2);
    CALL(dl_GetLIASignalControl, 4);
    EXPECT_EQ(mode4->mode, 3u);
  });
}

TEST_F(ScanlibInstrumentExports, KelvinProbeRecordReachesItsRegisters) {
  RunStarted([&] {
    // The signal entry of mode 8 is edited in place before the Kelvin-probe record is set; the
    // test makes no separate call to send it.
    LIA_SignalControlType* skpm = CALL(dl_GetLIASignalControlPtr, 8);
    ASSERT_NE(skpm, nullptr);
    skpm->signalOn = 1;
    skpm->mode = 3;
    wint_KFMParamType kfm{};
    // The record is filled first, so the fields not edited below go back with the library's own
    // values.
    EXPECT_EQ(CALL(dl_GetKFMParam, &kfm), 0);
    kfm.kfmOn = 1;
    kfm.filter = 4;
    kfm.gain = 2;
    kfm.offset = 1.5f;
    kfm.biasSourceMode = 2;
    // Not in the Kelvin-probe scan mode: nothing to re-apply.
    EXPECT_EQ(CALL(dl_CheckKFMParam, &kfm), 0);
    // The call also writes to the host's record: kfm.offset is the applied value from here on.
    // That is why the read-back is compared closely with kfm.offset, but only to within 0.05 with
    // the 1.5 asked for.
    EXPECT_EQ(CALL(dl_SetKFMParam, &kfm), 0);
    EXPECT_TRUE((Controller().Register(97) >> 5) & 1) << "KFM on";
    wint_KFMParamType back{};
    EXPECT_EQ(CALL(dl_GetKFMParam, &back), 0);
    EXPECT_EQ(back.kfmOn, 1);
    EXPECT_EQ(back.filter, 4u);
    EXPECT_EQ(back.gain, 2u);
    EXPECT_FLOAT_EQ(back.offset, kfm.offset) << "the applied offset written back";
    EXPECT_NEAR(back.offset, 1.5f, 0.05f);
    EXPECT_EQ(back.biasSourceMode, 2u);
    EXPECT_EQ(back.polarityState, 3u) << "polarity not selectable by default";
    // Switching off reuses the record just read, so the on/off field is the one difference between
    // the two settings and bit 5 of register 97 must follow it.
    back.kfmOn = 0;
    EXPECT_EQ(CALL(dl_SetKFMParam, &back), 0);
    EXPECT_FALSE((Controller().Register(97) >> 5) & 1);
  });
}

TEST_F(ScanlibInstrumentExports, ComPortSearchWithoutPortsKeepsTheSimulatedDevices) {
  RunStarted([&] {
    // No COM port on this machine.
    for (int n = 1; n <= 4; ++n) ol::SetSerialPortDevice(n, (home_ / "no-port").string());
    // The options start from the library's current ones and only the port fields are changed,
    // because the whole record is handed over in the call below.
    OptionflagType options = CALL(dl_InitCommandFlag);
    options.LockInOnCom = 1;
    options.TempCtrlOnCom = 1;
    options.LockInComPort = 9;    // outside 1..4: COM1
    options.TempCtrlComPort = 0;  // COM2
    // The number of boxes shown so far; the same number after the change means that the port
    // search asked the user nothing.
    const std::size_t boxes = host_->Ui().Journal().size();
    CALL(dl_ChangeCOMPortSetting, options);
    OptionflagType status{};
    // The record is filled with a non-zero byte so that the zeros expected below must have been
    // written by the call. A zeroed record would pass even if untouched.
    std::memset(&status, 0x5A, sizeof status);
    CALL(dl_GetCOMPortStatus, &status);
    EXPECT_EQ(status.LockInComPort, 1);
    EXPECT_EQ(status.TempCtrlComPort, 2);
    // The arrays are indexed by the COM number itself, 1 to 4; element 0 is not looked at.
    for (int n = 1; n <= 4; ++n) {
      EXPECT_EQ(status.ComPortPresent[n], 0u) << "no COM" << n << " on this machine";
      EXPECT_EQ(status.ComPortDevice[n], 0) << n;
    }
    // The simulated instruments stay on their ports; no box without asking.
    EXPECT_EQ(CALL(dl_InitCommandFlag).LockInOnCom, 1u);
    EXPECT_EQ(host_->Ui().Journal().size(), boxes);
    host_->Ui().SetRule("There is no COM", ol::kIdOk);
    CALL(dl_CheckComPort, true);
    EXPECT_EQ(Shown("There is no COM"), 0) << "simulated devices need no port";
  });
}

TEST_F(ScanlibInstrumentExports, OscilloscopeTakesABlockOfTheSignal) {
  RunStarted([&] {
    // The input gives 1 V whatever the sample number, so the first and the last sample of the
    // block must be equal.
    ol::DaqSimSetInput(4, [](std::uint64_t) { return 1.0; });
    wint_OscilParamType param{};
    CALL(dl_GetOscilParam, &param);
    EXPECT_EQ(param.fixedWord, 0xFE0000u);
    EXPECT_NE(param.allowedTimeBases, 0u);
    param.timeBaseIndex = 10;
    param.points = 256;
    param.trace[0].source = 16;
    param.trace[0].sensitivityIndex = 10;  // 1 V a division
    param.trace[0].offset = 12.0;          // beyond the screen
    param.trace[1].source = 0;
    CALL(dl_SetOscilParam, &param);
    // The offset of 12 comes back as 10 in the caller's record. The separate read below shows that
    // the library keeps the clamped value too.
    EXPECT_DOUBLE_EQ(param.trace[0].offset, 10.0) << "clamped in the host's record";
    wint_OscilParamType stored{};
    CALL(dl_GetOscilParam, &stored);
    EXPECT_DOUBLE_EQ(stored.trace[0].offset, 10.0);
    EXPECT_EQ(stored.trace[0].source, 16u);
    // Back to zero before the acquisition, which is given this same record; the sample value of
    // 255 expected below is for a trace without offset.
    param.trace[0].offset = 0.0;

    // The cycle has a fixed order: initialise, start, let time pass, service the board, fetch. The
    // ASSERTs stop the test at the first failing step, as the later ones build on it.
    ASSERT_EQ(CALL(dl_InitOscil, 7u), 0);
    ASSERT_EQ(CALL(dl_StartOscilDA, &param), 0);
    EXPECT_TRUE(ol::DaqSimAdRunning());
    // The test moves the clock and services the board itself, so the block of 256 points is
    // complete without a real wait.
    clock_->AdvanceMs(20);
    ol::DaqService();
    // The fill value, 21845, is far from the expected 255, so samples that were never written
    // cannot pass.
    std::vector<std::int16_t> data(2 * 2048, 0x5555);
    ASSERT_EQ(CALL(dl_GetOscilData, data.data(), &param), 0);
    EXPECT_EQ(data[0], 255) << "1 V at 1 V a division";
    EXPECT_EQ(data[255], 255);
    // Paused: not armed again until resumed.
    EXPECT_EQ(CALL(dl_pb_OscilPause, 1), 1);
    // StartOscilDA answers 1 when it does not arm because of the pause, and 0 once the pause is
    // lifted.
    EXPECT_EQ(CALL(dl_StartOscilDA, &param), 1);
    CALL(dl_pb_OscilPause, 0);
    EXPECT_EQ(CALL(dl_StartOscilDA, &param), 0);
    EXPECT_EQ(CALL(dl_FinishOscil), 0) << "a running oscilloscope finished";
    EXPECT_FALSE(ol::DaqSimAdRunning());
    EXPECT_EQ(CALL(dl_FinishOscil), 1) << "nothing left to finish";
  });
}

TEST_F(ScanlibInstrumentExports, StatusLineAndControllerReset) {
  RunStarted([&] {
    wint_SttsLineInfoType info;
    // Filling with 'x' leaves no terminating zero in the record, so the string comparison holds
    // only if the call writes the whole text with its end.
    std::memset(&info, 'x', sizeof info);
    CALL(dl_GetSttsLineInfo1, &info);
    EXPECT_STREQ(info.maxRange, "Max X,Y 15.0 um");
    EXPECT_NE(std::strstr(info.scanTime, "s"), nullptr) << info.scanTime;

    wint_SPMParamBiasType bias{};
    ASSERT_EQ(CALL(dl_GetSPMParam_Bias, &bias), 0);
    bias.bias = 1.75;
    ASSERT_EQ(CALL(dl_SetSPMParam_Bias, &bias), 0);
    CALL(dl_StoreConfigurationToDisk);
    // The answer is queued before the call that asks the question. Cancel makes the reset return
    // 0, and the box must have been shown once.
    host_->Ui().QueueAnswer(ol::kIdCancel);
    EXPECT_EQ(CALL(dl_STMReset), 0);
    EXPECT_EQ(Shown("Reset SPM Controller ?  "), 1);
    host_->Ui().QueueAnswer(ol::kIdOk);
    // The simulated controller is cleared by hand before the confirmed reset. The 1.75 V found
    // afterwards therefore comes from the library sending its state again, not from a value left
    // in the registers.
    Controller().Reset();
    EXPECT_EQ(CALL(dl_STMReset), 1);
    EXPECT_NEAR(Controller().BiasVolts(), 1.75, 0.01) << "the controller state sent again";
  });
}

}  // namespace
