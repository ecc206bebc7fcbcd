/*
 * Starts and finishes the library for the host. dl_Initialise takes the product folder, resets the
 * state records, copies the host's record and callbacks, installs the links between the layers and
 * then runs StartUpScanLibrary, which sets the option flags, initialises the controller and reads
 * the settings. dl_Finish asks the user, erases the data, closes the controller and gives the
 * folder back, after which a new start is possible. In between g_started refuses a second start,
 * and g_record keeps the host's record for later steps.
 */
#include "scan/interface/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/data_items.h"
#include "base/errors.h"
#include "base/history.h"
#include "base/log_file.h"
#include "base/memory.h"
#include "base/message_boxes.h"
#include "base/messages.h"
#include "base/proc_startup.h"
#include "base/user_settings.h"
#include "display/board.h"
#include "display/colour_tables.h"
#include "display/display_reset.h"
#include "display/frame_store.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/kolt_unit.h"
#include "scan/engine/acquisition_buffers.h"
#include "scan/engine/acquisition_header.h"
#include "scan/engine/config_file.h"
#include "scan/engine/drift_points.h"
#include "scan/engine/live_oscilloscope.h"
#include "scan/engine/live_sliders.h"
#include "scan/engine/lmc.h"
#include "scan/engine/lmc_parameters.h"
#include "scan/engine/measurement_log.h"
#include "scan/engine/mem_data_list.h"
#include "scan/engine/oscilloscope.h"
#include "scan/engine/pre_scan.h"
#include "scan/engine/psps.h"
#include "scan/engine/scan_actions.h"
#include "scan/engine/scan_area_picks.h"
#include "scan/engine/scan_info.h"
#include "scan/engine/scan_state.h"
#include "scan/engine/scan_variables.h"
#include "scan/engine/sps_settings.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/controller_links.h"
#include "scan/hardware/controller_port.h"
#include "scan/hardware/controller_state.h"
#include "scan/hardware/device_options.h"
#include "scan/hardware/option_flags.h"
#include "scan/hardware/param_dialogue.h"
#include "scan/hardware/raw_conversion.h"
#include "scan/hardware/scan_geometry.h"
#include "scan/hardware/settings_store.h"
#include "scan/hardware/spm_calibration.h"
#include "scan/hardware/stored_blocks.h"
#include "scan/interface/afm_calculators.h"
#include "scan/interface/calibration_exports.h"
#include "scan/interface/coarse_stage_exports.h"
#include "scan/interface/device_configuration.h"
#include "scan/interface/display_exports.h"
#include "scan/interface/interface_conversions.h"
#include "scan/interface/lockin_exports.h"
#include "scan/interface/measurement_windows.h"
#include "scan/interface/mesh_overlay.h"
#include "scan/interface/run_status.h"
#include "scan/interface/signal_exports.h"
#include "scan/interface/skpm_param.h"
#include "scan/interface/software_configuration.h"
#include "scan/interface/stale_files.h"
#include "scan/interface/start_options.h"
#include "scan/interface/test_window.h"
#include "scan/lifecycle/macro_engine.h"
#include "scan/procedures/lithography/lithography_state.h"
#include "scan/procedures/maintenance_scan.h"
#include "scan/procedures/tip_approach.h"
#include "scan/procedures/tip_position.h"

