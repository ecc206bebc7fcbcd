// A fixture for the parameter exports and their conversions: the controller
// fixture with no dialogue shown yet, empty saved parameter sets, a current
// amplifier at gain 10 and scanner 0 calibrated at 50 nm per volt on 200 V;
// the device options, SPM mode setting and controller states the tests
// change are put back afterwards.
#pragma once
#include <cstring>
#include <memory>

#include "controller_settings_support.h"
#include "scan/hardware/device_options.h"
#include "scan/hardware/param_dialogue.h"
#include "scan/hardware/scan_geometry.h"
#include "scan/hardware/spm_calibration.h"
#include "scan/hardware/spm_condition_record.h"
#include "scan/hardware/stored_blocks.h"

class ParamExportsTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    saved_ = std::make_unique<Saved>(
        Saved{OptionFlag, SPMModeSetting, LockInOnComFlag.load(), qvSTM, {}, CoarseStageAdvParam});
    std::memcpy(static_cast<void*>(saved_->sets), SavedSPMConditions, sizeof SavedSPMConditions);
    ParamDialogue.Reset();
    for (SPMCondition& saved : SavedSPMConditions) saved.valid = 0;
    stm_setCurrentAmpGain(10);
    SPMCalParam[0].piezoVoltage = 200.0;
    SPMCalParam[0].xCoeff[12] = SPMCalParam[0].yCoeff[12] = 0.05;
    for (f64& g : SPMCalParam[0].distAdj.factor) g = 1.0;
    stm_setPiezoVoltage(200);
    stm_updateScanRange();
    Clear();
  }
  void TearDown() override {
    ParamDialogue.Reset();
    OptionFlag = saved_->options;
    SPMModeSetting = saved_->spm_mode;
    LockInOnComFlag = saved_->lockin_on_com;
    qvSTM = saved_->live;
    std::memcpy(static_cast<void*>(SavedSPMConditions), saved_->sets, sizeof SavedSPMConditions);
    CoarseStageAdvParam = saved_->coarse_stage;
    ControllerTest::TearDown();
  }

 private:
  // What the tests change of the library-wide state, put back afterwards.
  struct Saved {
    OptionflagType options;
    SPMModeSettingParam spm_mode;
    i16 lockin_on_com;
    SPMCondition live;
    SPMCondition sets[kSavedSPMConditions];
    wint_CoarseStageAdvParamType coarse_stage;
  };
  std::unique_ptr<Saved> saved_;
};
