/*
 * Checks that the settings file carries a set of global blocks out and back, and that a file which
 * is refused changes none of the values watched. The fixture puts a recognisable value into each
 * of five blocks; a test saves them, overwrites them with Spoil, loads, and then expects either
 * the first values or Untouched. Saving and loading both need ControllerOpen to be set. Failures
 * appear as message boxes, which Reported looks up in the default UI's journal.
 */
#include "scan/engine/config_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/file_fault_support.h"
#include "platform/safe_file.h"
#include "platform/ui.h"
#include "scan/engine/spm_condition.h"
#include "scan/hardware/clock_table.h"
#include "scan/hardware/controller_port.h"
#include "scan/hardware/option_flags.h"
#include "scan/lockin/lockin_params.h"
#include "support/product_folder.h"
#include "support/read_file.h"

namespace fs = std::filesystem;

namespace {

class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = UseProductFolder("configfile");
    fs::create_directories(home_);
    vorlan::platform::SetUi(nullptr);
    vorlan::platform::DefaultUi().ClearJournal();
    // An open controller whose state capture stays away from the board.
    ControllerOpen = 1;
    NoSpmFlag = 1;
    qvSTM.bias = 1.25;
    // Values deep inside an array, here and in LIAParams, make a wrong element size or order show
    // up in the offsets checked later.
    SavedSPMConditions[6].current = 0.5;
    sts_param.iv.nPoints = 300;
    LIAOptions.driveBit0 = 0x5A;
    LIAParams.pair[4][1].timeConstant = 0.01;
  }
  void TearDown() override {
    ControllerOpen = 0;
    NoSpmFlag = 0;
    fs::remove_all(home_);
  }

  void Write(const fs::path& p, const std::string& bytes) const {
    std::ofstream(p, std::ios::binary) << bytes;
  }
  static bool Reported(const std::string& text) {
    for (const auto& box : vorlan::platform::DefaultUi().Journal())
      if (box.text.find(text) != std::string::npos) return true;
    return false;
  }
  // Changes every block away from what the file holds.
  static void Spoil() {
    qvSTM.bias = -3.0;
    SavedSPMConditions[6].current = 9.0;
    sts_param.iv.nPoints = 64;
    LIAOptions.driveBit0 = 0;
    LIAParams.pair[4][1].timeConstant = 1.0;
  }
  // Has to name the same values as Spoil. Exact comparison works because they are assigned and not
  // computed.
  static bool Untouched() {
    return qvSTM.bias == -3.0 && SavedSPMConditions[6].current == 9.0 &&
           sts_param.iv.nPoints == 64 && LIAOptions.driveBit0 == 0 &&
           LIAParams.pair[4][1].timeConstant == 1.0;
  }

  fs::path home_;
};

TEST_F(ConfigFileTest, WritesTheBlocksAtTheirOffsetsAndReadsThemBack) {
  SaveConfigFile(kCrashRecoveryConfig);
  const std::string file = ReadFile(home_ / "TempSetting.cfg");
  ASSERT_EQ(file.size(), kConfigFileBytes);
  // The literal is split because "\042" in one piece would be read as a single octal escape. The
  // explicit length keeps the embedded zero bytes: 4 + 3 = 7.
  EXPECT_EQ(file.substr(0, 7), std::string("700\0"
                                           "42\0",
                                           7));
  f64 bias = 0;
  std::memcpy(&bias, file.data() + 7 + offsetof(SPMCondition, bias), sizeof bias);
  EXPECT_EQ(bias, 1.25);
  f64 current = 0;
  // The current condition takes 784 bytes after the 7-byte header, so the saved ones start at 791.
  // Entry 6 begins at 791 + 4704 = 5495 and ends at 6279, where the curve block starts.
  std::memcpy(&current, file.data() + 791 + 6 * 784 + offsetof(SPMCondition, current), 8);
  EXPECT_EQ(current, 0.5);
  u32 points = 0;
  std::memcpy(&points, file.data() + 6279 + offsetof(CSPSCurveParam, nPoints), 4);
  EXPECT_EQ(points, 300u);
  EXPECT_EQ(static_cast<u8>(file[24048]), 0x5A);
  f64 tc = 0;
  // pair[4][1] is element 4 * 2 + 1 = 9 in storage order, each element taking 134 bytes.
  std::memcpy(&tc, file.data() + 24362 + 9 * 134 + 14, 8);
  EXPECT_EQ(tc, 0.01);
  // Saving goes through a temporary file, which must be gone once the save has succeeded.
  EXPECT_FALSE(fs::exists(home_ / "TempSetting.cfg.tmp"));

  // Without this, a load that did nothing would pass the checks below.
  Spoil();
  LoadConfigFile(kCrashRecoveryConfig);
  EXPECT_EQ(qvSTM.bias, 1.25);
  EXPECT_EQ(SavedSPMConditions[6].current, 0.5);
  EXPECT_EQ(sts_param.iv.nPoints, 300u);
  EXPECT_EQ(LIAOptions.driveBit0, 0x5A);
  EXPECT_EQ(LIAParams.pair[4][1].timeConstant, 0.01);
  EXPECT_TRUE(vorlan::platform::DefaultUi().Journal().empty());
}

