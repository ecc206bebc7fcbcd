// The maintenance scan: a fixed sequence of calibration steps of the
// scanner, each scanned several times with the repeated scan, of which only
// the last image is kept and saved under a fixed name in the maintenance
// folder. Set 1 has eight steps (4, 3, 2, 1, 8, 7, 6, 5), set 2 four
// (1..4). The end-of-scan processing drives the step machine; a small
// modeless dialog shows the progress.
#pragma once
#include <string>

#include "base/types.h"
#include "platform/dialog.h"
#include "scan/engine/scan_state.h"

class MaintenanceScanDlg : public vorlan::platform::Dialog {
 public:
  static constexpr int kTemplate = 1009;
  static constexpr int kStatus = 1024;
  static constexpr int kFirstStep = 1025;  // 1025..1032: Step1..Step8
  static constexpr int kFinish = 1033;
  static constexpr int kHelpCommand = 57670;

  MaintenanceScanDlg();
  // The boxes of the done steps checked (set 2 hides Step5..Step8) and the
  // running or finished status.
  void Refresh(bool finished);

  void OnInitDialog() override;
  void OnCommand(int id) override;
  // Enter, Escape and the close command do nothing.
  void OnOK() override {}
  void OnCancel() override {}
  void OnClose() override {}
};

struct MaintenanceSequence {
  u16 set = 0;
  i16 step = 1;  // 1..8
  bool done[8] = {};
  // running: the dialog exists; scansPerStep: scans to discard in the step;
  // scansDone: discarded so far; stepsRemaining: steps still to scan.
  MaintenanceScanProgress progress{0, 0, 0, 0};
};
extern MaintenanceSequence MaintenanceScanSequence;

// Begins set 1 or 2 (with the automatic-title flag; otherwise only the
// scans to discard are cleared) and starts the repeated scan.
void StartMaintenanceScan(u16 set);
// 1 refresh, 2 step done, 3 finished; nothing without the dialog.
void MaintenanceScanStep(i16 event);
// Makes the maintenance folder when missing; the image path of the current
// set and step into `path` (false when none can be made).
bool FindMaintenanceFolder(std::string* path);
// The calibration of the current step applied with the feedback held.
void SetMaintenanceCalibration();
// The dialog, null when none.
MaintenanceScanDlg* MaintenanceDialog();
// Closes and frees the dialog.
void CloseMaintenanceDialog();

// Hands the scan engine the sequence's progress, step machine and image
// path.
void InstallMaintenanceScan();
// Back to load time: no dialog, no sequence.
void ResetMaintenanceScan();
