// scanlib's live controls as a user at the host moves them: each slider
// button opens its slider in the host, and the host's reports of the
// slider's moves (the scroll-bar callbacks) reach the simulated controller,
// the lock-in or the controller state the scan reads. Also the bias-clean
// toggle and the pre-scan table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/sim_lockin.h"
#include "scan/hardware/ap_slots.h"
#include "support/started_scanlib_run.h"
#include "vorlan/scanlib.h"
#include "vorlan/scanlib_display.h"
#include "vorlan/scanlib_live.h"
#include "vorlan/scanlib_lockin.h"
#include "vorlan/scanlib_params.h"
#include "vorlan/scanlib_signals.h"
#include "vorlan/scroll_bars.h"

namespace {

namespace ap = vorlan::scan::ap;

// Most tests take the same path: press the button export, find the slider's id in the host's
// journal, call the scroll-bar callback with that id as the host would, then read the effect from
// the controller or from a Get export. The helpers read afresh on each call, so results are
// snapshots.
class ScanlibLiveExports : public StartedScanlibTest {
 protected:
  ScanlibLiveExports() : StartedScanlibTest("scanlib-live") {}

  // The id of the last single slider the library opened through `slot`
  // (the host's journal: "ptr <id>").
  int LastSlider(int slot) {
    // Takes the text after the last space of the newest entry: "ptr 115" gives 115. With no call
    // through the slot it returns -1, which is none of the ids expected here.
    const auto calls = host_->Scan().GetJournal().Calls(slot);
    if (calls.empty()) return -1;
    return std::atoi(calls.back().c_str() + calls.back().rfind(' ') + 1);
  }
  wint_SPMConditionDataType Condition() {
    wint_SPMConditionDataType c{};
    CALL(dl_GetCurrentSPMCondition, &c);
    return c;
  }
  wint_SPMParamBiasAdvType BiasAdv() {
    wint_SPMParamBiasAdvType r{};
    EXPECT_EQ(CALL(dl_GetSPMParam_BiasAdv, &r), 0);
    return r;
  }
  // Returns a copy of one lock-in's settings from a newly read record; n is used as the array
  // index without a check.
  LockInSettings LockIn(int n) {
    wint_SPMParamScanOptionType r{};
    EXPECT_EQ(CALL(dl_GetSPMParam_ScanOption, &r), 0);
    return r.lockIn[n];
  }
};

TEST_F(ScanlibLiveExports, BiasAndFeedbackSlidersMoveTheController) {
  RunStarted([&] {
    EXPECT_EQ(CALL(dl_pb_BiasSample), 0);
    // Sliders are opened through two different slots, and the journal is kept by slot. The bias
    // and feedback buttons use kCreateSlider2, the other single sliders in these tests
    // kCreateSlider.
    EXPECT_EQ(LastSlider(ap::kCreateSlider2), 115);
    EXPECT_EQ(CALL(dl_Horz_Scroll_Bar1_Callback, 115, 0, 1.5f), 0);
    EXPECT_NEAR(Controller().BiasVolts(), 1.5, 0.01);

    // The offset moves bias and back bias with it.
    EXPECT_EQ(CALL(dl_pb_BiasOffset), 0);
    EXPECT_EQ(LastSlider(ap::kCreateSlider), 118);
    EXPECT_EQ(CALL(dl_Horz_Scroll_Bar1_Callback, 118, 0, 0.5f), 0);
    EXPECT_NEAR(BiasAdv().biasOffset, 0.5, 1e-6);
    // The output is the bias plus the offset: 1.5 + 0.5 = 2.0 V. The offset stays set for the rest
    // of the test and enters the checks of the bias-clean toggle.
    EXPECT_NEAR(Controller().BiasVolts(), 2.0, 0.01);

    EXPECT_EQ(CALL(dl_pb_BiasBackScan), 0);
    EXPECT_EQ(LastSlider(ap::kCreateSlider), 116);
    EXPECT_EQ(CALL(dl_Horz_Scroll_Bar1_Callback, 116, 0, -0.25f), 0);
    EXPECT_NEAR(BiasAdv().backBias, -0.25, 1e-6);

    // The bias-clean toggle runs the second bias and brings the first back.
    wint_SPMParamBiasType bias{};
    ASSERT_EQ(CALL(dl_GetSPMParam_Bias, &bias), 0);
    // The second bias is written through the parameter record, as no slider is used for it here.
    bias.bias2 = -3.0;
    ASSERT_EQ(CALL(dl_SetSPMParam_Bias, &bias), 0);
    // The toggle answers with its new state. On, the output is -3.0 + 0.5 = -2.5 V; off, it
    // returns to 1.5 + 0.5 = 2.0 V.
    EXPECT_EQ(CALL(dl_pb_BiasClean, 1), 1);
    EXPECT_NEAR(Controller().BiasVolts(), -2.5, 0.01) << "second bias plus the offset";
    EXPECT_EQ(CALL(dl_pb_BiasClean, 0), 0);
    EXPECT_NEAR(Controller().BiasVolts(), 2.0, 0.01);

    EXPECT_EQ(CALL(dl_pb_FeedbackSet), 0);
    EXPECT_EQ(LastSlider(ap::kCreateSlider2), 114);
    wint_SPMParamFbackFilterType fb{};
    ASSERT_EQ(CALL(dl_GetSPMParam_FBack, &fb), 0);
    // The value is worked out from the limits just read, so it lies near the middle of whatever
    // range the feedback has at the moment.
    const float set_point = static_cast<float>(fb.lowerLimit + fb.upperLimit) / 2 + 0.125f;
    EXPECT_EQ(CALL(dl_Horz_Scroll_Bar1_Callback, 114, 1, set_point), 0);
    ASSERT_EQ(CALL(dl_GetSPMParam_FBack, &fb), 0);
    EXPECT_NEAR(fb.setpoint, set_point, 1e-3);
    // The same setpoint is read by two ways, the feedback record and the scan condition, which
    // have to agree.
    EXPECT_NEAR(Condition().setpoint, set_point, 1e-3);

    // The ADC offset of a chosen source (choice 0: source 1).
    EXPECT_EQ(CALL(dl_pb_SPMParamSource, 0), 0);
    EXPECT_EQ(LastSlider(ap::kCreateSlider), 120);
    EXPECT_EQ(CALL(dl_Horz_Scroll_Bar1_Callback, 120, 0, 0.25f), 0);
    wint_SPMParamSourceType source{};
    ASSERT_EQ(CALL(dl_GetSPMParamSource, &source, nullptr), 0);
    // The slider's 0.25 is stored as the whole number 250, that is, in thousandths. Choice 0
    // belongs to element 0 of the array.
    EXPECT_EQ(source.adc[0].offset, 250);
  });
}

TEST_F(ScanlibLiveExports, ScanAreaSlidersMoveTheRaster) {
  RunStarted([&] {
    EXPECT_EQ(CALL(dl_pb_Rotate), 0);
    EXPECT_EQ(LastSlider(ap::kCreateSlider), 113);
    EXPECT_EQ(CALL(dl_Horz_Scroll_Bar1_Callback, 113, 0, 20.0f), 0);
    // The 20 degrees set here are needed further down, where the scan-area sliders are opened with
    // the angle.
    EXPECT_NEAR(Controller().AngleDegrees(), 20.0, 0.5);

    EXPECT_EQ(CALL(dl_pb_ScanArea), 0);
    const auto offsets = host_->Scan().GetJournal().Calls(ap::kCreateOffsetSliders);
    ASSERT_FALSE(offsets.empty());
    // The angle is handed to the host with its sign reversed: 20 degrees on the controller is
    // shown as -20. The last number is the id of the group, 400.
    EXPECT_EQ(offsets.back(), "0 -20 400") << "the angle shown turned back";
    // Y offset, X offset, angle, size.
    EXPECT_EQ(
        CALL(dl_Horz2_Vert_Scroll_Bar1_Callback, 400, 0, -300.0f, 600.0f, 0.0f, 2000.0f, 0.0f), 0);
    // The callback takes Y before X, so -300 is the Y offset and 600 the X offset; swapped
    // arguments would show up here.
    EXPECT_NEAR(Controller().OffsetXNm(), 600.0, 5.0);
    EXPECT_NEAR(Controller().OffsetYNm(), -300.0, 5.0);
    EXPECT_NEAR(Controller().FastSpanNm(), 2000.0, 5.0);
    EXPECT_NEAR(Controller().AngleDegrees(), 0.0, 0.5);
    EXPECT_NEAR(CALL(dl_GetScanSize), 2000.0, 1.0);
    // The three-slider group: Y offset, X offset, size.
    EXPECT_EQ(CALL(dl_Horz_Vert_Scroll_Bar1_Callback, 300, 0, 100.0f, -50.0f, 1500.0f, 0.0f), 0);
    // Y comes first in this group too: 100 is the Y offset and -50 the X offset. The size of 1500
    // is checked through the scan condition below.
    EXPECT_NEAR(Controller().OffsetXNm(), -50.0, 5.0);
    EXPECT_NEAR(Controller().OffsetYNm(), 100.0, 5.0);
    const wint_SPMConditionDataType c = Condition();
    EXPECT_NEAR(c.scanSize, 1500.0, 1.0);
    EXPECT_NEAR(c.xOffset, -50.0, 1.0);

    // Unknown slider ids are refused with the library's report.
    EXPECT_EQ(CALL(dl_Horz_Vert_Scroll_Bar1_Callback, 399, 0, 1.0f, 2.0f, 3.0f, 4.0f), 1);
    EXPECT_EQ(CALL(dl_Horz2_Vert_Scroll_Bar1_Callback, 401, 0, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f), 1);
    // A refused id is answered with 1, where a known slider gives 0. The log must hold the
    // export's name with the id and the second argument.
    EXPECT_EQ(CALL(dl_Horz_Scroll_Bar2_Callback, 299, 0, 1.0f, 2.0f), 1);
    EXPECT_NE(Log().find("dl_Horz_Scroll_Bar2_Callback (299,0,"), std::string::npos) << Log();
    // The refused calls carried other numbers, such as 1.0 and 2.0, so an offset still at -50
    // shows that none of them was applied.
    EXPECT_NEAR(Controller().OffsetXNm(), -50.0, 5.0) << "nothing moved";
  });
}

TEST_F(ScanlibLiveExports, PairSlidersTiltContrastAndLift) {
  RunStarted([&] {
    EXPECT_EQ(CALL(dl_pb_TiltXY), 0);
    EXPECT_EQ(CALL(dl_pb_ContrastBrighness), 0);
    EXPECT_EQ(CALL(dl_pb_Lift), 0);
    const auto pairs = host_->Scan().GetJournal().Calls(ap::kCreateSliderPair);
    // All three buttons were pressed before the journal was read, so the entries stand in pressing
    // order. ASSERT protects the three indexed accesses that follow.
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0], "ptr ptr 203 1");
    EXPECT_EQ(pairs[1], "ptr ptr 204 1");
    EXPECT_EQ(pairs[2], "ptr ptr 206 0");
    EXPECT_EQ(CALL(dl_Horz_Scroll_Bar2_Callback, 203, 0, 2.5f, -1.5f), 0);
    EXPECT_EQ(CALL(dl_Horz_Scroll_Bar2_Callback, 204, 0, 100.0f, 1.0f), 0);
    wint_SPMParamDisplayType live{};
    EXPECT_EQ(CALL(dl_GetSPMParamDisplay, &live), 0);
    // Slider pair 203 carries the X tilt first and the Y tilt second. For pair 204 only the first
    // value, the brightness, is checked.
    EXPECT_NEAR(live.tiltX, 2.5, 0.1);
    EXPECT_NEAR(live.tiltY, -1.5, 0.1);
    EXPECT_NEAR(live.brightness, 100.0, 0.5);
    EXPECT_EQ(CALL(dl_Horz_Scroll_Bar2_Callback, 206, 0, 20.0f, 0.5f), 0);
  });
}

