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
//   scan_oscilloscope  the oscilloscope's record behind the block's time
//   scan_calibration_records  the calibration, cantilever, tip and coarse-
//                      stage records as the library gives them back
//   scan_lithography_file  a vector and a pulse file of three elements as
//                      the writers write them, behind the reader's byte, and
//                      a vector file of an old version in its row layout
//   scan_macro_file    a macro of settings, a delay, repeated scans and a
//                      montage as the macro table saves it
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "base/data_items.h"
#include "base/image_header.h"
#include "fuzz/scan_fuzz_support.h"
#include "fuzz/scan_settings_blocks.h"
#include "fuzz/seed_support.h"
#include "scan/engine/config_file.h"
#include "scan/engine/lmc_parameters.h"
#include "scan/hardware/device_options.h"
#include "scan/hardware/settings_store.h"
#include "scan/hardware/spm_calibration.h"
#include "scan/hardware/stored_blocks.h"
#include "scan/interface/cantilever_exports.h"
#include "scan/interface/device_configuration.h"
#include "scan/interface/param_param_exports.h"
#include "vorlan/colour_records.h"
#include "vorlan/display_param.h"
#include "vorlan/drag_drop.h"
#include "vorlan/plot_param.h"
#include "vorlan/scanlib_calibration.h"
#include "vorlan/scanlib_display.h"
#include "vorlan/scanlib_lithography.h"
#include "vorlan/scanlib_live.h"
#include "vorlan/scanlib_lockin.h"
#include "vorlan/scanlib_macro.h"
#include "vorlan/scanlib_oscilloscope.h"
#include "vorlan/scanlib_params.h"
#include "vorlan/scanlib_skpm.h"
#include "vorlan/scanlib_spectroscopy.h"
#include "vorlan/scanlib_stage.h"

