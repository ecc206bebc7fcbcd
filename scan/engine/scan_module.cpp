/*
 * Sets up the scan state and its work tables when the module opens, and gives them back when it
 * closes. InitialiseScanModule sets the table pointers to null before it allocates, so
 * FreeScanTables can run after a partial failure. FinishScanMenu refuses while a scan is under
 * way; otherwise it stores the slider records, aborts the scan and then frees the tables. ScanMode
 * is kScanClosed after a failed set-up as well as after a completed close. The exported entry
 * points trace the call and pass on to these two.
 */
#include "scan/engine/scan_module.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "base/errors.h"
#include "base/memory.h"
#include "base/messages.h"
#include "scan/engine/scan_actions.h"
#include "scan/engine/scan_info.h"
#include "scan/engine/scan_state.h"
#include "scan/engine/scan_variables.h"
#include "scan/engine/spm_condition.h"
#include "scan/engine/status_line.h"
#include "scan/hardware/option_flags.h"
#include "scan/hardware/sampling_clock.h"
#include "scan/hardware/scan_control.h"
#include "scan/hardware/scan_geometry.h"
#include "scan/hardware/settings_store.h"
#include "scan/hardware/sim_coarse_stage.h"
#include "vorlan/scanlib.h"

SPSPointType SPSPointList[kSPSPointListSize];
i16 SPSPointCount = 0;

u8* ScanLineWork = nullptr;
u8* ScanDisplayWork = nullptr;
f32* BiasDataTable = nullptr;
CSPSParamBlock BiasDataSPSParam;

u8 ScrollPositions[kScrollRecords][kScrollRecordBytes];
const char* const kScrollPositionKeys[kScrollRecords] = {"Bias-Scroll-Pos", "Current-Scroll-Pos",
                                                         "Offset-Scroll-Pos", "Rotate-Scroll-Pos"};

i32 MainScanCalls = 0;
i32 MainScanWorkCalls = 0;

void ClearSPSPointList() {
  for (auto& p : SPSPointList) p = {-1, -1, 0};
  SPSPointCount = 0;
}

void MarkPendingSPSPoints() {
  for (auto& p : SPSPointList) {
    if (p.x < 0 || p.y < 0) continue;
    // Lines count from 1 here and pixels from 0: with scan_nx 256, the point x 10, y 3 has index 2
    // * 256 + 10 = 522, so it becomes pending while CurPointRecv is 522 or less.
    if ((static_cast<i32>(p.y) - 1) * scan_nx + p.x >= CurPointRecv) p.pending = 1;
  }
}

namespace {

template <typename T>
T* Allocate(std::size_t count) {
  return static_cast<T*>(emalloc(count * sizeof(T)));
}

void FreeScanTables() {
  FreeAndClear(&BufferHandles);
  FreeAndClear(&BufferAddresses);
  FreeAndClear(&BufferFree);
  FreeAndClear(&ScanLineWork);
  FreeAndClear(&ScanDisplayWork);
  FreeAndClear(&BiasDataTable);
}

void EmptySlots() {
  for (auto& slot : ScanSlots) slot = nullptr;
}

bool SimulatedStage() { return IntCsFlag.load() != 0; }

}  // namespace

