// Records the host hands over by pointer and the library takes: the scanner
// calibration, the LM-cantilever parameters, the device options and the SPM
// mode setting. The first byte chooses the record, the rest fills it.
#include <cstring>

#include "fuzz/scan_fuzz_support.h"
#include "scan/hardware/device_options.h"
#include "scan/hardware/spm_calibration.h"
#include "scan/interface/device_configuration.h"
#include "scan/lifecycle/lmc_parameters.h"
#include "vorlan/scanlib_calibration.h"

using vorlan::fuzz::FillRecord;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vorlan::fuzz::StartScanLibrary();
  if (size == 0) return 0;
  const unsigned which = data[0] % 4;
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
    default:
      dl_SaveSPMModeSettingParam(*FillRecord<SPMModeSettingParam>(data, size));
      dl_LoadSPMModeSettingParam();
      break;
  }
  vorlan::fuzz::EndScanInput();
  return 0;
}
