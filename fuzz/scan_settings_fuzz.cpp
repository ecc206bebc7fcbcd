// scanlib's user and device settings files as they are applied to the
// records: the controller states with their ADC channels and clock indices,
// the spectroscopy block, oscilloscope, display parameters, fonts, colour
// tables, the LMC record with its clock tables, the option blocks and the
// calibration. The stored blocks carry a checksum, so the input is cut into
// blocks that are stored properly and the readers meet their content; the
// first byte chooses the file, the blocks and whether the raw input is
// planted as the file's text instead.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "display/display_list.h"
#include "fuzz/scan_fuzz_support.h"
#include "fuzz/scan_settings_blocks.h"
#include "platform/kolt_unit.h"
#include "platform/profile.h"
#include "scan/engine/lmc_parameters.h"
#include "scan/engine/spm_condition.h"
#include "scan/hardware/device_options.h"
#include "scan/hardware/settings_store.h"
#include "scan/hardware/spm_calibration.h"
#include "scan/hardware/stored_blocks.h"
#include "scan/interface/device_configuration.h"
#include "scan/interface/software_configuration.h"
#include "scan/lockin/lockin_params.h"

namespace {

using vorlan::fuzz::Block;
using vorlan::fuzz::kDeviceBlocks;
using vorlan::fuzz::kUserBlocks;

struct Baseline {
  std::vector<wint_SPMCalType> calibration{std::begin(SPMCalParam), std::end(SPMCalParam)};
  wint_CoarseStageAdvParamType coarse = CoarseStageAdvParam;
  OptionflagType options = OptionFlag;
  SPMCondition condition = qvSTM;
  std::vector<SPMCondition> saved{std::begin(SavedSPMConditions), std::end(SavedSPMConditions)};
  std::unique_ptr<CSPSParamBlock> sps = std::make_unique<CSPSParamBlock>(sts_param);
  std::unique_ptr<wint_LMCantileverType> lmc =
      std::make_unique<wint_LMCantileverType>(LMCantileverParam);

  void Restore() const {
    std::copy(calibration.begin(), calibration.end(), SPMCalParam);
    CoarseStageAdvParam = coarse;
    OptionFlag = options;
    std::memcpy(static_cast<void*>(&qvSTM), &condition, sizeof qvSTM);
    std::memcpy(static_cast<void*>(SavedSPMConditions), saved.data(), sizeof SavedSPMConditions);
    sts_param = *sps;
    std::memcpy(static_cast<void*>(&LMCantileverParam), lmc.get(), sizeof LMCantileverParam);
  }
};

std::string FileName(void (*name_of)(int, char*)) {
  char name[260];
  name_of(0, name);
  return name;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace profile = vorlan::platform::profile;
  vorlan::fuzz::StartScanLibrary();
  // The settings files live in memory (the profile layer's store): the
  // readers and the checks of the values read are what this program
  // fuzzes, not the disk. Each input starts with no file but its own.
  profile::UseMemoryStore(true);
  // Every input starts from the records as the library starts, so that a
  // finding does not depend on the inputs before it.
  static const Baseline baseline;
  baseline.Restore();
  if (size == 0) return 0;
  const bool device = data[0] & 1;
  const bool raw = data[0] & 2;
  ++data;
  --size;

  const std::string section = device ? "Calibration" : "Configuration-Admin";
  std::string text;
  if (raw) {
    text.assign(reinterpret_cast<const char*>(data), size);
  } else {
    text = device ? "[REVISION]\r\nRevision=700\r\nSub-Revision=42\r\n[" + section + "]\r\n"
                  : "[" + section + "]\r\nRevision=700\r\nSub-Revision=42\r\n";
    text +=
        device
            ? vorlan::fuzz::PlantedBlockLines(kDeviceBlocks, std::size(kDeviceBlocks), data, size)
            : vorlan::fuzz::PlantedBlockLines(kUserBlocks, std::size(kUserBlocks), data, size);
  }
  const std::string user_file = FileName(&GetUserSettingFileName);
  profile::PutMemoryFile(device ? FileName(&GetDeviceSettingFileName) : user_file, text);

  if (device) {
    // Start-up reads the user settings after the device settings; they
    // apply the calibration just read.
    RetrieveDeviceConfiguration();
    profile::WriteString(user_file, "Configuration-Admin", "Revision", "700");
    profile::WriteString(user_file, "Configuration-Admin", "Sub-Revision", "42");
    RetrieveSoftwareConfiguration();
  } else {
    RetrieveSoftwareConfiguration();
    dl_LoadOptionFlagParam();
    dl_LoadDisableMsgParam();
    dl_LoadSPMModeSettingParam();
    dl_LoadAutotuneSettingParam();
    LoadLIAParams();
  }
  // The input's files are freed within it: the fuzzer runs an input that
  // ends holding more memory than it began with again, to look for leaks.
  profile::UseMemoryStore(true);
  vorlan::fuzz::EndScanInput();
  return 0;
}
