/*
 * Takes the scanner through a fixed order of calibration steps while the engine repeats its scan.
 * StartMaintenanceScan sets up MaintenanceScanSequence, applies the first calibration, opens the
 * dialog and starts the scan; the engine then reports back through MaintenanceScanStep, which
 * moves the sequence on and refreshes the dialog. InstallMaintenanceScan must have linked these
 * functions to the engine beforehand. The existence of g_dialog is what marks a sequence as
 * active, even after its last step.
 */
#include "scan/procedures/maintenance_scan.h"

#include <cstdio>
#include <memory>

#include "base/errors.h"
#include "base/messages.h"
#include "base/timers.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "scan/engine/context_help.h"
#include "scan/engine/scan_actions.h"
#include "scan/hardware/controller_links.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/spm_condition_record.h"
#include "vorlan/scanlib_calibration.h"
#include "vorlan/scanlib_maintenance.h"

MaintenanceSequence MaintenanceScanSequence;

namespace {

namespace pf = vorlan::platform;

constexpr i32 kHelpTopic = 112;
constexpr std::size_t kMaxPath = 260;

std::unique_ptr<MaintenanceScanDlg> g_dialog;
// A dialog closed from its own button lives until the next close or start.
std::unique_ptr<MaintenanceScanDlg> g_retired;

i16 StepsOfSet(u16 set) { return set == 1 ? 8 : 4; }

// The step after the one done, by the steps still to go.
i16 NextStep(u16 set, i16 to_go, i16 step) {
  // The index is the count already lowered for the step just done. Set 1 starts at step 4 with 8
  // to go, so 7 gives step 3, and the order goes on 2, 1, 8, 7, 6, 5. Index 0 is not reached, as
  // the test below returns the current step.
  static const i16 kSet1[8] = {0, 5, 6, 7, 8, 1, 2, 3};  // by steps to go 0..7
  static const i16 kSet2[4] = {0, 4, 3, 2};
  if (to_go <= 0) return step;
  if (set == 1) return to_go < 8 ? kSet1[to_go] : step;
  return to_go < 4 ? kSet2[to_go] : step;
}

MaintenanceScanProgress* Progress() {
  // The engine treats scans as maintenance scans only while the host has
  // the maintenance calibration on.
  return LinkedMaintenanceMode() ? &MaintenanceScanSequence.progress : nullptr;
}

bool ImagePath(std::string* path) { return FindMaintenanceFolder(path); }

}  // namespace

MaintenanceScanDlg::MaintenanceScanDlg() : Dialog(kTemplate) {
  SetCaption("Autoscan progress");
  AddControl(kStatus, "Step1 progress (1/5)");
  for (int i = 0; i < 8; ++i)
    AddControl(kFirstStep + i, "Step" + std::to_string(i + 1), pf::kControlCheckBox);
  AddControl(kFinish, "Finish");
}

void MaintenanceScanDlg::Refresh(bool finished) {
  for (int i = 0; i < 8; ++i) {
    SetCheck(kFirstStep + i, MaintenanceScanSequence.done[i]);
    ShowControl(kFirstStep + i, MaintenanceScanSequence.set != 2 || i < 4);
  }
  // The button's visibility also serves as the finished flag: OnCommand reads it back with IsShown
  // when a box is clicked.
  ShowControl(kFinish, finished);
  if (finished) {
    SetControlText(kStatus, "All step's scans finished.");
  } else {
    char text[80];
    std::snprintf(text, sizeof text, "Now executing step%d's scan (%d/%d).",
                  MaintenanceScanSequence.step, MaintenanceScanSequence.progress.scansDone,
                  MaintenanceScanSequence.progress.scansPerStep);
    SetControlText(kStatus, text);
  }
}

void MaintenanceScanDlg::OnInitDialog() { Refresh(false); }

void MaintenanceScanDlg::OnCommand(int id) {
  if (id >= kFirstStep && id < kFirstStep + 8) {
    // The person cannot change the boxes: they show the steps done.
    Refresh(IsShown(kFinish));
  } else if (id == kFinish) {
    // Finish only closes the dialog; passing true leaves the repeated scan running.
    dl_pb_MaintenanceAbortScan(true);
  } else if (id == kHelpCommand) {
    ShowContextHelp(kHelpTopic);
  }
}

MaintenanceScanDlg* MaintenanceDialog() { return g_dialog.get(); }

void CloseMaintenanceDialog() {
  if (!g_dialog) return;
  pf::GetUi().CloseModeless(*g_dialog);
  // The dialog is moved, not destroyed, because Finish gets here from the dialog's own OnCommand,
  // which must still return into a living object.
  g_retired = std::move(g_dialog);
  MaintenanceScanSequence.progress.running = 0;
}

bool FindMaintenanceFolder(std::string* path) {
  const std::string folder = std::string("C:\\Vorlan\\") + "Maintenance";
  if (!pf::IsDirectory(folder) && !pf::MakeDirectory(folder)) {
    ReportError(kInternalError, "FindMaintenanceFolder %s", folder.c_str());
    return false;
  }
  char name[64];
  std::snprintf(name, sizeof name, "\\%d-Step%d.tif", MaintenanceScanSequence.set,
                MaintenanceScanSequence.step);
  // Set 1 at step 4 gives \1-Step4.tif. The name depends on the current set and step, so it must
  // be asked for before the step advances.
  const std::string full = folder + name;
  // The limit of 260 leaves room for a terminator, so 259 characters are the longest accepted. On
  // failure the caller's string stays unchanged.
  if (full.size() >= kMaxPath) return false;
  *path = full;
  return true;
}