namespace {

// The library's revision texts: "7.00", revision 700, sub-revision 42.
constexpr const char* kRevisionText = "700";
constexpr const char* kSubRevisionText = "42";
constexpr const char* kVersionText = "7.00";
constexpr int kMajor = 7;
constexpr int kMinor = 0;
constexpr int kSubRevision = 42;

constexpr const char* kModule = "qvwint1";

wint_DLLInitialiseType g_record{};
char g_options[1024] = "";
bool g_started = false;  // dl_Initialise ran and dl_Finish has not finished

void CheckRevisionStrings() {
  // "7.00" times 100 plus 0.01 gives 700.01, cut to 700; the small addition keeps a product just
  // below a whole number from being cut to one less. A new revision must change the texts, the
  // numbers and both 700s here together.
  const int version = static_cast<int>(std::atof(kVersionText) * 100.0 + 0.01);
  if (std::atoi(kRevisionText) != 700 || std::atoi(kSubRevisionText) != kSubRevision ||
      version != 700)
    ReportError(kInternalError, "%s", "CHECK SCANNING REVISION STRINGS");
}

// Has to run after the options are parsed and merged, because DebugFlag decides whether the
// command line is logged.
void WriteLogHeader(const char* upper_options) {
  const auto now = vorlan::platform::GetClock().Now();
  char text[512];
  std::snprintf(text, sizeof text, "\nSPM command log on %02d/%02d/%02d at %02d:%02d:%02d.\n",
                now.day, now.month, now.year, now.hour, now.minute, now.second);
  LogAppend(text);
  std::snprintf(text, sizeof text, "Vorlan version - %d.%02d (%02d)\n", kMajor, kMinor,
                kSubRevision);
  LogAppend(text);
  if (DebugFlag) {
    // The option string can be longer than any line buffer: written in pieces.
    LogAppend("Cmdline='");
    LogAppend(upper_options);
    LogAppend("'\n");
  }
}

// The answers the hardware layer waits for: the oscilloscope's state, the
// lock-in's signal control and KFM record, the window of the board's
// messages.
void InstallLinks() {
  ControllerLinks controller;
  controller.oscilloscope_acquiring = [] { return OscilAbort() != 0; };
  FillLockInControllerLinks(controller);
  controller.active_dialogue = [] { return ParamDialogue.ActiveDialogue.load(); };
  controller.approached = GetApproachedFlag;
  controller.maintenance_mode = MaintenanceCalibrationOn;
  // Looks the object up at each call and answers false while there is none, so no pointer is held
  // here that could outlive it.
  controller.lmc_mapping_exists = [] {
    const CLMC* lmc = LMCObject();
    return lmc && lmc->IsMapping();
  };
  SetControllerLinks(controller);
  InstallLMCLinks();
  InstallPSPSLinks();
  InstallLockInSignalLinks();
  AcquisitionHeaderLinks header;
  header.sub_mode_code = [] { return SubModeToCode(SPMModeSetting.SPMMode); };
  SetAcquisitionHeaderLinks(header);
  InstallAFMCalculators();
  SetGaugeReadingLinks({ADC2realLatest1, ADC2realLatest2});
  InstallTipPositioning();
  InstallMaintenanceScan();
  InstallScanAreaPicks();
  InstallLiveOscilloscope();
  InstallDriftPoints();
  InstallMacroLinks();
  // Reads the links back and replaces three of them, so that the others keep what they already
  // hold.
  MacroLinks macro = GetMacroLinks();
  macro.valid_acq_modes = GetValidAcqModes;
  macro.valid_sub_modes = GetValidSubModes;
  macro.sub_mode_code = SubModeToCode;
  SetMacroLinks(macro);
  InstallMeasurementWindowLinks();
  // Needs g_record filled in, which is why dl_Initialise copies the host's record before it calls
  // InstallLinks.
  ScanHostWindow = g_record.hostWindow;
  SetTrueColourFlag(g_record.trueColour != 0);
}

// Every state record back at its load-time values, so that a start after a
// finish begins where the first start began.
void ResetStateRecords() {
  RunOptions.Reset();
  ControllerSettings.Reset();
  ParamDialogue.Reset();
  ScanEngine.Reset();
  SetSKPMAutotuneDefaults(&SKPMAutotuneParam);
  ResetDisplay();
  ResetTipApproach();
  ResetCoarseStageExports();
  ResetMaintenanceCalibration();
  ResetSignalExports();
  ResetTipPosition();
  ResetMaintenanceScan();
  Lithography.Reset();
  ResetLiveSliders();
  ResetScanAreaPicks();
  ResetDriftPoints();
  ResetPreScan();
  FreeMemDataList();
  ResetMeasurementWindows();
  ResetDisplayExports();
  ResetMeshOverlay();
  ResetDisplayParamExports();
}

// The pre-scan defaults; the user settings read later replace them when stored.
void SetPreScanDefaults() {
  // Entry 5 gets 7, 16 and clock index 19, entry 6 gets 7, 8 and 24: the second value drops after
  // entry 5, while the clock index differs only at 2, 5 and 8.
  for (int i = 0; i < kPreScanEntries; ++i) {
    PreScanSettings.first[i] = 7;
    PreScanSettings.second[i] = i <= 5 ? 16 : 8;
    PreScanSettings.clockIndex[i] = i == 2 || i == 5 || i == 8 ? 19 : 24;
  }
}

// The resume question only when a run ended abnormally and left its
// crash-recovery file: without the file there is nothing to resume.
void CheckPreviousRun() {
  // Has to come before WriteRunStatus below, which records this run as the running one. With
  // DebugFlag set the question is left out and the old parameters are not loaded.
  if (PreviousRunEndedAbnormally() && !DebugFlag &&
      vorlan::platform::PathExists(kCrashRecoveryConfig)) {
    const char* question =
        "Previous program execution terminated abnormally.\n"
        "Resume with the previous SPM parameters?";
    if (AskYesNo(question, true, false)) dl_pb_LoadConfig(kCrashRecoveryConfig);
  }
  AppFinishedFlag = 0;
  WriteRunStatus(kRunStatusRunning);
}

// Each pass hands one item to EraseCurrent, the current one or, where there is none, the head. The
// head is freed directly only if it was that very item and is still there, as the loop would
// otherwise meet it again for ever. With B current in a list A, B, an unchanged head A is normal
// and A goes in the next pass.
void EraseAllItems() {
  while (ImageHeaderType* head = GetDataListHead()) {
    ImageHeaderType* current = GetCurrentData();
    if (!current) {
      current = head;
      SetCurrentData(current);
    }
    EraseCurrent();
    // An item of no known kind stays in the list: free it whole.
    if (GetDataListHead() == head && head == current) FreeDataItem(current);
  }
}

}  // namespace

