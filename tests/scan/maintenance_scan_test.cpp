// The maintenance scan on the simulated instrument: set 1 keeps the last of
// each step's scans as 1-Step4.tif to 1-Step5.tif in its step order after
// discarding 7 or 5 scans, the progress dialog follows the steps and stays
// until it is closed, set 2 shows four boxes, and the start without the
// automatic title is a plain repeated scan.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/acquisition_modes.h"
#include "scan/interface/calibration_exports.h"
#include "scan/procedures/maintenance_scan.h"
#include "scan_engine_support.h"
#include "vorlan/scanlib_calibration.h"
#include "vorlan/scanlib_maintenance.h"

namespace {

namespace fs = std::filesystem;
namespace pf = vorlan::platform;

class MaintenanceScanTest : public ScanEngineTest {
 protected:
  // The sequence and the calibration are reset before the install, so that no step or count of an
  // earlier test carries over.
  void SetUp() override {
    ScanEngineTest::SetUp();
    Mode(acq::kImage128);
    ResetMaintenanceScan();
    ResetMaintenanceCalibration();
    InstallMaintenanceScan();
    wint_SPMCalMaintenanceType record{1, 1, 1};
    // Called with -1, the function takes the record in, despite its name; the tests below call it
    // with 0 to read the values back.
    ASSERT_EQ(dl_GetSPMCalMaintenanceParam(&record, -1), 0);
    Maintenance(true);
    // Without the automatic title the start would be a plain repeated scan and no sequence would
    // run, as the last test shows.
    qvSTM.AutoTitle = 1;
  }
  void TearDown() override {
    ResetMaintenanceScan();
    ResetMaintenanceCalibration();
    SetScanObjectLinks({});
    ScanEngineTest::TearDown();
  }
  fs::path Folder() const { return home_ / "Maintenance"; }
};

TEST_F(MaintenanceScanTest, SetOneSavesItsStepImagesInItsOrder) {
  StartMaintenanceScan(1);
  ASSERT_TRUE(dl_IsMaintenanceScanning());
  ASSERT_EQ(ScanMode.load(), kScanScanning) << testing::PrintToString(Errors());
  std::vector<std::string> saved;
  std::map<int, int> discarded;  // step -> scans discarded before its image
  // The limit on ticks ends the loop if a step never saves its image; the comparison of names then
  // fails instead of the test hanging.
  for (int tick = 0; tick < 200000 && saved.size() < 8; ++tick) {
    // Read before the tick, because the tick may already move on to the next step.
    const int step = MaintenanceScanSequence.step;
    // The count starts over with a new step, so the highest value seen is kept per step: step 4
    // climbs to 7 and stays there in the map after step 3 has begun.
    discarded[step] =
        std::max(discarded[step], static_cast<int>(MaintenanceScanSequence.progress.scansDone));
    Tick();
    // The folder may not exist before the first image is saved, and directory_iterator would throw
    // on it.
    if (!fs::is_directory(Folder())) continue;
    // A directory is listed in no particular order. Looking after every tick and appending just
    // the new names gives the order in which the files were saved.
    for (const auto& entry : fs::directory_iterator(Folder())) {
      const std::string name = entry.path().filename().string();
      if (std::find(saved.begin(), saved.end(), name) == saved.end()) saved.push_back(name);
    }
  }
  EXPECT_EQ(saved,
            (std::vector<std::string>{"1-Step4.tif", "1-Step3.tif", "1-Step2.tif", "1-Step1.tif",
                                      "1-Step8.tif", "1-Step7.tif", "1-Step6.tif", "1-Step5.tif"}));
  // The first step of each half, 4 and 8, discards 7 scans and the six others discard 5.
  EXPECT_EQ(discarded,
            (std::map<int, int>{{4, 7}, {3, 5}, {2, 5}, {1, 5}, {8, 7}, {7, 5}, {6, 5}, {5, 5}}));
  // The loop above ends as soon as the eighth file is seen, when the last scan may still be
  // running.
  TickWhile(kScanScanning);
  EXPECT_EQ(ScanMode.load(), kScanIdle);
  // The dialog stays, finished, until it is closed.
  ASSERT_TRUE(dl_IsMaintenanceScanning());
  MaintenanceScanDlg* dialog = MaintenanceDialog();
  EXPECT_EQ(dialog->ControlText(MaintenanceScanDlg::kStatus), "All step's scans finished.");
  EXPECT_TRUE(dialog->IsShown(MaintenanceScanDlg::kFinish));
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(dialog->IsChecked(MaintenanceScanDlg::kFirstStep + i));
  wint_SPMCalMaintenanceType record{};
  dl_GetSPMCalMaintenanceParam(&record, 0);
  EXPECT_EQ(record.testPosition1, 1);
  EXPECT_EQ(record.testPosition2, 1);
  dialog->Input(MaintenanceScanDlg::kFinish);
  EXPECT_FALSE(dl_IsMaintenanceScanning());
}

TEST_F(MaintenanceScanTest, TheDialogShowsTheStepsAndRefusesASecondStart) {
  StartMaintenanceScan(2);
  MaintenanceScanDlg* dialog = MaintenanceDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->Caption(), "Autoscan progress");
  EXPECT_EQ(dialog->ControlText(MaintenanceScanDlg::kStatus), "Now executing step1's scan (0/5).");
  // The row has eight boxes; set 2 has four steps, so boxes 4 to 7 are hidden.
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(dialog->IsShown(MaintenanceScanDlg::kFirstStep + i), i < 4) << i;
  EXPECT_FALSE(dialog->IsShown(MaintenanceScanDlg::kFinish));
  // The person cannot tick a box, nor close the dialog by Enter or Escape.
  dialog->Input(MaintenanceScanDlg::kFirstStep);
  // The boxes report progress, so input on one changes nothing.
  EXPECT_FALSE(dialog->IsChecked(MaintenanceScanDlg::kFirstStep));
  dialog->Input(pf::kIdCancel);
  dialog->Input(pf::kInputClose);
  EXPECT_TRUE(dl_IsMaintenanceScanning());
  wint_SPMCalMaintenanceType record{};
  dl_GetSPMCalMaintenanceParam(&record, 0);
  EXPECT_EQ(record.activeSet, 2);
  EXPECT_EQ(record.testPosition2, 1);

  // Empties the journal so that the one box counted below is the refusal of the second start.
  pf::DefaultUi().ClearJournal();
  dl_pb_MaintenanceStartScan();
  ASSERT_EQ(Boxes().size(), 1u);
  // The text asks for the dialog of the running automatic measurement to be closed before a scan
  // is started.
  EXPECT_EQ(Boxes()[0].text, "スキャン開始前に自動測定実行中ダイアログを閉じてください");
  // Aborting does what Cancel and Close could not: it takes the dialog away and stops the scan.
  dl_pb_MaintenanceAbortScan(false);
  EXPECT_FALSE(dl_IsMaintenanceScanning());
  EXPECT_NE(ScanMode.load(), kScanScanning);
}

TEST_F(MaintenanceScanTest, WithoutTheAutomaticTitleTheStartIsAPlainRepeatedScan) {
  qvSTM.AutoTitle = 0;
  StartMaintenanceScan(1);
  EXPECT_FALSE(dl_IsMaintenanceScanning());
  EXPECT_EQ(ScanMode.load(), kScanScanning);
  // Zero scans per step shows that the sequence was never set up, although a scan is running.
  EXPECT_EQ(MaintenanceScanSequence.progress.scansPerStep, 0);
}

}  // namespace
