// Drift points on the simulated instrument: the person picks the same
// feature in images taken at different times (the pick's events come as the
// host reports them), the library fits the drift velocity and, with the
// correction on, each scan start moves the offsets so that the feature
// stays put; the slots, the fit and the correction's first start.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "base/acquisition_modes.h"
#include "base/image_header.h"
#include "base/timers.h"
#include "display/frame_store.h"
#include "scan/engine/drift_points.h"
#include "scan_engine_support.h"
#include "vorlan/pick_callbacks.h"
#include "vorlan/scanlib_live.h"
#include "vorlan/scanlib_params.h"

namespace {

namespace ol = vorlan::platform;

constexpr i16 kPickDrift = 31;

struct Peak {
  int x = 0, y = 0;
};

// The brightest pixel of an image item (the bump).
Peak Brightest(const ImageHeaderType* item) {
  Peak p;
  u16 best = 0;
  for (int y = 0; y < item->ny; ++y)
    for (int x = 0; x < item->nx; ++x) {
      const u16 v = item->pixelData[y * item->nx + x];
      if (v >= best) {
        best = v;
        p = {x, y};
      }
    }
  return p;
}

class DriftPointsTest : public ScanEngineTest {
 protected:
  void SetUp() override {
    ScanEngineTest::SetUp();
    ResetDriftPoints();
    InstallDriftPoints();
    auto& s = ol::SimSample();
    s.step_nm = 0.0;
    s.lattice_amp_nm = 0.0;
    s.noise_nm = 0.0;
    s.bump_nm = 3.0;
    s.bump_radius_nm = 6.0;
    Mode(acq::kImage128);
    qvSTM.AutoTitle = 1;  // titled from the window, no prompt
    ClearFSContents();
    stm_setScanSize(200.0);
    stm_setfinexy(0.0, 0.0);
    CaptureSPMCondition();
  }
  void TearDown() override {
    ResetDriftPoints();
    ScanEngineTest::TearDown();
  }

  // One single scan to its end; the new image.
  const ImageHeaderType* Scan() {
    dl_pb_SingleScan();
    TickWhile(kScanScanning);
    TickWhile(kScanAllPoints);
    return GetCurrentData();
  }