// Gives the library's own copy: all zero before the first start, and still the last start's values
// after a finish.
const wint_DLLInitialiseType& StartUpRecord() { return g_record; }

// A non-zero result makes dl_Initialise report failure. The early returns skip the later steps,
// among them the settings and the running mark, but undo nothing already set up.
i16 StartUpScanLibrary(const char* options) {
  CheckRevisionStrings();
  CheckImProcTable();
  CreateLogMutex();
  if (!InitMeasurementLog()) return 1;

  ClearStartUpOptions();
  char upper[kOptionTextChars];
  // Only "/DBG " in the string itself asks for this heap check; the record's debug entry is merged
  // afterwards and just sets the flag.
  if (ParseStartUpOptions(options, upper)) CheckHeap();
  MergeOptionFlagParam(*dl_GetOptionFlagParamPtr());
  WriteLogHeader(upper);

  // A non-zero result here does not stop the start-up: the remaining steps still run and the value
  // is returned at the end.
  const i16 result = ClearFSContents();
  SelectOutputLUT(0);
  SelectInputLUT(0);
  InitialiseColourTables();
  CheckBoardStatus(ShowCursor(0));

  if (!NoSpmFlag && !stm_init()) return 1;
  InitLMCantileverDefaults(&LMCantileverParam);
  // A host that named no user gets the default one's settings.
  if (GetConfigurationSection()[0] == '\0') SetUserID();
  RetrieveDeviceConfiguration();
  RetrieveSoftwareConfiguration();
  RemoveStaleScanFiles();
  // Without an open controller there is no resume question, and the run is not marked as running.
  if (ControllerOpen) CheckPreviousRun();
  dl_SetCommandFlag();

  // Set after the settings are read, so that 150 replaces whatever piezo voltage they may have
  // brought in.
  stm_setPiezoVoltage(150);
  for (wint_SPMCalType& cal : SPMCalParam) cal.piezoVoltage = 150.0;
  return result;
}

