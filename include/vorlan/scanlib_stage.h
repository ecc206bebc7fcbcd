// scanlib's exports for the tip-approach and coarse-stage dialogues: the tip
// parameters (approach feedback, tip bias, step speeds, threshold), the
// coarse stage's drives, positions and limits, and the conversion of a
// position sensor's volts to millimetres. The records are the host's: the
// library copies from and into them and keeps no pointer.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vorlan/export.h"

// The position-sensor limits and travel of the coarse stage (72 bytes, the
// device setting "Coarse Stage Advanced"): {lower, upper} volts of X, Y, Z,
// then the travel of X, Y, Z in mm.
struct wint_CoarseStageAdvParamType;

#pragma pack(push, 1)

// The tip-approach dialogue.
struct wint_TipParamType {
  std::uint16_t startApproach;  // 0: non-zero starts the approach (Get: 0)
  std::uint16_t hold;           // 2: feedback hold
  std::uint16_t unused4;        // 4: left alone
  std::uint16_t highBias;       // 6: high-voltage bias output
  std::uint16_t filterCode;     // 8: approach feedback filter, index 0..15
  char unit[14];                // 10: "Reference/V" in AFM, "Current/nA" in STM
  double setpoint;              // 24: approach set-point
  double tipBias;               // 32: V (x20 in high-bias mode)
  std::uint32_t always1;        // 40
  std::uint32_t step1Speed;     // 44: 1, 2, 4, 8
  std::uint32_t step2Speed;     // 48
  // 52: 1 the approach runs with its own feedback settings (and puts the
  // scan's back when it stops), 0 with the scan's.
  std::int16_t approachKind;
  std::uint32_t stateWords[2];  // 54
  std::uint16_t coarseType;     // 62
  // 64: the approach stops when the Z piezo has retracted to this voltage
  // (kept within plus or minus the piezo voltage).
  double approachZOffset;
  std::uint8_t reserved72[4];  // 72
  std::uint16_t approachWord;  // 76: loop gain of the approach feedback
};
static_assert(sizeof(wint_TipParamType) == 78);
static_assert(
    offsetof(wint_TipParamType, hold) == 2 && offsetof(wint_TipParamType, highBias) == 6 &&
    offsetof(wint_TipParamType, filterCode) == 8 && offsetof(wint_TipParamType, unit) == 10 &&
    offsetof(wint_TipParamType, setpoint) == 24 && offsetof(wint_TipParamType, tipBias) == 32 &&
    offsetof(wint_TipParamType, always1) == 40 && offsetof(wint_TipParamType, step1Speed) == 44 &&
    offsetof(wint_TipParamType, step2Speed) == 48 &&
    offsetof(wint_TipParamType, approachKind) == 52 &&
    offsetof(wint_TipParamType, stateWords) == 54 &&
    offsetof(wint_TipParamType, coarseType) == 62 &&
    offsetof(wint_TipParamType, approachZOffset) == 64 &&
    offsetof(wint_TipParamType, reserved72) == 72 &&
    offsetof(wint_TipParamType, approachWord) == 76);

// The coarse stage's drive record.
struct wint_CoarseStageParamType {
  std::int32_t drive[3];        // 0: X, Y, Z: 1 stop, 2 and 3 the two directions
  std::uint16_t speed;          // 12: 1..4
  double position[3];           // 14: -10 .. +10 over the calibrated range
  std::uint32_t positionState;  // 38: 1 read, 2 not
  char positionText[3][20];     // 42: "%.3f mm", "%.3f um" or "---"
  std::uint16_t zOnly;          // 102: only Z is driven
  std::uint32_t adminState;     // 104: 1 administrator, 3 other logins
};
static_assert(sizeof(wint_CoarseStageParamType) == 108);
static_assert(offsetof(wint_CoarseStageParamType, speed) == 12 &&
              offsetof(wint_CoarseStageParamType, position) == 14 &&
              offsetof(wint_CoarseStageParamType, positionState) == 38 &&
              offsetof(wint_CoarseStageParamType, positionText) == 42 &&
              offsetof(wint_CoarseStageParamType, zOnly) == 102 &&
              offsetof(wint_CoarseStageParamType, adminState) == 104);

#pragma pack(pop)

VORLAN_EXPORT void dl_GetTipParam(wint_TipParamType* record);
// Sets the hold (a running scan is aborted first when the hold goes on from
// a scan dialogue), the output mode, and the approach settings, clamped;
// writes the threshold it keeps back; outside dialogue 1 a set start flag
// starts the approach.
VORLAN_EXPORT void dl_SetTipParam(wint_TipParamType* record);

// Polls the stage: reads the positions, stops an axis that passed its
// limit, ends the centring when all axes stopped, and fills the record.
// 1 while busy or centring (the record is then left alone), else 0.
VORLAN_EXPORT std::int16_t dl_GetCoarseStageParam(wint_CoarseStageParamType* record,
                                                  std::int16_t stop);
// Keeps the drive record and applies speed and drives (refused while the
// approach drives Z).
VORLAN_EXPORT void dl_SetCoarseStageParam(wint_CoarseStageParamType* record);
// The limits with X's pair upper first, as the host's dialogue shows them.
VORLAN_EXPORT void dl_GetCoarseStageAdvParam(wint_CoarseStageAdvParamType* record);
// Keeps the limits, each pair ordered lower first.
VORLAN_EXPORT void dl_SetCoarseStageAdvParam(wint_CoarseStageAdvParamType* record);
// Non-zero starts the kept drives, 0 stops all.
VORLAN_EXPORT void dl_CoarseStage(std::int16_t on);
// Drives X and Y towards their centre (0 V).
VORLAN_EXPORT void dl_pb_CoarseStageCentre();
// The millimetres of a sensor voltage on an axis (0 X, 1 Y, 2 Z); 0 when
// the axis's limits are equal.
VORLAN_EXPORT double dl_CoarseStage_V2mm(double volts, std::int16_t axis);
