/*
 * Loads and stores the scanner and stage calibrations, the SPM type and the device options, and
 * falls back to an older installation or to defaults when the device file cannot be used.
 * RetrieveDeviceConfiguration is the centre: it picks the source, sets the simulated stage's
 * limits, checks the COM ports and may store the result at once. The state is shared through the
 * globals OptionFlag, SPMCalParam, CoarseStageAdvParam and NeedDeviceSetFlag. The exports are thin
 * entries to these routines, except that dl_SetCommandFlag derives the run-time flags from
 * OptionFlag.
 */
#include "scan/interface/device_configuration.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "base/messages.h"
#include "base/settings_file.h"
#include "base/user_settings.h"
#include "platform/ui.h"
#include "scan/hardware/option_flags.h"
#include "scan/hardware/settings_store.h"
#include "scan/hardware/sim_coarse_stage.h"
#include "scan/hardware/spm_calibration.h"
#include "scan/hardware/stored_blocks.h"
#include "scan/interface/com_port_search.h"
#include "scan/interface/settings_exports.h"
#include "scan/interface/software_configuration.h"
#include "vorlan/scanlib_calibration.h"

namespace ui = vorlan::platform;
using namespace vorlan::scan::settings;

u8 NeedDeviceSetFlag = 0;

namespace {

constexpr const char* kOldDeviceFile = "c:\\Vorlan\\INIT\\VorlanDeviceSetting.ini";
constexpr const char* kOldUserFile = "C:\\Vorlan\\INIT\\VorlanScan520-Admin.ini";
constexpr int kOldMinRevision = 520;
constexpr int kOldMinSubRevision = 37;
constexpr int kOldLongOptionsSubRevision = 40;
constexpr std::size_t kKeptCalibrationFrom = 1018;  // bytes 1018..1021 keep their value
constexpr std::size_t kKeptCalibrationBytes = 4;

int Box(const char* text, u32 style) {
  return ShowMessageOrTrace(1, nullptr, text, "Vorlan", style);
}
void Warn(const char* text) { Box(text, ui::kMbOk | ui::kMbIconExclamation); }

// Empty only when the key cannot be read. Text that is not a number gives 0 through atoi, which
// lies below both minimum revisions and so stops the import.
std::optional<int> ReadNumber(const std::string& file, const char* section, const char* key) {
  const std::optional<std::string> text = ReadSettingsText(file, section, key);
  if (!text) return std::nullopt;
  return std::atoi(text->c_str());
}

bool ImportStage() {
  // Read into a local first, so that CoarseStageAdvParam changes only after the whole block was
  // read.
  wint_CoarseStageAdvParamType stage;
  if (!ReadSettingsBlock(kOldDeviceFile, "Calibration", "Coarse Stage Advanced", &stage,
                         sizeof stage))
    return false;
  CoarseStageAdvParam = stage;
  return true;
}

bool ImportScannerCalibration() {
  wint_SPMCalType old[kScannerCount];
  if (!ReadSettingsBlock(kOldDeviceFile, "Calibration", "Scanner Calibration", old, sizeof old))
    return false;
  for (int i = 0; i < kScannerCount; ++i) {
    // The old record replaces the current one whole, so the four kept bytes are set aside first
    // and put back afterwards, for each scanner separately.
    u8 kept[kKeptCalibrationBytes];
    u8* current = reinterpret_cast<u8*>(&SPMCalParam[i]);
    std::memcpy(kept, current + kKeptCalibrationFrom, sizeof kept);
    SPMCalParam[i] = old[i];
    std::memcpy(current + kKeptCalibrationFrom, kept, sizeof kept);
  }
  return true;
}

bool ImportSPMType() {
  const std::optional<int> type = ReadNumber(kOldDeviceFile, "OptionFlags", "SPMType");
  if (!type) return false;
  OptionFlag.SPMType = static_cast<u16>(*type);
  return true;
}

bool ImportOptions(int oldSubRevision) {
  // Sub-revision 40 and later stored 32 bytes, with DeviceOption taken from byte 30; 37 to 39
  // stored 30 bytes and get DeviceOption 1. The first 30 bytes are copied straight onto
  // OptionFlag, so the start of that structure must keep its layout.
  const bool long_block = oldSubRevision >= kOldLongOptionsSubRevision;
  u8 old[32];
  const std::size_t size = long_block ? 32 : 30;
  if (!ReadSettingsBlock(kOldUserFile, GetConfigurationSection(), "OptionFlags", old, size))
    return false;
  std::memcpy(&OptionFlag, old, 30);
  if (long_block)
    std::memcpy(&OptionFlag.DeviceOption, old + 30, sizeof OptionFlag.DeviceOption);
  else
    OptionFlag.DeviceOption = 1;
  return true;
}

void ShowCalibrationMessage() {
  Box("The calibration values for the Scanner and Specimen Stage have not been set.\n\n"
      "Please set them in the Device Setup dialog.",
      ui::kMbOk | ui::kMbIconExclamation);
}

}  // namespace