std::int32_t dl_Initialise(const ApCallbackFunctionTableType* table,
                           wint_DLLInitialiseType* record) {
  if (g_started) {
    DisplayErrorText(0, "%s", "DLL Already Loaded");
    return 1;
  }
  if (!record) return 1;
  // Refused before anything is kept: a later call may still start.
  if (!TakeProductFolderForStart()) return 1;
  // From here on a failed start leaves g_started set, so the host has to get through dl_Finish
  // before it can try again.
  g_started = true;
  ResetStateRecords();
  // Copies 1023 bytes whatever the string's length, so the source must be readable that far; the
  // zero put in the last byte ends a text that fills the buffer.
  std::memcpy(g_options, record->startUpString, sizeof g_options - 1);
  g_options[sizeof g_options - 1] = '\0';
  std::memcpy(&g_record, record, sizeof g_record);
  SetPreScanDefaults();

  // An incomplete table does not stop the start-up; it only turns the final result into 1.
  const bool slots_complete = ApCopyCallbackTable(table);
  InstallLinks();
  bool failed = StartUpScanLibrary(g_options) != 0;
  LibraryInitialised = 1;
  // A start with /NOSPM skips stm_init without an error, so a host that requires the controller is
  // told of its absence here.
  if (g_record.controllerRequired && !ControllerOpen) failed = true;
  // These go to the host's record, also when the start failed, and not into g_record, which was
  // copied earlier. A call refused above leaves the record untouched.
  record->returnValue3 = 3;
  record->returnValue1 = 1;
  if (failed || !slots_complete) return 1;
  OpenDebugDialog();
  return 0;
}

void dl_GetStartUpStrings(wint_StartUpStringType* strings) {
  if (!strings) return;
  char text[64];
  std::snprintf(text, sizeof text, "Scanning Software v%d.%02d (%02d)", kMajor, kMinor,
                kSubRevision);
  strings->notice.Assign(text);
  std::snprintf(text, sizeof text, "Hardware v5.00 (%s)", "Vorlan SPM Controller");
  strings->programVersion.Assign(text);
  std::snprintf(text, sizeof text, "Vorlan Version %d.%02d (%02d)", kMajor, kMinor, kSubRevision);
  strings->extra.Assign(text);
}

// Returns 0 with nothing changed while the scan mode is not closed or when the user cancels, and 1
// once everything is shut down.
i16 FinishScanLibrary() {
  if (ScanMode.load() != kScanClosed) return 0;
  const char* question =
      GetDataListHead() ? "All data will be lost.  Exit program ?  " : "Exit program ?  ";
  if (!AskOkCancel(question, false, true)) return 0;

  CloseDebugDialog();
  OscilStop();
  EraseAllItems();
  // Read before stm_close, since the run status below depends on whether the controller was open
  // until now.
  const bool was_open = ControllerOpen != 0;
  stm_close();
  if (DebugFlag) CheckHeap();
  if (FindVFS(-1)) VFS_close_vfs(-1);
  CheckBoardStatus(ShowCursor(0));
  LogAppend("\nProgram terminated normally.\n");
  // Matches the start, where the running mark is written only with the controller open; a host
  // that requires the controller gets the terminated mark even if it never opened.
  if (was_open || g_record.controllerRequired) WriteRunStatus(kRunStatusTerminated);
  CloseLogMutex();
  g_started = false;
  return 1;
}

std::int16_t dl_Finish() {
  ShowMessageOrTrace(2, nullptr, "dl_Finish ...", kModule, 0);
  const i16 finished = FinishScanLibrary();
  // Settings are saved only after a completed finish; after a refused one the library goes on
  // running and keeps its folder.
  if (finished) {
    SaveSettingStruct(0, "OSC AmpV Slider Range", &KOLTParam.oscAmpVSliderRange,
                      sizeof KOLTParam.oscAmpVSliderRange);
    SetAutotuneSettings(AutotuneSetting);
  }
  ShowMessageOrTrace(2, nullptr, "dl_Finish done", kModule, 0);
  // Comes last, so that the folder is still held while the settings above are saved.
  if (finished) ReleaseProductFolder();
  return finished;
}
