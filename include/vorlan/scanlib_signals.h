// scanlib's read-only exports of the live instrument: the controller's
// present condition as the lithography and manipulation dialogues record
// it, the frequency-shift, RMS and phase indicators, the FM detector's
// origin and the measured height change per RMS change.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vorlan/export.h"

#pragma pack(push, 1)
// The controller condition.
struct wint_SPMConditionDataType {
  double scanSize;               // 0: nm
  double setpoint;               // 8: nA in STM, V in AFM
  std::uint16_t preampGain;      // 16: 1, 10 or 100
  double bias;                   // 18: V, the bias register without offset or factor
  std::uint8_t highBias;         // 26: 1 in high-bias mode
  double xOffset;                // 27: nm
  double yOffset;                // 35: nm
  std::uint32_t mainSampleHold;  // 43: 1 hold
  std::uint32_t stageFlag;       // 47
  // 51: register bits: scan_sps bit 4 and bit 5, misc1 bit 0,
  // approach_speed bit 7.
  std::uint16_t registerBits[4];
  std::uint32_t stage;      // 59: 1 AFM, 2 STM
  std::uint32_t afmMode;    // 63
  std::uint32_t clockType;  // 67: the clock type nearest the current clock
  std::uint16_t width;      // 71: pixels of the current data item (0 without one)
  std::uint16_t height;     // 73
};
#pragma pack(pop)
static_assert(sizeof(wint_SPMConditionDataType) == 75);
static_assert(offsetof(wint_SPMConditionDataType, setpoint) == 8 &&
              offsetof(wint_SPMConditionDataType, preampGain) == 16 &&
              offsetof(wint_SPMConditionDataType, bias) == 18 &&
              offsetof(wint_SPMConditionDataType, highBias) == 26 &&
              offsetof(wint_SPMConditionDataType, xOffset) == 27 &&
              offsetof(wint_SPMConditionDataType, yOffset) == 35 &&
              offsetof(wint_SPMConditionDataType, mainSampleHold) == 43 &&
              offsetof(wint_SPMConditionDataType, stageFlag) == 47 &&
              offsetof(wint_SPMConditionDataType, registerBits) == 51 &&
              offsetof(wint_SPMConditionDataType, stage) == 59 &&
              offsetof(wint_SPMConditionDataType, afmMode) == 63 &&
              offsetof(wint_SPMConditionDataType, clockType) == 67 &&
              offsetof(wint_SPMConditionDataType, width) == 71 &&
              offsetof(wint_SPMConditionDataType, height) == 73);

VORLAN_EXPORT void dl_GetCurrentSPMCondition(wint_SPMConditionDataType* condition);

// The indicators: -reading / 10 for the frequency shift and the RMS
// amplitude, -reading / 180 for the phase. While a reading is refused (a
// scan, the noise analysis or the oscilloscope runs) the last value shown
// is given again (0 before the first).
VORLAN_EXPORT void dl_GetFMDIndicatorValue(double* value);
VORLAN_EXPORT void dl_GetRMSIndicatorValue(double* value);
VORLAN_EXPORT void dl_GetPHAIndicatorValue(double* value);

// The FM detector's output at zero frequency shift (V), from the current
// scanner's calibration.
VORLAN_EXPORT double dl_GetOrgFMD();
// Height change per RMS change (nm per V), measured by lowering the drive
// (the set-point in AFM mode 2, else the amplifier unit's amplitude) to
// two thirds and back with 5 s settling each time; drive and hold are left
// as they were. 0 when the RMS does not change.
VORLAN_EXPORT double dl_GetcRMSP(std::int32_t afm_mode);
