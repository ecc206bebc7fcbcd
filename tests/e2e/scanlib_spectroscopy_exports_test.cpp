// scanlib's spectroscopy dialogue through the loaded library: the curve
// settings clamped and stored, and the point list of point spectroscopy
// during a scan kept sorted, with its limits and its cursor text.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/started_scanlib_run.h"
#include "vorlan/host_string.h"
#include "vorlan/scanlib_params.h"
#include "vorlan/scanlib_spectroscopy.h"

namespace {

// Both tests read the whole record through `Get`, change a few fields and write it back, so the
// fields they leave alone keep the library's own values.
class ScanlibSpectroscopyExports : public StartedScanlibTest {
 protected:
  ScanlibSpectroscopyExports() : StartedScanlibTest("scanlib-sps") {}
  // Each call fills a new record, so one read earlier does not follow later changes and has to be
  // fetched again. A failed read marks the test failed but still returns the record.
  std::unique_ptr<wint_SPSParamType> Get() {
    auto r = std::make_unique<wint_SPSParamType>();
    EXPECT_EQ(CALL(dl_GetSPSParam, r.get()), 0);
    return r;
  }
};

TEST_F(ScanlibSpectroscopyExports, CurveSettingsAreClampedAndStored) {
  RunStarted([&] {
    auto record = Get();
    record->iv.startVoltage = -0.5;
    record->iv.endVoltage = 12.0;  // beyond the output
    record->iv.nPoints = 64;
    record->iv.curveCount = 3;
    // Below the output range, as 12.0 above is beyond it: the two values check both ends, -10 and
    // 10.
    record->sv.startVoltage = -20.0;
    record->mappingBiasCount = 8;
    record->psps.gridCode = 4;
    record->psps.PSPSImageSize = 2;  // 128 points a side
    ASSERT_EQ(CALL(dl_SetSPSParam, record.get()), 0);
    auto back = Get();
    EXPECT_DOUBLE_EQ(back->iv.startVoltage, -0.5);
    EXPECT_DOUBLE_EQ(back->iv.endVoltage, 10.0);
    EXPECT_EQ(back->iv.nPoints, 64);
    EXPECT_EQ(back->iv.curveCount, 3);
    EXPECT_DOUBLE_EQ(back->sv.startVoltage, -10.0);
    EXPECT_EQ(back->mappingBiasCount, 8);
    // A 4 x 4 grid over 128 points a side.
    EXPECT_EQ(back->psps.count, 16);
    // Four points a side leave five gaps: 128 / 5 = 25.6, which agrees with a first point at 25
    // once the fraction is dropped.
    EXPECT_EQ(back->psps.x[0], 25);
    EXPECT_EQ(back->psps.y[0], 25);
    EXPECT_EQ(back->psps.rect[2], 128);
    EXPECT_EQ(back->psps.buttonState[3], 1u);
    EXPECT_EQ(back->psps.buttonState[4], 1u);
  });
}

TEST_F(ScanlibSpectroscopyExports, PointListIsKeptSortedWithItsLimits) {
  RunStarted([&] {
    auto record = Get();
    record->psps.gridCode = 1;       // free points
    record->psps.PSPSImageSize = 1;  // 64 points a side
    ASSERT_EQ(CALL(dl_SetSPSParam, record.get()), 0);
    // The refusal of x = 65 further down depends on this size, so the test stops here if it was
    // not taken.
    ASSERT_EQ(Get()->psps.rect[2], 64) << "the dialogue shows the new size";
    EXPECT_EQ(CALL(dl_pb_SPSParam_PSPS_RemoveAll), 1) << "an empty list is reported";
    EXPECT_NE(Log().find("dl_SPSParam_PSPS_RemoveAll 0"), std::string::npos);

    // Added out of order on purpose. Sorted, the list reads (50,5), (10,20), (12,20), (40,30); the
    // two points in row 20 are ordered by x.
    EXPECT_EQ(CALL(dl_pb_SPSParam_PSPS_Add, 1u, 40, 30), 1);
    EXPECT_EQ(CALL(dl_pb_SPSParam_PSPS_Add, 1u, 10, 20), 1);
    EXPECT_EQ(CALL(dl_pb_SPSParam_PSPS_Add, 1u, 12, 20), 1);
    EXPECT_EQ(CALL(dl_pb_SPSParam_PSPS_Add, 1u, 50, 5), 1);
    EXPECT_EQ(CALL(dl_pb_SPSParam_PSPS_Add, 1u, 65, 5), 0) << "outside the image";
    EXPECT_NE(Log().find("dl_SPSParam_PSPS_Add 65 5"), std::string::npos);
    auto list = Get();
    ASSERT_EQ(list->psps.count, 4);
    // By row, then column.
    EXPECT_EQ(list->psps.y[0], 5);
    EXPECT_EQ(list->psps.x[1], 10);
    EXPECT_EQ(list->psps.x[2], 12);
    EXPECT_EQ(list->psps.y[3], 30);
    // The slot after the last point holds -1.
    EXPECT_EQ(list->psps.x[4], -1);

    // Every point within 8 pixels goes.
    EXPECT_EQ(CALL(dl_pb_SPSParam_PSPS_Remove, 1u, 11, 25), 1);
    list = Get();
    // (10,20) and (12,20) lie 1 across and 5 down from (11,25) and go; (40,30) is 29 columns away
    // and stays.
    ASSERT_EQ(list->psps.count, 2);
    EXPECT_EQ(list->psps.x[0], 50);
    EXPECT_EQ(list->psps.x[1], 40);

    HostString text;
    EXPECT_EQ(CALL(dl_SPSParam_PSPS_GetStr, 32, 16, &text), 0);
    const std::string shown = text.c_str();
    EXPECT_EQ(shown.rfind("Cursor Position ", 0), 0u) << shown;
    EXPECT_NE(shown.find("[32,16]"), std::string::npos) << shown;

    // Here 0 means that points were removed, whereas Add and Remove return 1 when they succeed.
    EXPECT_EQ(CALL(dl_pb_SPSParam_PSPS_RemoveAll), 0);
    EXPECT_EQ(Get()->psps.count, 0);
    EXPECT_EQ(CALL(dl_pb_SPSParam_PSPS_Remove, 1u, 11, 25), 0);
    EXPECT_NE(Log().find("dl_SPSParam_PSPS_Remove 0"), std::string::npos);
  });
}

}  // namespace
