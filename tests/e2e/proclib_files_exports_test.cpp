// proclib's data-item and file exports as the host calls them: stored
// scans and a spectrum opened, stepped through by item and by kind, picked
// by index and for saving, saved under a filtered name with the choice of
// the next item, erased one by one and all but the current, the load report
// switched, and a numbered series replayed with each file's time stamp.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "e2e/proclib_exports_fixture.h"
#include "proc/interface/ap_slots.h"
#include "vorlan/proclib_display.h"

namespace {

namespace ap = vorlan::proc::ap;
namespace ui = vorlan::platform;

class ProclibFilesExports : public ProclibExports {
 protected:
  ProclibFilesExports() : ProclibExports("proclib-files-exports") {}
  std::string Title() { return Current() ? Current()->title : ""; }
};

TEST_F(ProclibFilesExports, StepPickSaveAndErase) {
  Run([&] {
    EXPECT_EQ(CALL(dl_IsCurrentDataTypeImage), 0) << "no current item";
    ImageHeaderType* a = OpenImage("a", 16, [](int x, int) { return x; });
    ImageHeaderType* s = OpenSpectrum("s", Ramp(8, 0, 1), Ramp(8, 0, 1));
    ImageHeaderType* b = OpenImage("b", 16, [](int x, int) { return 2 * x; });
    EXPECT_EQ(Items(), 3);
    EXPECT_NE(CALL(dl_IsCurrentDataTypeImage) & 0x2, 0);
    CALL(dl_SetCurrentImagePtr, s);
    EXPECT_EQ(Current(), s);
    EXPECT_EQ(CALL(dl_IsCurrentDataTypeImage) & 0x2, 0) << "a spectrum";

    // By item and by the other kind.
    CALL(dl_SetCurrentImagePtr, a);
    CALL(dl_NextData1);
    EXPECT_EQ(Current(), s);
    CALL(dl_NextData1);
    EXPECT_EQ(Current(), b);
    CALL(dl_PreviousData1);
    EXPECT_EQ(Current(), s);
    // By kind: the nearest item of the current one's class.
    CALL(dl_SetCurrentImagePtr, a);
    CALL(dl_NextDataType1);
    EXPECT_EQ(Current(), b) << "the next image";
    CALL(dl_PreviousDataType1);
    EXPECT_EQ(Current(), a) << "the previous image";
    CALL(dl_PreviousDataType1);
    EXPECT_EQ(Current(), a) << "none before it: it stays";
    CALL(dl_SetDataItem, 0);
    EXPECT_EQ(Current(), a);
    CALL(dl_SetDataItem, 7);
    EXPECT_EQ(Current(), a) << "no such item";
    EXPECT_TRUE(Logged("SetDataItem 7"));

    // The host's pick for saving among the images (index 1: "b").
    Answers().QueueAnswer("1");
    EXPECT_EQ(CALL(dl_SelectDataForSaving), 1);
    EXPECT_EQ(Current(), b);
    Answers().QueueAnswer("-1");
    EXPECT_EQ(CALL(dl_SelectDataForSaving), -1);
    EXPECT_EQ(Current(), b);

    // Saved under the letters, digits and "_" of the name, then the next
    // choice is cancelled: 1.
    Answers().QueueAnswer("-1");
    EXPECT_EQ(CALL(dl_pb_SaveDataAndRepeat, 1, "b-x.y_1", 'x'), 1);
    const std::string saved = (home_ / "bxy_1.tif").string();
    ASSERT_TRUE(std::filesystem::exists(saved)) << "saved as " << saved;
    ASSERT_EQ(CALL(dl_OpenSTMData, 1, saved.c_str()), 0);
    EXPECT_EQ(Pixels(Current()), Pixels(b));
    ImageHeaderType* reopened = Current();

    // Erasing asks; the next (or previous) item becomes current.
    CALL(dl_SetCurrentImagePtr, s);
    host_->Ui().QueueAnswer(ui::kIdOk);
    CALL(dl_EraseDataNext);
    EXPECT_EQ(Items(), 3);
    EXPECT_EQ(Current(), b);
    EXPECT_TRUE(Boxed("Close current spectrum ?"));
    host_->Ui().QueueAnswer(ui::kIdOk);
    CALL(dl_EraseDataPrevious);
    EXPECT_EQ(Items(), 2);
    EXPECT_EQ(Current(), a);
    host_->Ui().QueueAnswer(ui::kIdCancel);
    CALL(dl_EraseDataPrevious);
    EXPECT_EQ(Items(), 2) << "cancelled";
    CALL(dl_SetCurrentImagePtr, reopened);
    host_->Ui().QueueAnswer(ui::kIdOk);
    CALL(dl_EraseAllDataExceptCurrent);
    EXPECT_EQ(Items(), 1);
    EXPECT_EQ(Current(), reopened);

    // The square of a length unit: the stand-in's start-up names no
    // European or Korean language.
    EXPECT_EQ(std::string(CALL(dl_AreaUnits)), "^2");
  });
}

TEST_F(ProclibFilesExports, LoadReportAndReplayOfASeries) {
  Run([&] {
    // With the flag 0 an image saved for the 3-D view is announced to the
    // host when it is loaded; with the flag set it is only shown.
    ImageHeaderType* im = OpenImage("first", 16, [](int x, int) { return x; });
    ASSERT_EQ(CALL(dl_SaveWindow, P("view").c_str(), nullptr, 8, 0, kSaveWindowTiff), 0);
    CALL(dl_SetLoadReportFlag, 0);
    const std::size_t announced = Proc().GetJournal().Count(ap::kAnnounceDataItem);
    ASSERT_EQ(CALL(dl_OpenSTMData, 1, P("view.tif").c_str()), 0);
    EXPECT_EQ(Proc().GetJournal().Count(ap::kAnnounceDataItem), announced + 1);
    CALL(dl_SetLoadReportFlag, 1);
    ASSERT_EQ(CALL(dl_OpenSTMData, 1, P("view.tif").c_str()), 0);
    EXPECT_EQ(Proc().GetJournal().Count(ap::kAnnounceDataItem), announced + 1);
    CALL(dl_SetLoadReportFlag, 0);

    // Three numbered files (two digits from 00), each with its acquisition
    // time.
    for (int i = 1; i <= 3; ++i) {
      CALL(dl_SetCurrentImagePtr, im);
      im->acqStart = 1000u * static_cast<std::uint64_t>(i);
      char stem[16];
      std::snprintf(stem, sizeof stem, "a%02d", i - 1);
      ASSERT_EQ(CALL(dl_SaveData, 1, P(stem).c_str(), 'x', false), 0);
    }
    const int items = Items();
    EXPECT_EQ(CALL(dl_ReplayInitialise, P("a00.tif").c_str()), 3);
    const FileTimeType second = CALL(dl_ReplayDisplay, 1);
    EXPECT_EQ(second.lowDateTime, 2000u);
    EXPECT_EQ(CALL(dl_ReplayDisplay, 2).lowDateTime, 3000u);
    const FileTimeType past = CALL(dl_ReplayDisplay, 3);
    EXPECT_EQ(past.lowDateTime | past.highDateTime, 0u) << "past the last file";
    EXPECT_EQ(Items(), items) << "replayed items are not kept";
    EXPECT_EQ(CALL(dl_ReplayInitialise, P("b00.tif").c_str()), 0);
  });
}

}  // namespace
