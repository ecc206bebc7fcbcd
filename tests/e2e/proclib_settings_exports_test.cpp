// proclib's settings, user, folder, record and text exports as the host
// calls them: keys, blocks and window placements written and read back,
// the user-information file, a second user's files deleted, the folders and
// file names the host asks for, the parameter dialog's record taken into a
// stored scan that is saved and opened again, the default cantilever, the
// number texts and the log, and the file check before a read or write.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "e2e/proclib_exports_fixture.h"
#include "vorlan/base_exports.h"
#include "vorlan/file_checks.h"
#include "vorlan/host_string.h"
#include "vorlan/proclib.h"
#include "vorlan/settings.h"

namespace {

namespace fs = std::filesystem;

class ProclibSettingsExports : public ProclibExports {
 protected:
  ProclibSettingsExports() : ProclibExports("proclib-settings-exports") {}
};

TEST_F(ProclibSettingsExports, KeysBlocksPlacementsAndUsers) {
  Run([&] {
    CALL(dl_SaveSettingString, "Colour", "blue");
    char text[32] = {};
    EXPECT_EQ(CALL(dl_LoadSettingString, "Colour", text, sizeof text, "none"), 4);
    EXPECT_STREQ(text, "blue");
    EXPECT_EQ(CALL(dl_LoadSettingString, "Missing", text, sizeof text, "none"), -1);
    EXPECT_STREQ(text, "none");

    WindowPlacementType block{44, 1, 2, {3, 4}, {5, 6}, 7, 8, 9, 10};
    CALL(dl_SaveSettingStruct, "Block", &block, sizeof block);
    WindowPlacementType read{};
    EXPECT_NE(CALL(dl_LoadSettingStruct, "Block", &read, sizeof read), 0u);
    EXPECT_EQ(std::memcmp(&read, &block, sizeof block), 0);
    EXPECT_EQ(CALL(dl_LoadSettingStruct, "NoBlock", &read, sizeof read), 0u);

    // A placement keeps the caller's size unless the saved one is asked.
    WindowPlacementType placement{44, 0, 1, {0, 0}, {0, 0}, 10, 20, 110, 220};
    CALL(dl_SaveWindowPosition, "Window", &placement);
    EXPECT_EQ(placement.showCmd, 5u);
    WindowPlacementType mine{44, 0, 1, {0, 0}, {0, 0}, 0, 0, 400, 300};
    EXPECT_NE(CALL(dl_LoadWindowPosition, "Window", &mine, false), 0u);
    EXPECT_EQ(mine.normalLeft, 10);
    EXPECT_EQ(mine.normalRight, 410);
    EXPECT_EQ(mine.normalBottom, 320);
    EXPECT_NE(CALL(dl_LoadWindowPosition, "Window", &mine, true), 0u);
    EXPECT_EQ(mine.normalRight, 110);

    // The user-information file: the user's section and "General".
    CALL(dl_SaveSystemString, 0, "Phone", "123");
    CALL(dl_SaveSystemString, 1, "Site", "lab");
    char system[32] = {};
    EXPECT_EQ(CALL(dl_LoadSystemString, 0, "Phone", system, sizeof system, "-"), 3u);
    EXPECT_STREQ(system, "123");
    CALL(dl_LoadSystemString, 1, "Site", system, sizeof system, "-");
    EXPECT_STREQ(system, "lab");
    CALL(dl_LoadSystemString, 0, "Site", system, sizeof system, "-");
    EXPECT_STREQ(system, "-") << "another section";

    // The user's settings file is named after the login; a second user's
    // files are deleted on request and the first user's stay.
    char file[260] = {};
    CALL(dl_GetUserFileName, file);
    EXPECT_NE(std::string(file).find("VorlanProc310-Admin.ini"), std::string::npos) << file;
    CALL(dl_UserID, "Bob");
    CALL(dl_SaveSettingString, "Colour", "red");
    CALL(dl_GetUserFileName, file);
    EXPECT_NE(std::string(file).find("VorlanProc310-Bob.ini"), std::string::npos) << file;
    CALL(dl_UserID, "Admin");
    CALL(dl_DeleteUserID, "Bob");
    CALL(dl_UserID, "Bob");
    EXPECT_EQ(CALL(dl_LoadSettingString, "Colour", text, sizeof text, "none"), -1);
    CALL(dl_UserID, "Admin");
    EXPECT_EQ(CALL(dl_LoadSettingString, "Colour", text, sizeof text, "none"), 4);
    EXPECT_STREQ(text, "blue");
  });
}

TEST_F(ProclibSettingsExports, FoldersRecordsTextsAndFileChecks) {
  Run([&] {
    EXPECT_NE(std::string(CALL(dl_GetColorDataDirectoryName)), "");
    char canti[260] = {};
    CALL(dl_GetCantiDataDirectoryName, canti);
    EXPECT_NE(std::string(canti).find("Cantilevers"), std::string::npos) << canti;
    char log[260] = {};
    CALL(dl_GetDataLogFileName, log, sizeof log);
    EXPECT_NE(std::string(log).find("vorlan_datalist.dat"), std::string::npos) << log;
    char cut[8] = {};
    CALL(dl_GetDataLogFileName, cut, sizeof cut);
    EXPECT_STREQ(cut, "") << "a path is never cut to fit";

    // The parameter dialog's record: title and comment into the item.
    ImageHeaderType* scan = OpenImage("scan", 64, [](int x, int) { return x; });
    wint_ParamParamType param{};
    CALL(dl_GetParamParam, &param);
    EXPECT_STREQ(param.title, "scan");
    EXPECT_EQ(param.kind, 1u);
    std::strcpy(param.title, "renamed");
    std::strcpy(param.comment[0], "first comment");
    CALL(dl_SetParamParam, &param);
    EXPECT_STREQ(scan->title, "renamed");
    EXPECT_STREQ(scan->comment[0], "first comment");
    ImageHeaderType* again = SaveAndReopen("renamed");
    EXPECT_STREQ(again->title, "renamed");
    HostString name;
    CALL(dl_GetImageFileName, again, &name, true, true);
    EXPECT_STREQ(name.c_str(), "renamed");
    CALL(dl_GetImageFileName, nullptr, &name, false, false);
    EXPECT_EQ(std::string(name.c_str()), P("renamed.tif"));
    HostString desc;
    EXPECT_EQ(CALL(dl_GetDataDescriptor, 1, &desc, 0, 0), 1) << "the current item";
    EXPECT_NE(std::string(desc.c_str()).find("renamed"), std::string::npos) << desc.c_str();
    EXPECT_EQ(CALL(dl_GetDataDescriptor, 0, &desc, 0, 0), 2);
    EXPECT_EQ(CALL(dl_GetDataDescriptor, 5, &desc, 0, 0), 4);

    // The default cantilever: the defaults, the host's tail kept.
    wint_CantileverParamType canti_rec{};
    canti_rec.unused364[0] = 0x5A;
    EXPECT_EQ(CALL(dl_SetDefaultCantiParam, &canti_rec), 0);
    EXPECT_STREQ(canti_rec.name, "No Name");
    EXPECT_EQ(canti_rec.calibration.forceOffset, 2.0);
    EXPECT_EQ(canti_rec.calibration.frictionDivisor, 40.0);
    EXPECT_EQ(canti_rec.calibration.group4Value, 8.0);
    EXPECT_EQ(canti_rec.unused364[0], 0x5A);

    // Number texts and the log.
    HostString number;
    CALL(dl_Int2Str, -1234567, &number);
    EXPECT_STREQ(number.c_str(), "-1,234,567");
    CALL(dl_Double2Str, 0.0, &number);
    EXPECT_STREQ(number.c_str(), "0.0000");
    CALL(dl_Double2Str, 1234.5, &number);
    EXPECT_STREQ(number.c_str(), "1234.5");
    CALL(dl_Log2Disk, "host line %d", 42);
    EXPECT_TRUE(Logged(">  host line 42"));

    // The check before a read or a write: an existing file reads; a new
    // file can be made where the folder exists, and is not left behind.
    EXPECT_NE(CALL(dl_CanOpenFile, P("renamed.tif").c_str(), 1), 0);
    EXPECT_EQ(CALL(dl_CanOpenFile, P("none.tif").c_str(), 1), 0);
    EXPECT_NE(CALL(dl_CanOpenFile, P("new.tif").c_str(), 0), 0);
    EXPECT_FALSE(fs::exists(home_ / "new.tif"));
    EXPECT_EQ(CALL(dl_CanOpenFile, P("no/such/new.tif").c_str(), 0), 0);
  });
}

}  // namespace