u32 InitialiseScanModule() {
  BufferHandles = nullptr;
  BufferAddresses = nullptr;
  BufferFree = nullptr;
  ScanLineWork = nullptr;
  ScanDisplayWork = nullptr;
  BiasDataTable = nullptr;
  ClosingFlag = 0;
  ScanNesting = 0;
  // Without a microscope the table pointers stay null and ScanMode keeps its value, so users of
  // the tables have to test for null.
  if (!NoSpmFlag.load()) {
    ScanMode = AllInternalFlag.load() ? kScanAborted : kScanIdle;
    ScanSlotIndex = 0;
    CurLineProc = CurBufRecv = CurPointRecv = 0;
    scan_ny = scan_nx = scan_pl = scan_pa = 0;
    LapScan_ImageToGrab = -1;
    std::memset(static_cast<void*>(&BiasDataSPSParam), 0, sizeof BiasDataSPSParam);
    EmptySlots();
    UpdateStatusLine();
    BufferHandles = Allocate<u32>(kMaxScanBuffers);
    BufferAddresses = Allocate<u16*>(kMaxScanBuffers);
    BufferFree = Allocate<u8>(kMaxScanBuffers);
    ScanLineWork = Allocate<u8>(kScanWorkBytes);
    ScanDisplayWork = Allocate<u8>(kScanWorkBytes);
    BiasDataTable = Allocate<f32>(kBiasDataValues);
    if (!BufferHandles || !BufferAddresses || !BufferFree || !ScanLineWork || !ScanDisplayWork ||
        !BiasDataTable) {
      FinishScanMenu();
      // FinishScanMenu may refuse and return before it frees anything, so the tables are released
      // here as well; after a completed close the pointers are already null.
      FreeScanTables();
      ScanMode = kScanClosed;
      ReportError(err::kNotEnoughMemory);
    } else {
      std::fill_n(BufferHandles, kMaxScanBuffers, 0u);
      std::fill_n(BufferAddresses, kMaxScanBuffers, nullptr);
      std::fill_n(BufferFree, kMaxScanBuffers, u8{1});
      // MeasuredRamp takes a value below FLT_MAX as measured, so this fill makes it report no ramp
      // until ProcessCurves stores a pre-scan.
      std::fill_n(BiasDataTable, kBiasDataValues, FLT_MAX);
      ShowScanInfo(1, nullptr, nullptr, nullptr);
      CaptureSPMCondition();
      StopAtEndOfScan = 0;
      const i32 mode = static_cast<i32>(AcqMode.load());
      const i16 curve = stm_isCurveOrLMCMode(mode);
      if (!curve) SlowSetSpot(0, 0, -1, -1, 1);
      stm_setScanEnable(curve);
      ClearSPSPointList();
      for (int i = 0; i < kScrollRecords; ++i)
        LoadSettingStruct(0, kScrollPositionKeys[i], ScrollPositions[i], kScrollRecordBytes);
    }
  }
  if (SimulatedStage()) StartSoftScanThread();
  return 0;
}

i16 FinishScanMenu() {
  const i32 state = ScanMode.load();
  // The refusal comes before anything is changed, so a caller can simply try again once the scan
  // has ended.
  if (ScanNesting != 0 || stm_isScanning() || state == kScanAllPoints) {
    TracePrintf("FinishScanMenu InMainScanFunction %d Scanmode=%d\n", ScanNesting, state);
    return 1;
  }
  ClosingFlag = 1;
  for (int i = 0; i < kScrollRecords; ++i)
    SaveSettingStruct(0, kScrollPositionKeys[i], ScrollPositions[i], kScrollRecordBytes);
  if (!NoSpmFlag.load()) {
    AT_AbortScan();
    ScanMode = kScanClosed;
  } else {
    ReportError(err::kSpmNotPresent);
  }
  FreeScanTables();
  EmptySlots();
  CurLineProc = CurBufRecv = 0;
  scan_ny = scan_nx = scan_pl = scan_pa = 0;
  ScanMode = kScanClosed;
  if (SimulatedStage()) StopSoftScanThread();
  return 0;
}

// The out record may be null. Its flag is set before the set-up runs and so says nothing about
// whether the tables could be allocated.
extern "C" std::int16_t dl_SPMParamInitialise(wint_SPMParamInitType* out) {
  if (out) out->initialised = 1;
  ShowMessageOrTrace(2, nullptr, "dl_SPMParamInitialise", "", 0);
  return static_cast<std::int16_t>(InitialiseScanModule());
}

extern "C" std::int16_t dl_SPMParamFinish() {
  ShowMessageOrTrace(2, nullptr, "dl_SPMParamFinish", "", 0);
  const i16 result = FinishScanMenu();
  ShowMessageOrTrace(2, nullptr, "dl_SPMParamFinish Done", "", 0);
  return result;
}

extern "C" std::int16_t dl_CommMessageHandler(std::int16_t) {
  ShowMessageOrTrace(2, nullptr, "dl_CommMessageHandler", "", 0);
  return 0;
}