TEST_F(ScanlibLiveExports, LockInSlidersAndAutoSettings) {
  RunStarted([&] {
    ASSERT_EQ(CALL(dl_lia_check), 1) << "the simulated lock-in answers";
    // One row for each slider of lock-in 0. The pointer to member lets a single loop check a
    // different field each time, and the expected value is separate because some sliders use
    // another unit than the record: the offsets go in as percent, so 25 is stored as 0.25 and -40
    // as -0.4.
    struct Row {
      const char* name;
      int id;
      float value;
      double LockInSettings::*field;
      double expected;
    };
    const Row rows[] = {
        {"dl_pb_LockInAmp_RefPhase", 106, 45.0f, &LockInSettings::referencePhase, 45.0},
        {"dl_pb_LockInAmp_OffsetCh1", 102, 25.0f, &LockInSettings::offset1, 0.25},
        {"dl_pb_LockInAmp_OffsetCh2", 104, -40.0f, &LockInSettings::offset2, -0.4},
        {"dl_pb_LockInAmp_OscFreq", 108, 12.5f, &LockInSettings::oscFrequency, 12.5},
        {"dl_pb_LockInAmp_OscLevel", 110, 0.5f, &LockInSettings::oscLevel, 0.5},
        {"dl_pb_LockInAmp_FilterFreq", 100, 3.0f, &LockInSettings::filterFrequency, 3.0},
    };
    for (const Row& r : rows) {
      // The button is looked up by its name in the table, so its signature has to be spelled out
      // here and must agree with the export.
      auto button = Export<std::int32_t (*)(std::int16_t)>(r.name);
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button(0), 0) << r.name;
      EXPECT_EQ(LastSlider(ap::kCreateSlider), r.id) << r.name;
      EXPECT_EQ(CALL(dl_Horz_Scroll_Bar1_Callback, static_cast<std::int16_t>(r.id), 0, r.value), 0);
      // The settings are read again for every row, since an earlier copy would not show the
      // slider's move.
      EXPECT_NEAR(LockIn(0).*r.field, r.expected, 1e-3) << r.name;
    }
    // The second lock-in has ids one up; a number other than 0 and 1 is
    // reported and lock-in 0 is used.
    EXPECT_EQ(CALL(dl_pb_LockInAmp_RefPhase, 1), 0);
    // Lock-in 1 uses the next id: 106 for lock-in 0, 107 for lock-in 1.
    EXPECT_EQ(LastSlider(ap::kCreateSlider), 107);
    EXPECT_EQ(CALL(dl_pb_LockInAmp_OscFreq, 5), 0);
    EXPECT_EQ(LastSlider(ap::kCreateSlider), 108);
    EXPECT_NE(Log().find("dl_pb_LockInAmp_OscFreq LockInAmpN = 5"), std::string::npos);

    // A quarter turn, kept within -180..180.
    EXPECT_EQ(CALL(dl_pb_LockInAmp_RefPhase_90, 0), 0);
    // Builds on the 45 degrees left by the first row of the table: 45 + 90 = 135.
    EXPECT_NEAR(LockIn(0).referencePhase, 135.0, 1e-3);
    EXPECT_EQ(CALL(dl_pb_LockInAmp_RefPhase_90, 0), 0);
    // 135 + 90 = 225 lies past 180, so a full turn is taken off: 225 - 360 = -135.
    EXPECT_NEAR(LockIn(0).referencePhase, -135.0, 1e-3);

    // The automatic phase takes the phase the amplifier finds.
    const double phase = vorlan::platform::SimLockInSample().phase_deg;
    CALL(dl_pb_LockInAmp_AutoPhaseConfigure);
    EXPECT_NEAR(LockIn(0).referencePhase, phase, 0.01);
    // The phase is first moved to 10 degrees, so that the automatic setting has to find it again
    // and cannot pass on the value left from before.
    CALL(dl_Horz_Scroll_Bar1_Callback, 106, 0, 10.0f);
    CALL(dl_pb_LockInAmp_AutoConfigure, 0);
    EXPECT_NEAR(LockIn(0).referencePhase, phase, 0.01);
    EXPECT_GE(LockIn(0).sensitivity, vorlan::platform::SimLockInSignalVolts());
    // The simulated amplifier's own sensitivity search: its second of
    // settling passes; the stored sensitivity stays.
    const double sensitivity = LockIn(0).sensitivity;
    const std::uint64_t before = clock_->Milliseconds();
    CALL(dl_pb_LockInAmp_AutoSensitivityConfigure);
    // The settling is measured on the fixture's clock, which must have moved on by at least 1000
    // ms during the call.
    EXPECT_GE(clock_->Milliseconds(), before + 1000);
    EXPECT_EQ(LockIn(0).sensitivity, sensitivity);
  });
}

