// Writes the seed corpora of scanlib's fuzz programs from the library's own
// writers, started as the fuzz programs start it (simulated DT3016, login
// "Admin"). Usage: fuzz_make_scan_seeds CORPUS_FOLDER
//
//   scan_config_file   the configuration file as "save configuration" writes it
//   scan_settings      the settings blocks in the fuzz program's input form
//                      (first byte: 0 user blocks, 1 device blocks, 3 device
//                      file text), grouped so that each seed stays small
//   scan_host_records  each record the host hands over, as the library
//                      gives it back, behind its selector byte
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/scan_fuzz_support.h"
#include "fuzz/scan_settings_blocks.h"
#include "platform/profile.h"
#include "scan/interface/calibration_exports.h"
#include "scan/interface/config_file.h"
#include "scan/interface/device_configuration.h"
#include "scan/interface/device_options.h"
#include "scan/interface/settings_store.h"
#include "scan/lifecycle/lmc_exports.h"

namespace {

namespace fs = std::filesystem;
namespace profile = vorlan::platform::profile;
using Bytes = std::vector<std::uint8_t>;

bool g_failed = false;

Bytes ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void Seed(const fs::path& corpus, const std::string& target, const std::string& name,
          const Bytes& bytes) {
  if (bytes.empty()) {
    std::fprintf(stderr, "no seed %s/%s: nothing was written\n", target.c_str(), name.c_str());
    g_failed = true;
    return;
  }
  fs::create_directories(corpus / target);
  std::ofstream out(corpus / target / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void Append(Bytes& out, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  out.insert(out.end(), p, p + size);
}

// A settings seed: the selector byte, then each named block as the file
// holds it, behind its index in the fuzz program's table.
template <std::size_t N>
Bytes Blocks(std::uint8_t selector, const vorlan::fuzz::Block (&table)[N], const std::string& file,
             const std::string& section, std::initializer_list<const char*> keys) {
  Bytes out{selector};
  for (const char* key : keys) {
    std::size_t index = 0;
    while (index < N && std::string(table[index].key) != key) ++index;
    if (index == N) {
      std::fprintf(stderr, "no block %s in the fuzz program's table\n", key);
      g_failed = true;
      continue;
    }
    Bytes block(table[index].size);
    if (!profile::ReadStruct(file, section, key, block.data(), block.size())) {
      std::fprintf(stderr, "block %s was not written to %s\n", key, file.c_str());
      g_failed = true;
      continue;
    }
    out.push_back(static_cast<std::uint8_t>(index));
    Append(out, block.data(), block.size());
  }
  return out;
}

template <typename Record>
Bytes HostRecord(std::uint8_t selector, const Record& record) {
  Bytes out{selector};
  Append(out, &record, sizeof record);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_make_scan_seeds CORPUS_FOLDER\n");
    return 2;
  }
  const fs::path corpus = fs::absolute(argv[1]);
  vorlan::fuzz::StartScanLibrary();
  auto& env = vorlan::fuzz::Env();
  const fs::path& home = env.Home();

  SaveConfigFile("C:\\Vorlan\\TempSetting.cfg");
  Seed(corpus, "scan_config_file", "TempSetting.cfg", ReadAll(home / "TempSetting.cfg"));

  // Every block written by the library's own store routines, the small
  // option blocks with their defaults and the slider range as the library's
  // finish stores them.
  StoreConfiguration();
  dl_LoadOptionFlagParam();
  dl_LoadDisableMsgParam();
  dl_SaveSPMModeSettingParam(dl_LoadSPMModeSettingParam());
  SetAutotuneSettings(dl_LoadAutotuneSettingParam());
  SaveSettingStruct(0, "OSC AmpV Slider Range", &KOLTParam.oscAmpVSliderRange,
                    sizeof KOLTParam.oscAmpVSliderRange);
  char name[260];
  GetUserSettingFileName(0, name);
  const std::string user = name;
  GetDeviceSettingFileName(0, name);
  const std::string device = name;
  const std::string section = "Configuration-Admin";
  using vorlan::fuzz::kDeviceBlocks;
  using vorlan::fuzz::kUserBlocks;
  Seed(corpus, "scan_settings", "user_controller",
       Blocks(0, kUserBlocks, user, section, {"STM Parameters", "STM Parameters1"}));
  Seed(corpus, "scan_settings", "user_spectroscopy",
       Blocks(0, kUserBlocks, user, section, {"SPS Parameters"}));
  Seed(corpus, "scan_settings", "user_display",
       Blocks(0, kUserBlocks, user, section,
              {"Oscilloscope", "SPS Mapping Display", "Display Param", "Fonts", "LUT5",
               "Prescan Settings", "OSC AmpV Slider Range"}));
  Seed(corpus, "scan_settings", "user_lmc", Blocks(0, kUserBlocks, user, section, {"LMC Parameters"}));
  Seed(corpus, "scan_settings", "user_options",
       Blocks(0, kUserBlocks, user, section,
              {"OptionFlags", "UserOptionFlag", "DisableMsg", "SPM Mode Setting", "Autotune Setting"}));
  Seed(corpus, "scan_settings", "device_blocks",
       Blocks(1, kDeviceBlocks, device, "Calibration", {"Coarse Stage Advanced", "Scanner Calibration"}));
  Bytes device_text{3};
  const Bytes device_file = ReadAll(home / "INIT" / "VorlanDeviceSetting700.ini");
  device_text.insert(device_text.end(), device_file.begin(), device_file.end());
  Seed(corpus, "scan_settings", "device.ini", device_file.empty() ? Bytes{} : device_text);

  wint_SPMCalType calibration{};
  dl_GetSPMCalParam(&calibration);
  Seed(corpus, "scan_host_records", "calibration", HostRecord(0, calibration));
  auto lmc = std::make_unique<wint_LMCantileverType>();
  dl_GetLMCantileverParam(lmc.get());
  Seed(corpus, "scan_host_records", "lmc_parameters", HostRecord(1, *lmc));
  Seed(corpus, "scan_host_records", "option_flags", HostRecord(2, OptionFlag));
  Seed(corpus, "scan_host_records", "spm_mode", HostRecord(3, dl_LoadSPMModeSettingParam()));
  return g_failed ? 1 : 0;
}
