// proclib's file finder as the host calls it: eighteen stored scans saved
// in a folder, the search record set and read back, the list built, paged
// forward and back and from an entry, its entries described, a thumbnail
// pointed at and opened, and the finder left with its list freed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "e2e/proclib_exports_fixture.h"
#include "vorlan/proclib_find_file.h"

namespace {

namespace fs = std::filesystem;

class ProclibFindFileExports : public ProclibExports {
 protected:
  ProclibFindFileExports() : ProclibExports("proclib-find-file-exports") {}
};

TEST_F(ProclibFindFileExports, ListBuiltPagedDescribedAndOpened) {
  Run([&] {
    fs::create_directories(home_ / "found");
    for (int i = 0; i < 18; ++i) {
      char stem[32];
      std::snprintf(stem, sizeof stem, "found/scan%02d", i);
      OpenImage(stem, 16, [i](int x, int) { return static_cast<std::uint16_t>(i * 1000 + x); });
      ASSERT_EQ(CALL(dl_SaveData, 1, P(stem).c_str(), 'x', false), 0);
    }
    host_->Ui().SetRule("Close all data ?", vorlan::platform::kIdOk);
    CALL(dl_EraseAllData);

    wint_FindFileParamType p{};
    CALL(dl_GetFindFileParam, &p);
    EXPECT_EQ(p.flag421, 1);
    p.includeSubfolders = 0;
    p.images = 1;
    std::snprintf(p.searchMask, sizeof p.searchMask, "%s", (home_ / "found" / "*.tif").c_str());
    CALL(dl_SetFindFileParam, &p);
    wint_FindFileParamType got{};
    CALL(dl_GetFindFileParam, &got);
    EXPECT_STREQ(got.searchMask, p.searchMask);

    CALL(dl_pb_FindFileBuild);
    EXPECT_EQ(CALL(dl_GetCurrentFileListNum), 0);
    CALL(dl_GetFindFileParam, &got);
    EXPECT_EQ(got.prevPage, 2u);
    EXPECT_EQ(got.nextPage, 1u);
    char text[256];
    EXPECT_EQ(CALL(dl_FindFileGetDesc, 0, text), 1) << "on the shown page";
    EXPECT_EQ(fs::path(text).parent_path(), home_ / "found");
    EXPECT_EQ(CALL(dl_FindFileGetDesc, 17, text), 2);
    std::strcpy(text, "kept");
    EXPECT_EQ(CALL(dl_FindFileGetDesc, 18, text), 4);
    EXPECT_STREQ(text, "kept");
    ASSERT_NE(CALL(dl_GetFindFileImagePtr, 0), nullptr);
    ASSERT_NE(CALL(dl_GetFindFileImagePtr, 15), nullptr);

    EXPECT_FALSE(CALL(dl_pb_FindFileNext)) << "the last entry is on the next page";
    EXPECT_EQ(CALL(dl_GetCurrentFileListNum), 16);
    EXPECT_NE(CALL(dl_GetFindFileImagePtr, 1), nullptr);
    EXPECT_EQ(CALL(dl_GetFindFileImagePtr, 2), nullptr) << "an empty cell";
    CALL(dl_pb_FindFilePrev);
    EXPECT_EQ(CALL(dl_GetCurrentFileListNum), 0);
    CALL(dl_FindFileSetCurrent, 2, false);
    EXPECT_EQ(CALL(dl_GetCurrentFileListNum), 2);
    ImageHeaderType* cell = CALL(dl_GetFindFileImagePtr, 0);
    ASSERT_NE(cell, nullptr);

    // The left button on the first cell opens its file as the current item.
    const int entry = CALL(dl_FindFile_VFS, 10, 10, 1);
    EXPECT_EQ(entry, 2);
    ASSERT_NE(Current(), nullptr);
    CALL(dl_FindFileGetDesc, 2, text);
    EXPECT_STREQ(Current()->path, text);

    CALL(dl_FindFileFinish);
    EXPECT_EQ(CALL(dl_GetFindFileImagePtr, 0), nullptr) << "the page's items are freed";
  });
}

}  // namespace
