// The point list of point spectroscopy during a scan, through its exports.
#include "scan/engine/psps_points.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "board_test_support.h"
#include "scan/hardware/clock_table.h"
#include "scan/hardware/scan_geometry.h"
#include "vorlan/scanlib_spectroscopy.h"

namespace {

// Drives the exported add, remove and remove-all calls on the shared point list in sts_param.psps,
// then reads the list back through Points() and the logged complaints through Internal(). SetUp
// gives each test a 128-pixel image whose rectangle spans 0 to 127, so 128 is the first coordinate
// past the edge. The tests check return values, list contents and error texts together, since a
// return of 0 alone does not tell a refusal from an accepted call.
class PSPSPoints : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    sts_param.psps.PSPSImageSize = 2;  // 128 a side
    sts_param.psps.rect[0] = sts_param.psps.rect[1] = 0;
    sts_param.psps.rect[2] = sts_param.psps.rect[3] = 127;
  }
  static std::vector<std::pair<int, int>> Points() {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < sts_param.psps.nPoints; ++i)
      out.emplace_back(sts_param.psps.x[i], sts_param.psps.y[i]);
    return out;
  }
  // The texts of the internal errors logged so far, without their prefix.
  std::vector<std::string> Internal() const {
    std::vector<std::string> out;
    // The prefix is 16 characters long, so substr(16) leaves just the message; log entries without
    // the prefix are skipped.
    for (std::string e : Errors())
      if (e.rfind("Program error - ", 0) == 0) out.push_back(e.substr(16));
    return out;
  }
};

TEST_F(PSPSPoints, AddKeepsTheListSortedByRowThenColumn) {
  EXPECT_EQ(dl_pb_SPSParam_PSPS_Add(1, 50, 9), 1);
  EXPECT_EQ(dl_pb_SPSParam_PSPS_Add(1, 7, 20), 1);
  EXPECT_EQ(dl_pb_SPSParam_PSPS_Add(1, 3, 9), 1);
  EXPECT_EQ(dl_pb_SPSParam_PSPS_Add(0, 0, 0), 0);  // flags bit 0 clear: nothing added
  EXPECT_EQ(Points(), (std::vector<std::pair<int, int>>{{3, 9}, {50, 9}, {7, 20}}));
  EXPECT_TRUE(Internal().empty());
}

TEST_F(PSPSPoints, RefusedAddsReportAndChangeNothing) {
  ASSERT_EQ(dl_pb_SPSParam_PSPS_Add(1, 5, 5), 1);
  EXPECT_EQ(dl_pb_SPSParam_PSPS_Add(1, 128, 3), 0);
  EXPECT_EQ(dl_pb_SPSParam_PSPS_Add(1, 3, -1), 0);
  EXPECT_EQ(Points(), (std::vector<std::pair<int, int>>{{5, 5}}));
  // One point is already stored, so the i-th add makes i + 1 points. The add that fills the list
  // returns 0 although its point is kept: the result tells whether there is room for more, not
  // whether the point was taken.
  for (int i = 1; i < kPSPSMaxPoints; ++i)
    EXPECT_EQ(dl_pb_SPSParam_PSPS_Add(1, i, 100), i + 1 < kPSPSMaxPoints ? 1 : 0);
  EXPECT_EQ(dl_pb_SPSParam_PSPS_Add(1, 0, 0), 0);
  EXPECT_EQ(sts_param.psps.nPoints, 64);
  const std::vector<std::string> errors = Internal();
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0], "dl_SPSParam_PSPS_Add 128 3");
  EXPECT_EQ(errors[1], "dl_SPSParam_PSPS_Add 3 -1");
  EXPECT_EQ(errors[2], "dl_SPSParam_PSPS_Add 64");
}

TEST_F(PSPSPoints, RemoveTakesEveryPointWithinEightPixels) {
  // Seen from (10, 10), the points (18, 10) and (10, 2) lie exactly 8 pixels away and go, while
  // (19, 10) lies 9 away and stays.
  for (auto [x, y] : {std::pair{10, 10}, {18, 10}, {10, 2}, {19, 10}, {60, 60}})
    ASSERT_EQ(dl_pb_SPSParam_PSPS_Add(1, x, y), 1);
  EXPECT_EQ(dl_pb_SPSParam_PSPS_Remove(1, 10, 10), 1);
  EXPECT_EQ(Points(), (std::vector<std::pair<int, int>>{{19, 10}, {60, 60}}));
  // Three of five points went, so the two survivors move to the front and the vacated slots 2 to 4
  // are expected to hold -1.
  EXPECT_EQ(sts_param.psps.x[2], -1);
  EXPECT_EQ(sts_param.psps.y[4], -1);
  EXPECT_EQ(dl_pb_SPSParam_PSPS_Remove(1, 58, 62), 1);
  EXPECT_EQ(dl_pb_SPSParam_PSPS_Remove(1, 19, 10), 0);  // the last one
  // Same return as removing the last point, but on an empty list the call also logs the count, 0.
  EXPECT_EQ(dl_pb_SPSParam_PSPS_Remove(1, 19, 10), 0);
  EXPECT_EQ(Internal(), std::vector<std::string>{"dl_SPSParam_PSPS_Remove 0"});
}

TEST_F(PSPSPoints, RemoveAllOnAnEmptyListReportsTheCount) {
  // The return is 1 for a list that was already empty and 0 for one that was cleared.
  EXPECT_EQ(dl_pb_SPSParam_PSPS_RemoveAll(), 1);
  EXPECT_EQ(Internal(), std::vector<std::string>{"dl_SPSParam_PSPS_RemoveAll 0"});
  ASSERT_EQ(dl_pb_SPSParam_PSPS_Add(1, 1, 1), 1);
  EXPECT_EQ(dl_pb_SPSParam_PSPS_RemoveAll(), 0);
  EXPECT_EQ(sts_param.psps.nPoints, 0);
  EXPECT_EQ(sts_param.psps.x[0], -1);
}

TEST_F(PSPSPoints, ImageSizeCodes) {
  for (auto [code, np] : {std::pair{1u, 64}, {2u, 128}, {4u, 256}, {8u, 512}})
    EXPECT_EQ(PSPSGetNp(code), np);
  EXPECT_TRUE(Internal().empty());
  // An unknown code falls back to 128 pixels and is logged.
  EXPECT_EQ(PSPSGetNp(3), 128);
  EXPECT_EQ(Internal(), std::vector<std::string>{"PSPSGetNp PSPSImageSize=3"});
}

TEST_F(PSPSPoints, PositionTextGivesLengthsOfTheScan) {
  Open("DT3016");  // the settings read at the opening bring their own point list
  sts_param.psps.PSPSImageSize = 2;
  stm_setScanSize(1280.0);
  ASSERT_DOUBLE_EQ(stm_getScanSize(), 1280.0);
  HostString text;
  EXPECT_EQ(dl_SPSParam_PSPS_GetStr(64, 32, &text), 0);
  // 1280 nm over 128 pixels is 10 nm a pixel, so column 64 reads 0.640 um and row 32 reads 0.320
  // um.
  EXPECT_STREQ(text.c_str(), "Cursor Position 0.640 um 0.320 um [64,32]");
  // A null text pointer is accepted and gives the same return.
  EXPECT_EQ(dl_SPSParam_PSPS_GetStr(64, 32, nullptr), 0);
}

}  // namespace
