// The mesh overlay record: its geometry from three corners and the host's
// reports of a changed mesh.
#include "proc/interface/mesh_overlay.h"

#include "display/display_test_support.h"

namespace {

// Checks how the global MeshInfo record is filled, from ShowMeshOverlay's three corners and from
// host reports through dl_ApMeshInfo. The record persists between calls, so the fixture hides the
// overlay and restores the defaults around each test.
class MeshOverlay : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    MeshInfo = DefaultMeshInfo();
  }
  void TearDown() override {
    ShowMeshOverlay(0, 0, 0, 0, 0, 0, 0, nullptr);
    MeshInfo = DefaultMeshInfo();
    DisplayTest::TearDown();
  }
};

TEST_F(MeshOverlay, GeometryFromThreeCorners) {
  EXPECT_EQ(MeshInfo.angle, 90.0);  // the record at load
  EXPECT_EQ(MeshInfo.centreX, 128);
  EXPECT_EQ(MeshInfo.spacing2, 32.0);

  // Three x, y pairs: a centre and the ends of two sides. The sides run 32 to the right and 32 up,
  // since screen y grows downward, which gives orientation 0 and angle 90.
  const i16 points[6] = {100, 100, 132, 100, 100, 68};
  ShowMeshOverlay(1, 1, 0, 0, 0, 1, 1, points);
  EXPECT_TRUE(MeshOverlayShown());
  EXPECT_EQ(MeshInfo.kind, 1u);
  EXPECT_EQ(MeshInfo.centreX, 100);
  EXPECT_DOUBLE_EQ(MeshInfo.spacing1, 32.0);
  EXPECT_DOUBLE_EQ(MeshInfo.spacing2, 32.0);
  EXPECT_DOUBLE_EQ(MeshInfo.orientation, 0.0);
  EXPECT_DOUBLE_EQ(MeshInfo.angle, 90.0);
  EXPECT_EQ(MeshInfo.region[2], 511);
  EXPECT_EQ(MeshInfo.flags[0], 1);

  // The sides are 30 and 10 long; with the equal-spacing argument set, the second takes the first
  // one's 30.
  const i16 skewed[6] = {0, 0, 30, 0, 0, -10};
  ShowMeshOverlay(1, 1, 0, 0, 1, 0, 0, skewed);
  EXPECT_DOUBLE_EQ(MeshInfo.spacing2, 30.0) << "equal spacings";
  ShowMeshOverlay(1, 0, 0, 0, 0, 0, 0, nullptr);
  EXPECT_FALSE(MeshOverlayShown());
}

TEST_F(MeshOverlay, ReportsTakeTheRecordAndHoldTheFlags) {
  MeshInfoType report = DefaultMeshInfo();
  report.spacing1 = 40.0;  // moved by 40 since the last report
  report.spacing2 = 35.0;  // by 35
  report.angle = 80.0;
  report.rightAngle = 1;
  report.equalSpacing = 1;
  // The report is corrected in place, so the host reads the held values from its own record.
  dl_ApMeshInfo(&report, 0);
  EXPECT_EQ(MeshInfo.angle, 80.0) << "the library keeps the host's values";
  EXPECT_EQ(report.angle, 90.0);
  EXPECT_EQ(report.spacing2, 40.0) << "the spacing that moved more wins";

  // Since the last report spacing2 moved by 10 and spacing1 not at all, so 50 is taken for both.
  report.spacing2 = 50.0;
  dl_ApMeshInfo(&report, 0);
  EXPECT_EQ(report.spacing1, 50.0);
  dl_ApMeshInfo(nullptr, 0);
}

}  // namespace