TEST_F(ScanlibLiveExports, PreScanTableRoundTrips) {
  RunStarted([&] {
    auto table = std::make_unique<PreScanSettingsType>();
    // Here 1 is the normal answer, unlike the parameter exports, which give 0 on success. A null
    // table is also answered with 1.
    EXPECT_EQ(CALL(dl_GetPreScanSettings, nullptr), 1);
    EXPECT_EQ(CALL(dl_GetPreScanSettings, table.get()), 1);
    // The table was filled from the library first, so only entry 4 differs from what was there
    // before.
    table->filterIndex[4] = 7;
    table->loopGain[4] = 9;
    table->clockTable[4][4] = 3;  // current index of entry 4's clock table
    EXPECT_EQ(CALL(dl_SetPreScanSettings, table.get()), 1);
    auto back = std::make_unique<PreScanSettingsType>();
    EXPECT_EQ(CALL(dl_GetPreScanSettings, back.get()), 1);
    EXPECT_EQ(back->filterIndex[4], 7);
    EXPECT_EQ(back->loopGain[4], 9);
    // The whole record is compared byte for byte, so the entries that were not edited have to
    // survive the round trip as well.
    EXPECT_EQ(std::memcmp(back.get(), table.get(), sizeof *table), 0);
  });
}

}  // namespace