  // The person picks the bump of the image just scanned on the live display.
  void PickFeature(const ImageHeaderType* item) {
    const Peak p = Brightest(item);
    dl_pb_SetDriftPoint();
    const int x = DisplayOriginX + p.x * DisplayNx / item->nx;
    const int y = DisplayOriginY + p.y * DisplayNy / item->ny;
    dl_SelectPointInVFS_Callback(kPickDrift, static_cast<i16>(x), static_cast<i16>(y), 0, 0);
    ASSERT_EQ(
        dl_SelectPointInVFS_Callback(kPickDrift, static_cast<i16>(x), static_cast<i16>(y), 1, 0),
        1);
  }
};

TEST_F(DriftPointsTest, CorrectedScansKeepTheFeatureWithinOnePixel) {
  // How long one scan takes, to choose a drift that moves the feature by
  // several pixels per scan.
  const ImageHeaderType* dry = Scan();
  ASSERT_NE(dry, nullptr);
  const f64 seconds = (dry->acqEnd - dry->acqStart) / 1e7;
  ASSERT_GT(seconds, 0.0);
  const f64 pixel = 200.0 / 128.0;
  ol::SimSample().drift_x_nm_per_s = 4.0 * pixel / seconds;
  ol::SimSample().drift_y_nm_per_s = -3.0 * pixel / seconds;

  PickFeature(Scan());
  PickFeature(Scan());
  EXPECT_EQ(DriftPointData.velocityValid, 1u);
  // Each pick is good to a pixel: the fit to a pixel per scan time.
  EXPECT_NEAR(DriftPointData.velocityX, ol::SimSample().drift_x_nm_per_s, pixel / seconds);
  EXPECT_NEAR(DriftPointData.velocityY, ol::SimSample().drift_y_nm_per_s, pixel / seconds);

  wint_SPMParamAdvScanType adv{};
  dl_GetSPMParam_AdvScan(&adv);
  EXPECT_EQ(adv.driftPointsState, 1);
  EXPECT_EQ(adv.driftXState, 1);
  adv.driftCorrection = 1;
  dl_SetSPMParam_AdvScan(&adv);

  // Repeated scanning: the correction moves the offsets at each new start
  // (the first start only stamps the time).
  dl_pb_RepeatScan();
  Peak last{};
  for (int i = 0; i < 3; ++i) {
    TickWhile(kScanScanning);
    TickWhile(kScanAllPoints);
    ASSERT_EQ(ScanMode.load(), kScanRepeat) << "image " << i;
    const Peak p = Brightest(GetCurrentData());
    if (i > 0) {
      EXPECT_LE(std::abs(p.x - last.x), 1) << "image " << i;
      EXPECT_LE(std::abs(p.y - last.y), 1) << "image " << i;
    }
    last = p;
    TickWhile(kScanRepeat);
  }
  StopScan();
  // Without the correction the feature would have moved 4 and 3 pixels per
  // image: the offsets followed it at the three starts after the first.
  EXPECT_NEAR(stm_getXOffset(), 3 * 4.0 * pixel, 2 * pixel);
  EXPECT_NEAR(stm_getYOffset(), 3 * -3.0 * pixel, 2 * pixel);
}

TEST_F(DriftPointsTest, SlotsFitAndCorrectionStart) {
  u64 now = 0;
  GetLocalFileTime(&now);
  AddDriftPoint(10.0, 20.0, now - 100000000ull);  // 10 s ago
  EXPECT_EQ(DriftPointData.velocityValid, 0u) << "one point: no velocity";
  AddDriftPoint(15.0, 18.0, now);
  EXPECT_EQ(DriftPointData.velocityValid, 1u);
  EXPECT_NEAR(DriftPointData.velocityX, 0.5, 1e-6);
  EXPECT_NEAR(DriftPointData.velocityY, -0.2, 1e-6);
  AddDriftPoint(1.0, 1.0, now);
  AddDriftPoint(2.0, 2.0, now);
  EXPECT_DOUBLE_EQ(DriftPointData.slot[2].x, 15.0) << "a fourth point drops the oldest";
  char text[80];
  DriftPointText(2, text, sizeof text);
  EXPECT_EQ(std::string(text).substr(0, 8), "3:15,18 ");

  // The first start with the correction on only stamps the time.
  DriftPointData.correctionOn = 1;
  stm_setfinexy(0.0, 0.0);
  EXPECT_FALSE(ApplyDriftCorrection());
  clock_.AdvanceMs(2000);
  ClearDriftPoint(-1);  // slots 0 and 1 left
  ClearDriftPoint(-1);
  EXPECT_EQ(DriftPointData.slot[1].used, 0u);
  EXPECT_EQ(DriftPointData.velocityValid, 0u);
  EXPECT_FALSE(ApplyDriftCorrection()) << "no velocity: nothing moves";
  EXPECT_DOUBLE_EQ(stm_getXOffset(), 0.0);
}

TEST_F(DriftPointsTest, ClickOnInvalidPointIsIgnoredAndThePickGoesOn) {
  dl_pb_SetDriftPoint();
  // Nothing scanned: every cell is invalid.
  EXPECT_EQ(dl_SelectPointInVFS_Callback(kPickDrift, 100, 100, 1, 0), 0);
  EXPECT_EQ(DriftPointData.slot[0].used, 0u);
  dl_SelectPointInVFS_Callback(kPickDrift, 100, 100, 0, 0);  // the button goes up
  EXPECT_EQ(dl_SelectPointInVFS_Callback(kPickDrift, 100, 100, 4, 0), 1);
}

}  // namespace