namespace {

namespace fs = std::filesystem;
using vorlan::fuzz::Bytes;
using vorlan::fuzz::ReadAll;
using vorlan::fuzz::SettingsSeed;

bool g_failed = false;

void Seed(const fs::path& corpus, const std::string& target, const std::string& name,
          const Bytes& bytes) {
  if (!vorlan::fuzz::WriteSeed(corpus, target, name, bytes)) g_failed = true;
}

template <typename Record>
Bytes HostRecord(std::uint8_t selector, const Record& record) {
  Bytes out{selector};
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
  out.insert(out.end(), bytes, bytes + sizeof record);
  return out;
}

// Three joined elements of each kind written by the file writers.
void LithographySeeds(const fs::path& corpus, const fs::path& home) {
  const std::string target = "scan_lithography_file";
  wint_VectorDataType v[3]{};
  wint_PulseDataType p[3]{};
  for (int i = 0; i < 3; ++i) {
    v[i].Xs = p[i].Xs = i * 100;
    v[i].Xe = p[i].Xe = (i + 1) * 100;
    v[i].Ye = p[i].Ye = 50 * i;
    v[i].clock = p[i].clock = 64;
    v[i].enable = 1;
    v[i].bias = 1.25 * i;
    v[i].setpoint = p[i].setpoint = 0.2;
    v[i].gain = 10;
    v[i].applicableTime = 1000;
    v[i].addZ = static_cast<std::int16_t>(i % 2);
    p[i].pulseOn = 1;
    p[i].voltage = 2.5;
    p[i].width = 1e-6 * (i + 1);
    p[i].waitTime = 10;
    if (i > 0) v[i - 1].next = &v[i], p[i - 1].next = &p[i];
  }
  auto with_selector = [](std::uint8_t selector, Bytes file) {
    file.insert(file.begin(), selector);
    return file;
  };
  if (dl_WriteVecLithographFile("C:\\Vorlan\\seed.vec", v) ||
      dl_WritePulseLithographFile("C:\\Vorlan\\seed.pls", p)) {
    g_failed = true;
    return;
  }
  Seed(corpus, target, "vector", with_selector(0, ReadAll(home / "seed.vec")));
  Seed(corpus, target, "pulse", with_selector(1, ReadAll(home / "seed.pls")));
  const std::string old =
      "Vorlan Version 4.05\n10 20 30 40 1.5 0.2 0.01 0 0 0 0 0\n"
      "40 60 70 80 -1 0.3 1.0 1 1 1 1 1\n";
  Seed(corpus, target, "vector_405", with_selector(0, Bytes(old.begin(), old.end())));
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
       SettingsSeed(0, kUserBlocks, user, section, {"STM Parameters", "STM Parameters1"}));
  Seed(corpus, "scan_settings", "user_spectroscopy",
       SettingsSeed(0, kUserBlocks, user, section, {"SPS Parameters"}));
  Seed(corpus, "scan_settings", "user_display",
       SettingsSeed(0, kUserBlocks, user, section,
                    {"Oscilloscope", "SPS Mapping Display", "Display Param", "Fonts", "LUT5",
                     "Prescan Settings", "OSC AmpV Slider Range"}));
  Seed(corpus, "scan_settings", "user_lmc",
       SettingsSeed(0, kUserBlocks, user, section, {"LMC Parameters"}));
  Seed(corpus, "scan_settings", "user_options",
       SettingsSeed(0, kUserBlocks, user, section,
                    {"OptionFlags", "UserOptionFlag", "DisableMsg", "SPM Mode Setting",
                     "Autotune Setting"}));
  Seed(corpus, "scan_settings", "device_blocks",
       SettingsSeed(1, kDeviceBlocks, device, "Calibration",
                    {"Coarse Stage Advanced", "Scanner Calibration"}));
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
  // The scan-parameter dialogues' records as their Get exports fill them.
  dl_SPMParam_ActiveDialogue(1, 0, 0);
  auto scan = std::make_unique<wint_SPMParamScanType>();
  dl_GetSPMParam_Scan(scan.get());
  Seed(corpus, "scan_host_records", "scan", HostRecord(4, *scan));
  wint_SPMParamAdvScanType adv_scan{};
  dl_GetSPMParam_AdvScan(&adv_scan);
  Seed(corpus, "scan_host_records", "adv_scan", HostRecord(5, adv_scan));
  wint_SPMParamBiasType bias{};
  dl_GetSPMParam_Bias(&bias);
  Seed(corpus, "scan_host_records", "bias", HostRecord(6, bias));
  wint_SPMParamBiasAdvType bias_adv{};
  dl_GetSPMParam_BiasAdv(&bias_adv);
  Seed(corpus, "scan_host_records", "bias_adv", HostRecord(7, bias_adv));
  wint_SPMParamFbackFilterType feedback{};
  dl_GetSPMParam_FBack(&feedback);
  Seed(corpus, "scan_host_records", "feedback", HostRecord(8, feedback));
  wint_SPMParamFbackFilterAdvType feedback_adv{};
  dl_GetSPMParam_FBackAdv(&feedback_adv);
  Seed(corpus, "scan_host_records", "feedback_adv", HostRecord(9, feedback_adv));
  wint_SPMParamSourceType sources{};
  dl_GetSPMParamSource(&sources, nullptr);
  dl_GetSPMParamCh2Source(&sources);
  Seed(corpus, "scan_host_records", "sources", HostRecord(10, sources));
  wint_SPMParamScanFilterType filter{};
  dl_GetSPMParamTest(&filter);
  Seed(corpus, "scan_host_records", "scan_filter", HostRecord(11, filter));
  const std::int32_t dialogue[2] = {4, 0x00010001};  // force curves, flag 1, full switch
  Seed(corpus, "scan_host_records", "active_dialogue", HostRecord(12, dialogue));
  wint_SPMParamScanOptionType scan_options{};
  dl_GetSPMParam_ScanOption(&scan_options);
  Seed(corpus, "scan_host_records", "scan_options", HostRecord(15, scan_options));
  wint_KFMParamType kfm{};
  dl_GetKFMParam(&kfm);
  Seed(corpus, "scan_host_records", "kfm", HostRecord(16, kfm));
  struct {
    std::uint32_t spm_scan_mode;
    LIA_SignalControlType entry;
  } __attribute__((packed)) signal_control{8, *dl_GetLIASignalControlPtr(8)};
  Seed(corpus, "scan_host_records", "lia_signal_control", HostRecord(17, signal_control));
  auto sps = std::make_unique<wint_SPSParamType>();
  dl_GetSPSParam(sps.get());
  Seed(corpus, "scan_host_records", "spectroscopy", HostRecord(14, *sps));
  wint_ParamParamType parameters{};
  Seed(corpus, "scan_host_records", "item_parameters", HostRecord(13, parameters));
  auto pre_scan = std::make_unique<PreScanSettingsType>();
  dl_GetPreScanSettings(pre_scan.get());
  Seed(corpus, "scan_host_records", "pre_scan", HostRecord(19, *pre_scan));
  wint_SKPMAutotuneParamType skpm{};
  dl_InitSKPMAutotuneParam(&skpm);
  Seed(corpus, "scan_host_records", "skpm_autotune", HostRecord(20, skpm));
  wint_DisplayParamType display{};
  dl_GetDisplayParam(&display);
  Seed(corpus, "scan_host_records", "display", HostRecord(21, display));
  wint_PlotParamType plot{};
  dl_GetPlotParam(&plot);
  Seed(corpus, "scan_host_records", "plot", HostRecord(22, plot));
  Seed(corpus, "scan_host_records", "colour", HostRecord(23, wint_ColourParamType{3, 2, 0, 2, 2}));
  wint_SPMParamDisplayType spm_display{};
  dl_GetSPMParamDisplay(&spm_display);
  Seed(corpus, "scan_host_records", "spm_display", HostRecord(24, spm_display));
  MeshInfoType mesh{0.0, 90.0, 128, 128, 32.0, 32.0, 0, 0};
  Seed(corpus, "scan_host_records", "mesh", HostRecord(25, mesh));
  // A 4 x 4 image as the library picks it up: its header, then its pixels
  // (four units of 8 bytes).
  if (ImageHeaderType* item = NewDataItem(GetLastDataItem())) {
    InitImageHeader(item, 4, 4);
    if (AllocImageData(item)) {
      for (int i = 0; i < 16; ++i) item->pixelData[i] = static_cast<std::uint16_t>(i * 4000);
      SetCurrentData(item);
      auto pick = std::make_unique<VFSPickUpType>();
      if (dl_VFS_pickup_image(-1, -1, pick.get()) == 0) {
        Bytes drop{18};
        const auto* header = static_cast<const std::uint8_t*>(pick->pointers[0]);
        drop.insert(drop.end(), header, header + pick->sizes[0]);
        drop.push_back(static_cast<std::uint8_t>(pick->sizes[1] / 8));
        drop.push_back(0);
        const auto* pixels = static_cast<const std::uint8_t*>(pick->pointers[1]);
        drop.insert(drop.end(), pixels, pixels + pick->sizes[1]);
        Seed(corpus, "scan_host_records", "dropped_image", drop);
      }
    }
    EraseCurrentData(item);
  }