TEST_F(ConfigFileTest, CurveSourcesTheInstrumentDoesNotOfferAreStoredAsTopography) {
  sts_param.iv.dataSource = 0x40000;  // the pre-scan source: only with "/MORE "
  sts_param.sv.dataSource = 2;        // no such source bit
  sts_param.is.dataSource = 8;
  SaveConfigFile(kCrashRecoveryConfig);
  // No load has taken place, so these values show that saving corrects the live parameters and not
  // just the file. A source that is offered, such as 8, stays.
  EXPECT_EQ(sts_param.iv.dataSource, 1u);
  EXPECT_EQ(sts_param.sv.dataSource, 1u);
  EXPECT_EQ(sts_param.is.dataSource, 8u);
}

TEST_F(ConfigFileTest, RefusesOldRevisionsAndWrongSizesWithoutChangingAnything) {
  SaveConfigFile("C:\\Vorlan\\good.cfg");
  const std::string good = ReadFile(home_ / "good.cfg");
  ASSERT_EQ(good.size(), kConfigFileBytes);
  std::string old = good;
  // The replacement has the same length, so the revision is the sole reason left for refusing this
  // file.
  old.replace(0, 4, std::string("607\0", 4));
  // A saved controller state with a channel count the code cannot index.
  std::string states = good;
  const i32 channels = 1000;
  // Entry 3 of the saved conditions is changed in place. Size and header stay valid, so the
  // contents themselves have to be checked.
  std::memcpy(states.data() + 791 + 3 * 784 + offsetof(SPMCondition, adc) +
                  offsetof(CADCChannel, nChannels),
              &channels, sizeof channels);
  // The five-byte case ends inside the 7-byte header.
  const std::string cases[] = {old, good.substr(0, kConfigFileBytes - 1), good + "x",
                               good.substr(0, 5), states};
  for (const std::string& bytes : cases) {
    Write(home_ / "bad.cfg", bytes);
    vorlan::platform::DefaultUi().ClearJournal();
    // Set again in each round, so that one file wrongly accepted does not disturb the verdict on
    // the next.
    Spoil();
    LoadConfigFile("C:\\Vorlan\\bad.cfg");
    EXPECT_TRUE(Untouched()) << bytes.size();
    EXPECT_TRUE(Reported("Error on reading configuration file")) << bytes.size();
  }
}

TEST_F(ConfigFileTest, NothingWithoutAPathOrAnOpenController) {
  dl_pb_SaveConfig(nullptr);
  dl_pb_LoadConfig(nullptr);
  EXPECT_TRUE(fs::is_empty(home_));

  ControllerOpen = 0;
  dl_pb_SaveConfig(kCrashRecoveryConfig);
  EXPECT_FALSE(fs::exists(home_ / "TempSetting.cfg"));
  // Opened briefly so that a valid file exists; the load below is then refused for the closed
  // controller and not for a missing file.
  ControllerOpen = 1;
  SaveConfigFile(kCrashRecoveryConfig);
  ControllerOpen = 0;
  Spoil();
  LoadConfigFile(kCrashRecoveryConfig);
  EXPECT_TRUE(Untouched());
  // Unlike a bad file, a closed controller is passed over without a box.
  EXPECT_TRUE(vorlan::platform::DefaultUi().Journal().empty());
}

// The file sits in a folder of its own: the failure's report may go to a
// log in the product folder.
TEST_F(ConfigFileTest, AFailedSaveKeepsTheFileItReplaces) {
  fs::create_directories(home_ / "settings");
  const fs::path target = home_ / "settings" / "TempSetting.cfg";
  file_faults::ExpectEveryFaultKeepsOldFile("TempSetting.cfg", target, [] {
    // The callback reports success to the helper, judged by whether the save added a box to the
    // journal.
    const std::size_t boxes = vorlan::platform::DefaultUi().Journal().size();
    SaveConfigFile("C:\\Vorlan\\settings\\TempSetting.cfg");
    return vorlan::platform::DefaultUi().Journal().size() == boxes;
  });
  EXPECT_TRUE(Reported("Not enough disk space"));
}

TEST_F(ConfigFileTest, FileErrorsAreReportedAndKeepWhatWasThere) {
  LoadConfigFile("C:\\Vorlan\\missing.cfg");
  EXPECT_TRUE(Reported("Unable to open file"));

  // A target that cannot be replaced: the open is refused, the folder stays
  // and no temporary file is left behind.
  vorlan::platform::DefaultUi().ClearJournal();
  // The target's name belongs to a folder that is not empty, so no file can take its place.
  fs::create_directories(home_ / "busy.cfg" / "inside");
  SaveConfigFile("C:\\Vorlan\\busy.cfg");
  EXPECT_TRUE(Reported("Unable to open file"));
  EXPECT_TRUE(fs::is_directory(home_ / "busy.cfg" / "inside"));
  // The search covers the target's own folder.
  for (const auto& entry : fs::directory_iterator(home_))
    EXPECT_FALSE(vorlan::platform::IsSafeFileTempName(entry.path().filename().string()));

  vorlan::platform::DefaultUi().ClearJournal();
  // Missing parent folders are not created; the save reports the same error as for a target it
  // cannot open.
  SaveConfigFile("C:\\Vorlan\\no\\such\\folder.cfg");
  EXPECT_TRUE(Reported("Unable to open file"));
}

}  // namespace
