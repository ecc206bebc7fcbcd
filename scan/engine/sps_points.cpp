/*
 * Swaps a running topography scan for one curve acquisition and back. StartSPSScan puts the ADC
 * settings, acquisition mode, auto-title flag and resume point into RestartState before it changes
 * them, moves ScanSlotIndex up one slot and starts the curve there. RestoreScanAfterSPS relies on
 * that record, so it must follow a StartSPSScan that got as far as filling it.
 */
#include "scan/engine/sps_points.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "base/data_items.h"
#include "base/errors.h"
#include "base/image_header.h"
#include "scan/engine/acquisition_buffers.h"
#include "scan/engine/end_of_scan.h"
#include "scan/engine/live_display.h"
#include "scan/engine/scan_module.h"
#include "scan/engine/scan_state.h"
#include "scan/engine/scan_variables.h"
#include "scan/engine/spm_condition.h"
#include "scan/engine/start_scan.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/clock_table.h"
#include "scan/hardware/sampling_clock.h"
#include "scan/hardware/scan_control.h"
#include "scan/hardware/scan_geometry.h"

namespace {

// The list entry of the point, or -1.
int FindPoint(i16 x, i16 y) {
  for (int i = 0; i < kSPSPointListSize; ++i)
    if (SPSPointList[i].x == x && SPSPointList[i].y == y) return i;
  return -1;
}

// Keeps the order of the remaining points. The freed last entry becomes {-1, -1, 0}, which
// FindPoint cannot match to a real pixel; i must be a valid index.
void RemovePoint(int i) {
  for (; i + 1 < kSPSPointListSize; ++i) SPSPointList[i] = SPSPointList[i + 1];
  SPSPointList[kSPSPointListSize - 1] = {-1, -1, 0};
  if (SPSPointCount > 0) --SPSPointCount;
}

// StartScan takes its mode from qvSTM.acqMode, so this has to run before it.
void SelectAcqMode(u32 mode) {
  qvSTM.acqMode = mode;
  setAcqMode(mode);
}

// The lines already taken, drawn again into the live display of the
// resumed scan.
void RedrawTakenLines() {
  while (scan_nx > 0 && CurLineProc < CurPointRecv / scan_nx) DisplayNewScanLine(ScanSlots[0]);
}

}  // namespace

void StartSPSScan(i16 x, i16 y) {
  const int entry = FindPoint(x, y);
  if (entry < 0) {
    ReportError(kInternalError, "StartSPSScan (%d %d) SPSn=%d", x, y, SPSPointCount);
    ClearSPSPointList();
    return;
  }
  // Taken off the list before the checks below, so a point whose start fails is not tried again.
  RemovePoint(entry);
  // Line y must just be complete: with scan_nx 256 and y 10, CurPointRecv should be 11 * 256 =
  // 2816. A mismatch is only reported; the spectrum is still taken.
  if (CurPointRecv != (y + 1) * scan_nx) {
    const i32 nx = scan_nx > 0 ? scan_nx : 1;
    ReportError(kInternalError,
                "StartSPSScan x/y=%d/%d. Spotx/y=%d/%d. CurPointRecv=%d =>ScanPosition=%d/%d. "
                "CurLineProc=%d",
                x, y, stm_getspotx(), stm_getspoty(), CurPointRecv, CurPointRecv % nx,
                CurPointRecv / nx, CurLineProc);
  }
  if (ScanSlotIndex < 0 || ScanSlotIndex + 1 >= kScanSlotCount) {
    ReportError(kInternalError, "StartSPSScan ScanSlotIndex=%d", ScanSlotIndex);
    return;
  }
  RestartState.adc = ADCChannels;
  RestartState.savedSetting = static_cast<i16>(qvSTM.AutoTitle);
  qvSTM.AutoTitle = 0;
  RestartState.resumePoint = static_cast<i32>(scan_nx) * y;
  RestartState.column = x;

  // Needs the topography's mode, so it comes before SelectAcqMode replaces it.
  DeallocateBuffers2821(static_cast<i32>(qvSTM.acqMode));
  ++ScanSlotIndex;
  RestartState.acqMode = static_cast<i32>(qvSTM.acqMode);
  SelectAcqMode(sts_param.SPSAcqMode);
  RestartState.x = x;
  RestartState.y = y;
  if (ScanDisplayInitialised) FinishDisplay(1);
  DeallocateBuffers2821(static_cast<i32>(qvSTM.acqMode));
  // StartScan goes on only from an idle or ended state, and the interrupted scan has not ended.
  ScanMode = kScanIdle;

  ImageHeaderType** slot = &ScanSlots[ScanSlotIndex];
  StartScan(slot, 0, 0, kStartSPS);
  if (ImageHeaderType* item = *slot) {
    item->stsPointX = x;
    item->stsPointY = y;
    std::snprintf(item->title, sizeof item->title, "SPS %d", static_cast<int>(item->itemId));
    std::memcpy(RestartState.title, item->title, sizeof RestartState.title);
  }
}

void RestoreScanAfterSPS() {
  SelectAcqMode(static_cast<u32>(RestartState.acqMode));
  if (ScanSlotIndex > 0) --ScanSlotIndex;
  if (ScanSlotIndex == 0 && ScanSlots[0]) {
    ImageHeaderType* topography = ScanSlots[0];
    topography->stsPointX = RestartState.x;
    topography->stsPointY = RestartState.y;
    // The resumed scan keeps the ADC settings of the interrupted one: no
    // automatic set-up of the first channel's ADC on the way.
    const i32 source = ADCChannels.GetSrc(0);
    const u8 autoset = ADCChannels.GetAutoset(source);
    ADCChannels = RestartState.adc;
    ADCChannels.SetAutoset(0, source);
    ADCChannels.ApplyAll();
    StartScan(&ScanSlots[0], 0, RestartState.resumePoint, kStartResumeTopo);
    qvSTM.AutoTitle = static_cast<u16>(RestartState.savedSetting);
    ADCChannels.SetAutoset(autoset, source);
    stm_setPSPS(0);
    CurPointRecv = RestartState.resumePoint;
    RedrawTakenLines();
  }
  // The current item may be a different one, so its title must equal the one saved at the start
  // before the user is asked or anything is erased.
  ImageHeaderType* spectrum = GetCurrentData();
  if (spectrum && RestartState.title[0] &&
      std::strncmp(spectrum->title, RestartState.title, sizeof RestartState.title) == 0) {
    if (EnterTitle(spectrum, "SPS", nullptr))
      spectrum->groupId = INT32_MIN;  // the end of the next scan makes it -1
    else
      EraseCurrent();
  }
}
