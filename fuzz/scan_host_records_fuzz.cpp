// Records the host hands over by pointer and the library takes: the scanner
// calibration, the LM-cantilever parameters, the device options, the SPM
// mode setting and the records of the scan-parameter dialogues (each Set
// then its Get, the scan options among them), the KFM record, the lock-in
// signal control the host edits in place, the active dialogue's three
// arguments, the current item's parameters, the spectroscopy dialogue's
// record, an item dropped from a display window, the pre-scan table, the
// SKPM autotune record (taken in and given back, then one F-V sweep fitted
// on it), the display, plot, colour and SPM display records and the mesh
// geometry. The first byte chooses the record, the rest fills it.
#include <cstring>

#include "base/data_items.h"
#include "base/image_header.h"
#include "fuzz/drop_support.h"
#include "fuzz/scan_fuzz_support.h"
#include "platform/clock.h"
#include "scan/engine/lmc_parameters.h"
#include "scan/engine/sps_settings.h"
#include "scan/hardware/device_options.h"
#include "scan/hardware/option_flags.h"
#include "scan/hardware/spm_calibration.h"
#include "scan/interface/device_configuration.h"
#include "scan/interface/param_param_exports.h"
#include "scan/procedures/skpm_autotune.h"
#include "vorlan/colour_records.h"
#include "vorlan/display_param.h"
#include "vorlan/plot_param.h"
#include "vorlan/scanlib_calibration.h"
#include "vorlan/scanlib_display.h"
#include "vorlan/scanlib_live.h"
#include "vorlan/scanlib_lockin.h"
#include "vorlan/scanlib_params.h"
#include "vorlan/scanlib_skpm.h"
#include "vorlan/scanlib_spectroscopy.h"

using vorlan::fuzz::FillRecord;