// A missing or too old revision returns 0 without asking the person, and so does a refusal. The
// caller takes 0 as a reason to use the default options.
i16 ImportOldDeviceConfiguration() {
  const std::optional<int> revision = ReadNumber(kOldDeviceFile, "REVISION", "Revision");
  if (!revision || *revision < kOldMinRevision) return 0;
  const std::optional<int> sub_revision = ReadNumber(kOldDeviceFile, "REVISION", "Sub-Revision");
  if (!sub_revision || *sub_revision < kOldMinSubRevision) return 0;
  if (Box("Found the device configuration of previous version. Import it?",
          ui::kMbYesNo | ui::kMbIconAsterisk) != ui::kIdYes)
    return 0;

  // The four parts are independent: a failure warns and the next part is still tried. Nothing is
  // rolled back, so a count of 1 to 3 leaves a mixture of imported and earlier values.
  i16 count = 0;
  if (ImportStage())
    ++count;
  else
    Warn("Importing the stage calibration failed.");
  if (ImportScannerCalibration())
    ++count;
  else
    Warn("Importing the scanner calibration failed.");
  if (ImportSPMType())
    ++count;
  else
    Warn("Importing the SPM device information failed.");
  if (ImportOptions(*sub_revision))
    ++count;
  else
    Warn("Importing the option device information failed.");

  if (count == 4)
    Box("The configuration was imported correctly. Verify it at Device Setup dialog.",
        ui::kMbOk | ui::kMbIconAsterisk);
  else if (count > 0)
    Warn("Importing the configuration failed. Set it again at Device Setup dialog.");
  return count;
}

void StoreDeviceConfiguration() {
  if (IsAdministratorLogin()) {
    SaveDeviceConfigString("REVISION", "Revision", kRevision);
    SaveDeviceConfigString("REVISION", "Sub-Revision", kSubRevision);
    SaveDeviceConfigStruct("Calibration", "Scanner Calibration", SPMCalParam, sizeof SPMCalParam);
    SaveDeviceConfigStruct("Calibration", "Coarse Stage Advanced", &CoarseStageAdvParam,
                           sizeof CoarseStageAdvParam);
    char type[16];
    std::snprintf(type, sizeof type, "%d", OptionFlag.SPMType);
    SaveDeviceConfigString("OptionFlags", "SPMType", type);
  }
  // The options are stored whole, including the port presence and device kinds that
  // dl_CheckComPort found.
  SaveSettingStruct(0, "OptionFlags", &OptionFlag, sizeof OptionFlag);
  // Cleared on every store, so a caller that wants the flag raised has to set it after this call.
  NeedDeviceSetFlag = 0;
  if (LibraryInitialised) TracePrintf("%s", "Store device software configuration on disk\n");
}