  // The oscilloscope's record as the library hands it out, and two traces of
  // 256 points at 1 ms and 1 V a division; the first byte lets the block
  // take 8 ms.
  wint_OscilParamType oscilloscope{};
  dl_GetOscilParam(&oscilloscope);
  Seed(corpus, "scan_oscilloscope", "settings", HostRecord(8, oscilloscope));
  oscilloscope.timeBaseIndex = 10;
  oscilloscope.points = 256;
  oscilloscope.trace[0].source = 16;
  oscilloscope.trace[1].source = 32;
  for (auto& trace : oscilloscope.trace) trace.sensitivityIndex = 10;
  Seed(corpus, "scan_oscilloscope", "two_traces", HostRecord(8, oscilloscope));

  // The calibration-dialogue records as their Get exports fill them.
  const char* target = "scan_calibration_records";
  wint_DistAdjType dist{};
  dl_GetSPMCalDistAdjParam(&dist, 0);
  Seed(corpus, target, "distance", HostRecord(0, dist));
  wint_SPMCalMaintenanceType maintenance{};
  dl_GetSPMCalMaintenanceParam(&maintenance, 0);
  Seed(corpus, target, "maintenance", HostRecord(1, maintenance));
  wint_CantileverParamType cantilever{};
  dl_GetCantiParam(&cantilever);
  Seed(corpus, target, "cantilever", HostRecord(2, cantilever));
  wint_TipParamType tip{};
  dl_GetTipParam(&tip);
  Seed(corpus, target, "tip", HostRecord(3, tip));
  wint_CoarseStageParamType stage{};
  dl_GetCoarseStageParam(&stage, 0);
  Seed(corpus, target, "stage", HostRecord(4, stage));
  wint_CoarseStageAdvParamType stage_adv{};
  dl_GetCoarseStageAdvParam(&stage_adv);
  Seed(corpus, target, "stage_limits", HostRecord(5, stage_adv));
  const double volts = 1.5;
  Seed(corpus, target, "volts", HostRecord(6, volts));
  LithographySeeds(corpus, home);

  CMacro_DataModel macro;
  const struct {
    e_control_type type;
    const char* value;
    const char* comment;
  } rows[] = {{3, "0.5", ""},         {4, "3,333", ""},    {5, "2", ""},  {6, "1", ""},
              {13, "2", "two scans"}, {37, "384", ""},     {39, "3", ""}, {41, "Y, then X", ""},
              {42, "", "montage"},    {71, "12.5", "long"}};
  for (const auto& row : rows) {
    const unsigned at = macro.GetSize();
    macro.InsertRecord(static_cast<int>(at), row.type);
    macro.SetCellText(at, 1, macro.CheckValue(row.type, row.value));
    macro.SetCellText(at, 3, row.comment);
  }
  if (macro.SaveMacroFile("C:\\Vorlan\\seed.mac") != 0) g_failed = true;
  Seed(corpus, "scan_macro_file", "settings_and_montage.mac", ReadAll(home / "seed.mac"));
  return g_failed ? 1 : 0;
}
