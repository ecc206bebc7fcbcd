// Records of the host's calibration, cantilever, tip and coarse-stage
// dialogues that the library takes: each Set with the host's bytes, then
// its Get, as the host re-reads what the library kept; the coarse stage is
// polled after its records. The first byte chooses the record, the rest
// fills it.
#include <cstring>

#include "fuzz/scan_fuzz_support.h"
#include "scan/hardware/coarse_stage.h"
#include "scan/hardware/spm_calibration.h"
#include "scan/interface/cantilever_exports.h"
#include "vorlan/scanlib_calibration.h"
#include "vorlan/scanlib_stage.h"

using vorlan::fuzz::FillRecord;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vorlan::fuzz::StartScanLibrary();
  if (size == 0) return 0;
  const unsigned which = data[0] % 7;
  ++data;
  --size;
  switch (which) {
    case 0: {
      auto record = FillRecord<wint_DistAdjType>(data, size);
      (void)dl_SetSPMCalDistAdjParam(record.get());
      (void)dl_GetSPMCalDistAdjParam(record.get(), 1);
      break;
    }
    case 1: {
      auto record = FillRecord<wint_SPMCalMaintenanceType>(data, size);
      (void)dl_SetSPMCalMaintenanceParam(record.get());
      (void)dl_GetSPMCalMaintenanceParam(record.get(), -1);
      (void)dl_GetSPMCalMaintenanceParam(record.get(), 1);
      break;
    }
    case 2: {
      auto record = FillRecord<wint_CantileverParamType>(data, size);
      dl_SetCantiParam(record.get());
      dl_GetCantiParam(record.get());
      break;
    }
    case 3: {
      auto record = FillRecord<wint_TipParamType>(data, size);
      // A start would drive the coarse stage: the start flag is the
      // approach's own test.
      record->startApproach = 0;
      dl_SetTipParam(record.get());
      dl_GetTipParam(record.get());
      (void)dl_CheckZOffsetValue(record->approachZOffset);
      break;
    }
    case 4: {
      auto record = FillRecord<wint_CoarseStageParamType>(data, size);
      dl_SetCoarseStageParam(record.get());
      (void)dl_GetCoarseStageParam(record.get(), 0);
      (void)dl_GetCoarseStageParam(record.get(), 1);
      break;
    }
    case 5: {
      auto record = FillRecord<wint_CoarseStageAdvParamType>(data, size);
      dl_SetCoarseStageAdvParam(record.get());
      dl_GetCoarseStageAdvParam(record.get());
      wint_CoarseStageParamType stage{};
      (void)dl_GetCoarseStageParam(&stage, 0);
      break;
    }
    case 6: {
      double volts = 0.0;
      std::int16_t axis = 0;
      std::memcpy(&volts, data, size < sizeof volts ? size : sizeof volts);
      if (size > sizeof volts)
        std::memcpy(&axis, data + sizeof volts,
                    size - sizeof volts < sizeof axis ? size - sizeof volts : sizeof axis);
      (void)dl_CoarseStage_V2mm(volts, axis);
      break;
    }
  }
  return 0;
}