void RetrieveDeviceConfiguration() {
  bool message = false;
  char text[16];
  const i32 read = LoadDeviceConfigString("REVISION", "Revision", text, sizeof text, "");
  // A missing or empty revision and one newer than this program are treated alike: the stored
  // calibration is not read, and the import is tried instead.
  if (read <= 0 || std::atoi(text) > kRevisionNumber) {
    if (ImportOldDeviceConfiguration() == 0) {
      OptionFlag = DefaultOptionFlag();
      message = true;
    } else {
      // The imported options start from the standard ports 1 and 2, which dl_CheckComPort checks
      // below. Nothing is stored on this path; the flag stays set until the device configuration
      // is stored.
      OptionFlag.LockInComPort = 1;
      OptionFlag.TempCtrlComPort = 2;
      NeedDeviceSetFlag = 1;
    }
  } else if (LoadDeviceConfigString("REVISION", "Sub-Revision", text, sizeof text, "") >= 0 &&
             std::atoi(text) <= kSubRevisionNumber) {
    LoadDeviceConfigStruct("Calibration", "Coarse Stage Advanced", &CoarseStageAdvParam,
                           sizeof CoarseStageAdvParam);
    LoadDeviceConfigStruct("Calibration", "Scanner Calibration", SPMCalParam, sizeof SPMCalParam);
    // A login without its own option block gets the defaults, written at once so that the next
    // start finds them.
    if (!LoadSettingStruct(0, "OptionFlags", &OptionFlag, sizeof OptionFlag)) {
      OptionFlag = DefaultOptionFlag();
      SaveSettingStruct(0, "OptionFlags", &OptionFlag, sizeof OptionFlag);
    }
    // Read after the option block because the device file's SPM type overrides the copy in the
    // login's options; a missing key gives 0.
    LoadDeviceConfigString("OptionFlags", "SPMType", text, sizeof text, "0");
    OptionFlag.SPMType = static_cast<u16>(std::atoi(text));
    OptionFlag.SPMTypeAtStart = OptionFlag.SPMType;
    if (LibraryInitialised) TracePrintf("%s", "Retrieve device software configuration from disk\n");
  } else {
    // The revision fits but the sub-revision is missing or newer. Nothing is loaded here, so the
    // values in memory stay and are stored below.
    message = true;
  }

  // The simulated stage travels within the calibrated sensor range.
  SoftStageSetLimits(CoarseStageAdvParam);
  // Needs the port numbers loaded above, and runs before the store below so that any corrected
  // ports are written too.
  dl_CheckComPort(true);
  LimitOptionFlag(OptionFlag);
  if (message) {
    ShowCalibrationMessage();
    StoreDeviceConfiguration();
    // Set after the store, which has just cleared it.
    NeedDeviceSetFlag = 1;
  }
}

void StoreConfiguration() {
  StatusPrintf("%s", "Storing configuration in file");
  StoreSoftwareConfiguration();
  StoreDeviceConfiguration();
  StatusClear();
}

void RetrieveConfiguration() {
  StatusPrintf("%s", "Loading configuration in file");
  RetrieveSoftwareConfiguration();
  RetrieveDeviceConfiguration();
  StatusClear();
}

void dl_StoreConfigurationToDisk() {
  TraceSettingsExport("DLL_StoreConfigurationToDisk");
  StoreConfiguration();
}

void dl_RetriveConfigurationFromDisk() {
  TraceSettingsExport("DLL_RetriveConfigurationFromDisk");
  RetrieveConfiguration();
}

void dl_StoreDeviceConfiguration2Disk() { StoreDeviceConfiguration(); }

void dl_StoreDviceConfigurationToDisk() {
  TraceSettingsExport("DLL_StoreDeviceConfigurationToDisk");
  StoreDeviceConfiguration();
}

void dl_RetrieveDeviceConfigurationFromDisk() { RetrieveDeviceConfiguration(); }

bool dl_IsNeedDeviceSet() { return NeedDeviceSetFlag != 0; }

// Notes the SPM type in force now, then hands the host a copy. Changes to the copy take effect
// only when it comes back through dl_SaveCommandFlag.
OptionflagType dl_InitCommandFlag() {
  OptionFlag.SPMTypeAtStart = OptionFlag.SPMType;
  return OptionFlag;
}

void dl_SaveCommandFlag(OptionflagType flags) {
  // The ports are limited in the copy before it replaces OptionFlag and is stored.
  LimitComPorts(flags);
  OptionFlag = flags;
  StoreDeviceConfiguration();
}

// Derives the run-time flags from OptionFlag. dl_SaveCommandFlag does not do this, so the flags
// follow new options only after this call. For model 7265 with Option7265 set to 3,
// Lia7265OptionFlag becomes 1; with another model it is 0 whatever the option says.
void dl_SetCommandFlag() {
  const u16 model = OptionFlag.LockInModel;
  LockInModelFlag = model;
  LockInOnComFlag = OptionFlag.LockInOnCom != 0 ? 1 : 0;
  Lia7265OptionFlag = model == 7265 && OptionFlag.Option7265 != 0 ? 1 : 0;
  ExtSubModeFlag = OptionFlag.ExtSubModeOption != 0 ? 1 : 0;
  SPMType1Flag = OptionFlag.SPMType == 1 ? 1 : 0;
  // The current scanner's record read again for the host (board name,
  // states, status line); the table itself is left as stored.
  wint_SPMCalType current;
  dl_GetSPMCalParam(&current);
}
