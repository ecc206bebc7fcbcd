/*
 * Checks the list of process codes kept in an image record, and the table that turns a code into a
 * name. Codes are appended in order and end with a zero byte, so a lookup can stop there. Null
 * records and indices outside the table must give a defined answer.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "base/history.h"
#include "base/image_header.h"
#include "base/items_test_support.h"

namespace {

TEST(History, AppendsCodesAndDropsTheOldestBeyondFortyNine) {
  ImageHeaderType im{};
  AddImProc2List(&im, 61);
  EXPECT_EQ(im.history[0], 61);
  EXPECT_EQ(im.history[1], 0);

  std::memset(im.history, 0, sizeof im.history);
  for (int c = 1; c <= 49; ++c) AddImProc2List(&im, static_cast<u8>(c));
  AddImProc2List(&im, 100);
  // The codes 1 to 49 fill slots 0 to 48. Adding 100 moves them down by one and drops code 1, so
  // slot 0 holds 2 and slot 47 holds 49.
  for (int i = 0; i < 48; ++i) ASSERT_EQ(im.history[i], i + 2) << i;
  EXPECT_EQ(im.history[48], 100);
  EXPECT_EQ(im.history[49], 0);
  EXPECT_TRUE(SeeIfProcessDone(&im, 100));
  EXPECT_TRUE(SeeIfProcessDone(&im, 2));
  EXPECT_FALSE(SeeIfProcessDone(&im, 1));
}

TEST(History, ReadsAnUnterminatedHistoryFromAFileSafely) {
  ImageHeaderType im{};
  std::memset(im.history, 7, sizeof im.history);
  AddImProc2List(&im, 9);
  EXPECT_EQ(im.history[48], 9);
  // The append writes the missing end mark itself, so the lookup that follows has a place to stop.
  EXPECT_EQ(im.history[49], 0);
  EXPECT_TRUE(SeeIfProcessDone(&im, 7));
}

TEST(History, NamesProcessCodesAndOutOfRangeIndices) {
  const struct {
    int index;
    const char* name;
  } cases[] = {{-1, "Img Proc Str Error"},
               {122, "Img Proc Str Error"},
               {0, "Low 3x3 filter"},
               {13, "Diag \\ Edge"},
               {60, "FFT"},
               {120, "Subtract manual plane"},
               {121, "Img Proc Str Error"},
               {23, "Multiply"},
               {32, "Multiply"}};
  for (const auto& c : cases) EXPECT_STREQ(GetImProcName(c.index), c.name) << c.index;
}

class HistoryReports : public ItemsTest {};

TEST_F(HistoryReports, NullRecordsAreInternalErrorsAndTheTableChecksClean) {
  AddImProc2List(nullptr, 1);
  EXPECT_FALSE(SeeIfProcessDone(nullptr, 1));
  CheckImProcTable();
  EXPECT_EQ(Reports("AddImProc2List"), 1u);
  EXPECT_EQ(Reports("SeeIfProcessDone"), 1u);
  EXPECT_EQ(Reports("CHECK IM_PSTR"), 0u);
}

}  // namespace