namespace {

// The dialogue's Set with the host's bytes, then its Get into the same
// record, as the host re-reads what the library applied.
template <typename Record, typename Result>
void SetThenGet(const std::uint8_t* data, std::size_t size, Result (*set)(Record*),
                Result (*get)(Record*)) {
  auto record = FillRecord<Record>(data, size);
  (void)set(record.get());
  (void)get(record.get());
}

// The host's edit of one scan mode's lock-in signal control.
struct SignalControlEdit {
  std::uint32_t spm_scan_mode;
  LIA_SignalControlType entry;
};

struct DialogueArgs {
  std::int32_t dialogue;
  std::uint8_t flag;
  std::int16_t full_switch;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vorlan::fuzz::StartScanLibrary();
  if (size == 0) return 0;
  const unsigned which = data[0] % 26;
  ++data;
  --size;
  switch (which) {
    case 0: {
      auto record = FillRecord<wint_SPMCalType>(data, size);
      dl_SetSPMCalParam(record.get());
      dl_GetSPMCalParam(record.get());
      break;
    }
    case 1: {
      auto record = FillRecord<wint_LMCantileverType>(data, size);
      dl_SetLMCantileverParam(record.get());
      dl_GetLMCantileverParam(record.get());
      break;
    }
    case 2:
      dl_SaveCommandFlag(*FillRecord<OptionflagType>(data, size));
      dl_SetCommandFlag();
      break;
    case 3:
      dl_SaveSPMModeSettingParam(*FillRecord<SPMModeSettingParam>(data, size));
      dl_LoadSPMModeSettingParam();
      break;
    case 4: SetThenGet(data, size, &dl_SetSPMParam_Scan, &dl_GetSPMParam_Scan); break;
    case 5: SetThenGet(data, size, &dl_SetSPMParam_AdvScan, &dl_GetSPMParam_AdvScan); break;
    case 6: SetThenGet(data, size, &dl_SetSPMParam_Bias, &dl_GetSPMParam_Bias); break;
    case 7: SetThenGet(data, size, &dl_SetSPMParam_BiasAdv, &dl_GetSPMParam_BiasAdv); break;
    case 8: SetThenGet(data, size, &dl_SetSPMParam_FBack, &dl_GetSPMParam_FBack); break;
    case 9: SetThenGet(data, size, &dl_SetSPMParam_FBackAdv, &dl_GetSPMParam_FBackAdv); break;
    case 10: {
      auto record = FillRecord<wint_SPMParamSourceType>(data, size);
      std::uint16_t changed = 0;
      dl_SetSPMParamSource(record.get());
      dl_GetSPMParamSource(record.get(), &changed);
      dl_SetSPMParamCh2Source(record.get());
      dl_GetSPMParamCh2Source(record.get());
      break;
    }
    case 11: SetThenGet(data, size, &dl_SetSPMParamTest, &dl_GetSPMParamTest); break;
    case 13: {
      // The parameters of the current item, an image or a spectrum as the
      // second byte says.
      ImageHeaderType* item = NewDataItem(GetLastDataItem());
      if (item) {
        InitImageHeader(item, 4, 4);
        if (size > 0 && (data[0] & 1)) item->kind = kKindCurve;
        SetCurrentData(item);
      }
      auto record = FillRecord<wint_ParamParamType>(data, size);
      dl_SetParamParam(record.get());
      dl_GetParamParam(record.get());
      break;
    }
    case 14: {
      // Stored, read back, and the curves it describes set up on the
      // controller as a start would.
      auto record = FillRecord<wint_SPSParamType>(data, size);
      dl_SetSPSParam(record.get());
      dl_GetSPSParam(record.get());
      for (i32 mode = 11; mode <= 16; ++mode) {
        const CSPSParamBlock& s = sts_param;
        const u32 points = mode == 11   ? s.mappingPoints
                           : mode == 12 ? s.iv.nPoints
                           : mode == 13 ? s.sv.nPoints
                           : mode == 14 ? s.is.nPoints
                           : mode == 15 ? s.fc.nPoints
                                        : s.ffc.nPoints;
        (void)InitialiseSPSSettings(mode, static_cast<i32>(points));
        UndoLargeSTSSetUp();
      }
      break;
    }
    case 15: SetThenGet(data, size, &dl_SetSPMParam_ScanOption, &dl_GetSPMParam_ScanOption); break;
    case 16: SetThenGet(data, size, &dl_SetKFMParam, &dl_GetKFMParam); break;
    case 17: {
      const auto edit = FillRecord<SignalControlEdit>(data, size);
      *dl_GetLIASignalControlPtr(edit->spm_scan_mode) = edit->entry;
      dl_SetLIASignalControl(edit->spm_scan_mode);
      dl_GetLIASignalControl(edit->spm_scan_mode);
      break;
    }
    case 18: vorlan::fuzz::Drop(data, size); break;
    case 19: {
      // The pre-scan table taken whole and handed back.
      auto record = FillRecord<PreScanSettingsType>(data, size);
      dl_SetPreScanSettings(record.get());
      dl_GetPreScanSettings(record.get());
      break;
    }
    case 20: {
      auto record = FillRecord<wint_SKPMAutotuneParamType>(data, size);
      dl_SKPMAutotune(record.get(), false);
      // The simulated signal when the mode's low bit says so, else the
      // converter's reading of the record's source.
      IntSkpmFlag = static_cast<i16>(record->mode & 1);
      // The sweep's waits pass on a clock of its own, so an input runs at
      // once.
      static vorlan::platform::ManualClock clock;
      vorlan::platform::Clock* previous = vorlan::platform::SetClock(&clock);
      f64 bias = 0.0, offset = 0.0, coefficient = 0.0;
      (void)SKPMFVSweep(1.0, record.get(), &bias, &offset, &coefficient);
      vorlan::platform::SetClock(previous);
      IntSkpmFlag = 0;
      break;
    }
    case 21: {
      auto record = FillRecord<wint_DisplayParamType>(data, size);
      dl_SetDisplayParam(record.get());
      dl_GetDisplayParam(record.get());
      break;
    }
    case 22: {
      auto record = FillRecord<wint_PlotParamType>(data, size);
      dl_SetPlotParam(record.get());
      dl_GetPlotParam(record.get());
      break;
    }
    case 23: dl_SetColourParam(FillRecord<wint_ColourParamType>(data, size).get()); break;
    case 24: SetThenGet(data, size, &dl_SetSPMParamDisplay, &dl_GetSPMParamDisplay); break;
    case 25: {
      // The host's mesh geometry, then the distance adjustment showing it.
      auto record = FillRecord<MeshInfoType>(data, size);
      dl_ApMeshInfo(record.get(), 0);
      wint_DistAdjType adjust{};
      adjust.meshFlag = 1;
      (void)dl_SetSPMCalDistAdjParam(&adjust);
      (void)dl_GetSPMCalDistAdjParam(&adjust, 1);
      break;
    }
    default: {  // 12
      const auto args = FillRecord<DialogueArgs>(data, size);
      dl_SPMParam_ActiveDialogue(args->dialogue, args->flag, args->full_switch);
      break;
    }
  }
  vorlan::fuzz::EndScanInput();
  return 0;
}
