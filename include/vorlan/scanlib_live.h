// scanlib's exports for what a user touches while the instrument runs: the
// push-buttons that open a slider for one controller or lock-in value (the
// host reports each movement through the scroll-bar callbacks of
// vorlan/scroll_bars.h), the scan-area buttons (offset and angle sliders,
// rubber-band zoom, dragging the offset, angle, tilt and lift sliders), the
// pre-scan table and the drift points.
//
// Slider ids reported back: 100/101 lock-in filter frequency, 102/103 and
// 104/105 channel 1 and 2 offsets (percent), 106/107 reference phase,
// 108/109 oscillator frequency, 110/111 oscillator level (each for lock-in
// 0/1), 113 scan angle, 114 set-point, 115 bias, 116 back bias, 118 bias
// offset, 119 ADC offset of source 1, 120 ADC offset of the selected source
// (one value each, in the slider's units); 203 tilt X and Y, 204 brightness
// and contrast, 206 lift height and amplitude (two values); 300 Y offset, X
// offset, scan size; 301 contrast, brightness; 302 tilt Y, tilt X (four
// values); 400 Y offset, X offset, scan angle, scan size (five values).
#pragma once
#include <cstddef>
#include <cstdint>

#include "vorlan/export.h"
#include "vorlan/scroll_bars.h"

#pragma pack(push, 1)
// The pre-scan table: per entry (base 0 for AFM modes 2, 4, 8 and 16, 3 for
// AFM mode 1, 6 for the STM stage, plus 0, 1 or 2 for scan sizes below
// 1000 nm, from 1000 nm and from 10000 nm) the feedback-filter index, the
// loop gain and a sampling-clock table (3403 bytes, the layout of the scan
// dialogue's table) whose current entry is the tip speed.
struct PreScanSettingsType {
  std::uint16_t filterIndex[9];      // 0
  std::uint16_t loopGain[9];         // 18
  std::uint8_t clockTable[9][3403];  // 36
};
#pragma pack(pop)
static_assert(sizeof(PreScanSettingsType) == 30663);
static_assert(offsetof(PreScanSettingsType, loopGain) == 18 &&
              offsetof(PreScanSettingsType, clockTable) == 36);

// Slider buttons; each returns 0. The lock-in buttons take the lock-in
// number 0 or 1 (another is reported and 0 used).
VORLAN_EXPORT std::int32_t dl_pb_BiasSample();
VORLAN_EXPORT std::int32_t dl_pb_BiasBackScan();
VORLAN_EXPORT std::int32_t dl_pb_BiasOffset();
VORLAN_EXPORT std::int32_t dl_pb_FeedbackSet();
VORLAN_EXPORT std::int32_t dl_pb_ContrastBrighness();
// The ADC offset slider of signal-source choice n (the signal dialogue's
// numbering).
VORLAN_EXPORT std::int32_t dl_pb_SPMParamSource(std::int32_t n);
VORLAN_EXPORT std::int32_t dl_pb_LockInAmp_FilterFreq(std::int16_t n);
VORLAN_EXPORT std::int32_t dl_pb_LockInAmp_OffsetCh1(std::int16_t n);
VORLAN_EXPORT std::int32_t dl_pb_LockInAmp_OffsetCh2(std::int16_t n);
VORLAN_EXPORT std::int32_t dl_pb_LockInAmp_RefPhase(std::int16_t n);
VORLAN_EXPORT std::int32_t dl_pb_LockInAmp_OscFreq(std::int16_t n);
VORLAN_EXPORT std::int32_t dl_pb_LockInAmp_OscLevel(std::int16_t n);
// Turns lock-in n's reference phase by 90 degrees (kept within -180..180).
VORLAN_EXPORT std::int32_t dl_pb_LockInAmp_RefPhase_90(std::int16_t n);
VORLAN_EXPORT void dl_pb_LockInAmp_AutoConfigure(std::int16_t n);
VORLAN_EXPORT void dl_pb_LockInAmp_AutoSensitivityConfigure();
VORLAN_EXPORT void dl_pb_LockInAmp_AutoPhaseConfigure();
// n non-zero: switches to the second bias (in NC-AFM the second set-point);
// 0: back to the value it replaced. Returns n.
VORLAN_EXPORT std::int16_t dl_pb_BiasClean(std::int16_t n);

// Scan-area buttons: the offset and angle sliders (0), the rubber-band zoom
// on the shown image (the host's answer to the pick, or 0), dragging the
// scan offset with the pointer, the angle slider, the tilt sliders and the
// lift sliders (0 each).
VORLAN_EXPORT std::int32_t dl_pb_ScanArea();
VORLAN_EXPORT std::int32_t dl_pb_Zoom();
VORLAN_EXPORT void dl_pb_Drag();
VORLAN_EXPORT std::int32_t dl_pb_Rotate();
VORLAN_EXPORT std::int32_t dl_pb_TiltXY();
VORLAN_EXPORT std::int32_t dl_pb_Lift();

// The pre-scan table: null gives 1; the table is copied whole; 1.
VORLAN_EXPORT std::int32_t dl_GetPreScanSettings(PreScanSettingsType* settings);
VORLAN_EXPORT std::int32_t dl_SetPreScanSettings(const PreScanSettingsType* settings);

// Drift points: the person picks the same feature in a later image (the
// pick's events come through dl_SelectPointInVFS_Callback); the clear
// forgets the oldest point.
VORLAN_EXPORT void dl_pb_SetDriftPoint();
VORLAN_EXPORT void dl_pb_ClearDriftPoint();
