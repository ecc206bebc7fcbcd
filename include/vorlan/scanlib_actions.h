// scanlib's single instrument actions and small queries: tip approach,
// retract and positioning, the approached flag, external Z control, the
// high-bias, bias-select and AFM-mode queries, the photodiode adjustment and
// the coarse-approach indicator.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vorlan/export.h"
#include "vorlan/host_string.h"

#pragma pack(push, 1)
// What the photodiode adjustment changes and its finish puts back.
struct wint_AdjustPDSaveParamType {
  std::uint32_t gain;         // 0: of the ADC serving source 1024
  std::int32_t offset;        // 4
  std::uint16_t oscillator;   // 8: the amplifier unit's oscillator state
  std::uint32_t afmMode;      // 10
  std::uint32_t spmScanMode;  // 14
};
static_assert(sizeof(wint_AdjustPDSaveParamType) == 18);
static_assert(offsetof(wint_AdjustPDSaveParamType, offset) == 4 &&
              offsetof(wint_AdjustPDSaveParamType, oscillator) == 8 &&
              offsetof(wint_AdjustPDSaveParamType, afmMode) == 10 &&
              offsetof(wint_AdjustPDSaveParamType, spmScanMode) == 14);

// The photodetector's signals in volts.
struct wint_AdjustPDSignalData {
  float difference1;  // source 16 (A-B)
  float difference2;  // source 32 (C-D)
  float sum;          // twice the magnitude of source 64
};
static_assert(sizeof(wint_AdjustPDSignalData) == 12);

// The coarse-approach indicator's texts and the Z stage's position as a
// ratio of its range.
struct ArrowIndicator_CallbackType {
  HostString inward;    // "In"
  HostString outward;   // "Out"
  HostString distance;  // "%.3f_mm" or "%.3f_um"
  HostString status;    // "Now approaching" or "Auto Approach Stopped"
  HostString button;    // "Stop" or "Close"
  float ratio;
};
#pragma pack(pop)
static_assert(sizeof(ArrowIndicator_CallbackType) == 5 * sizeof(HostString) + 4);

// Starts the approach with the kept approach kind; 1.
VORLAN_EXPORT std::int32_t dl_pb_TipApproach(std::int16_t unused);
// Sets the feedback hold (a hold retracts the tip: it no longer counts as
// approached) and refreshes the host's parameter displays.
VORLAN_EXPORT void dl_TipRetract(std::int16_t hold);
// Shows display window 0 with the current data and, while no scan runs,
// starts positioning the tip on the current image with the pointer.
VORLAN_EXPORT void dl_pb_TipPosition();
VORLAN_EXPORT std::int16_t dl_getApproachedFlag();
VORLAN_EXPORT void dl_setApproachedFlag(bool approached);

// External Z control (register 59 bit 7).
VORLAN_EXPORT std::int32_t dl_GetExtermalZControl();
// With the controller open: hold on, then the bit; the bit.
VORLAN_EXPORT std::int32_t dl_SetExtermalZControl(std::int32_t on);
// Turns the scan to 90 degrees with the feedback held meanwhile.
VORLAN_EXPORT void dl_SetTopo2_ffmDefault();
// 1 in high-bias mode, else 0.
VORLAN_EXPORT std::int16_t dl_GetHighBias();
VORLAN_EXPORT std::int16_t dl_AskHighBiasON();
// The bias select, 1 or 2.
VORLAN_EXPORT std::int32_t dl_GetBiasSelect();
// 0 in STM, else the AFM mode.
VORLAN_EXPORT std::int32_t dl_GetAFMMode();

// The photodiode adjustment as the host's own dialogue runs it: the
// gain and offset of source 1024's ADC go to 1 and 0 (saved in the result
// with the oscillator state and the modes); in scan modes 2 and 4 the
// lock-in signal is off meanwhile.
VORLAN_EXPORT wint_AdjustPDSaveParamType dl_InitializeAdjustPD();
VORLAN_EXPORT void dl_GetAdjustPDSignal(wint_AdjustPDSignalData* signal);
VORLAN_EXPORT void dl_FinishAdjustPD(wint_AdjustPDSaveParamType saved);
// The library's own photodiode adjustment: every display window closed, the
// measurement window "Adjust Photo Detector Position" opened, the live
// display until the person answers "PD adjustment completed ?", then the
// windows closed again. 1.
VORLAN_EXPORT std::int16_t dl_pb_AdjustPID();

// Fills the coarse-approach indicator; while the automatic approach runs
// this is where its arrival is checked. A non-zero stop stops it. 1.
VORLAN_EXPORT std::int32_t dl_ArrowIndicator_Callback(ArrowIndicator_CallbackType* indicator,
                                                      std::int32_t stop);