void SetMaintenanceCalibration() {
  // Set 0 means no sequence, and nothing is written.
  if (MaintenanceScanSequence.set != 1 && MaintenanceScanSequence.set != 2) return;
  stm_setHold(1);
  // The record is read first so that only the active set and that set's position change; its other
  // fields are written back as they were read.
  wint_SPMCalMaintenanceType record{};
  (void)dl_GetSPMCalMaintenanceParam(&record, 0);
  record.activeSet = MaintenanceScanSequence.set;
  if (MaintenanceScanSequence.set == 1)
    record.testPosition1 = static_cast<u16>(MaintenanceScanSequence.step);
  else
    record.testPosition2 = static_cast<u16>(MaintenanceScanSequence.step);
  (void)dl_SetSPMCalMaintenanceParam(&record);
  (void)dl_GetSPMCalMaintenanceParam(&record, 0);
  Delay_ms(500);
  stm_setHold(0);
}

void StartMaintenanceScan(u16 set) {
  // Without the automatic-title flag there is no dialog and no step machine, but the repeated scan
  // below is started all the same.
  if (qvSTM.AutoTitle != 0) {
    MaintenanceScanSequence.set = set;
    MaintenanceScanSequence.progress.stepsRemaining = StepsOfSet(set);
    MaintenanceScanSequence.step = set == 1 ? 4 : 1;
    MaintenanceScanSequence.progress.scansPerStep = set == 1 ? 7 : 5;
    MaintenanceScanSequence.progress.scansDone = 0;
    SetMaintenanceCalibration();
    for (bool& d : MaintenanceScanSequence.done) d = false;
    g_retired.reset();
    g_dialog = std::make_unique<MaintenanceScanDlg>();
    // 0 means the dialog did not open. The scan still starts, but MaintenanceScanStep ignores its
    // events without a dialog, so the steps do not advance.
    if (pf::GetUi().OpenModeless(*g_dialog) == 0) {
      g_dialog.reset();
    } else {
      MaintenanceScanSequence.progress.running = 1;
    }
  } else {
    MaintenanceScanSequence.progress.scansPerStep = 0;
  }
  AT_StartRepeatedScan();
}

void MaintenanceScanStep(i16 event) {
  MaintenanceScanDlg* dialog = g_dialog.get();
  if (!dialog) return;
  if (event == 1) {
    dialog->Refresh(false);
  } else if (event == 2) {
    // The step done is marked before NextStep replaces it; the range test protects the eight-entry
    // array.
    if (MaintenanceScanSequence.step >= 1 && MaintenanceScanSequence.step <= 8)
      MaintenanceScanSequence.done[MaintenanceScanSequence.step - 1] = true;
    --MaintenanceScanSequence.progress.stepsRemaining;
    MaintenanceScanSequence.step =
        NextStep(MaintenanceScanSequence.set, MaintenanceScanSequence.progress.stepsRemaining,
                 MaintenanceScanSequence.step);
    SetMaintenanceCalibration();
    // Seven scans are discarded at the start of set 1 and again at its step 8, where the order
    // turns from 1 to 8; all other steps discard five.
    MaintenanceScanSequence.progress.scansPerStep =
        MaintenanceScanSequence.set == 1 && MaintenanceScanSequence.step == 8 ? 7 : 5;
    MaintenanceScanSequence.progress.scansDone = 0;
    dialog->Refresh(false);
  } else if (event == 3) {
    dialog->Refresh(true);
    // The finished text is shown before the sequence returns to step 1. Both test positions are
    // written as 1 here, since SetMaintenanceCalibration changes only the one of the active set.
    MaintenanceScanSequence.step = 1;
    wint_SPMCalMaintenanceType record{};
    (void)dl_GetSPMCalMaintenanceParam(&record, 0);
    record.testPosition1 = record.testPosition2 = 1;
    (void)dl_SetSPMCalMaintenanceParam(&record);
    SetMaintenanceCalibration();
  }
}

void InstallMaintenanceScan() {
  // The present links are fetched and changed in three places, so links set by others survive.
  ScanObjectLinks links = GetScanObjectLinks();
  links.maintenance = Progress;
  links.maintenance_step = MaintenanceScanStep;
  links.maintenance_image_path = ImagePath;
  SetScanObjectLinks(links);
}

void ResetMaintenanceScan() {
  // Both dialogs are destroyed at once here, unlike in CloseMaintenanceDialog, so this must not be
  // called from a dialog's own handler.
  if (g_dialog) pf::GetUi().CloseModeless(*g_dialog);
  g_dialog.reset();
  g_retired.reset();
  MaintenanceScanSequence = MaintenanceSequence{};
}

void dl_pb_MaintenanceStartScan() {
  ShowMessageOrTrace(2, nullptr, "dl_pb_MaintenanceScan", "", 0);
  // A finished dialog blocks a new start too, until it is closed.
  if (g_dialog) {
    pf::GetUi().MessageBox("スキャン開始前に自動測定実行中ダイアログを閉じてください", "Vorlan",
                           pf::kMbOk | pf::kMbIconExclamation | pf::kMbTaskModal);
    return;
  }
  const i32 dialogue = LinkedActiveDialogue();
  // Any other active dialogue starts nothing.
  if (dialogue == 1024)
    StartMaintenanceScan(1);
  else if (dialogue == 2048)
    StartMaintenanceScan(2);
}

void dl_pb_MaintenanceAbortScan(bool keep_scanning) {
  ShowMessageOrTrace(2, nullptr, "dl_pb_Abort", "", 0);
  CloseMaintenanceDialog();
  if (!keep_scanning) AT_AbortScan();
}

// This stays true after the last step until the dialog is closed.
bool dl_IsMaintenanceScanning() { return g_dialog != nullptr; }
