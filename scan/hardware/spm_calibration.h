// The scanner calibration table: six packed records, one per scanner head,
// kept in the device settings and exchanged whole with the host's
// calibration dialogue. The current scanner's number is the first field of
// the table; every reader clamps it to 0..5.
#pragma once
#include <cstddef>

#include "base/types.h"

#pragma pack(push, 1)

// Distance adjustment of a scanner: eight correction factors (0 .. 2), which
// the piezo drive uses as the trim gains g0..g7 of the eight scan-area and
// compensation registers, and the mesh-overlay flag.
struct wint_DistAdjType {
  f64 factor[8];
  u16 meshFlag;
};
static_assert(sizeof(wint_DistAdjType) == 66);
static_assert(offsetof(wint_DistAdjType, factor) == 0 &&
              offsetof(wint_DistAdjType, meshFlag) == 64);

struct wint_SPMCalType {
  i16 currentScanner;  // the same in all six records
  char name[80];
  char boardName[64];
  u8 calibrationBlock[448];
  u16 calibrationWord;
  u32 calibrationState;
  // Piezo calibration: per axis c0..c13. c12, c13 static (d = c12 V + c13 V^2
  // micrometres), c0..c3 speed-dependent, c4..c11 the creep slope terms.
  f64 xCoeff[14];
  f64 yCoeff[14];
  f64 xOverScan;  // line overhead in clock periods; also the h-mask value
  f64 yOverScan;  // v-mask value
  f64 zSensitivity;
  f64 values[2];
  f64 piezoVoltage;     // 150 or 200 V
  i16 speedCorrection;  // non-zero: speed-dependent calibration and creep compensation
  u8 reserved874[2];
  u32 adminState;
  u32 adminEditState;
  wint_DistAdjType distAdj;
  // Cantilever section.
  u16 forceCalValid;
  f64 springConstant;
  f64 deflectionSensitivity;
  f64 zeroDeflectionVoltage;
  u16 frictionCalValid;
  f64 frictionZeroOffset;
  f64 frictionFactor1;
  f64 frictionFactor2;
  f64 frictionDivisor;
  u32 dialogueState;
  u32 controllerState;
  u8 reserved1018[4];
  u16 rmsCalValid;
  f64 rmsSensitivity;
  u16 fmdCalValid;
  f64 fmdOrigin;
};

#pragma pack(pop)

static_assert(sizeof(wint_SPMCalType) == 1042);
static_assert(
    offsetof(wint_SPMCalType, currentScanner) == 0 && offsetof(wint_SPMCalType, name) == 2 &&
    offsetof(wint_SPMCalType, boardName) == 82 &&
    offsetof(wint_SPMCalType, calibrationBlock) == 146 &&
    offsetof(wint_SPMCalType, calibrationWord) == 594 &&
    offsetof(wint_SPMCalType, calibrationState) == 596 &&
    offsetof(wint_SPMCalType, xCoeff) == 600 && offsetof(wint_SPMCalType, yCoeff) == 712 &&
    offsetof(wint_SPMCalType, xOverScan) == 824 && offsetof(wint_SPMCalType, yOverScan) == 832 &&
    offsetof(wint_SPMCalType, zSensitivity) == 840 && offsetof(wint_SPMCalType, values) == 848 &&
    offsetof(wint_SPMCalType, piezoVoltage) == 864 &&
    offsetof(wint_SPMCalType, speedCorrection) == 872 &&
    offsetof(wint_SPMCalType, reserved874) == 874 && offsetof(wint_SPMCalType, adminState) == 876 &&
    offsetof(wint_SPMCalType, adminEditState) == 880 && offsetof(wint_SPMCalType, distAdj) == 884);
static_assert(offsetof(wint_SPMCalType, forceCalValid) == 950 &&
              offsetof(wint_SPMCalType, springConstant) == 952 &&
              offsetof(wint_SPMCalType, deflectionSensitivity) == 960 &&
              offsetof(wint_SPMCalType, zeroDeflectionVoltage) == 968 &&
              offsetof(wint_SPMCalType, frictionCalValid) == 976 &&
              offsetof(wint_SPMCalType, frictionZeroOffset) == 978 &&
              offsetof(wint_SPMCalType, frictionFactor1) == 986 &&
              offsetof(wint_SPMCalType, frictionFactor2) == 994 &&
              offsetof(wint_SPMCalType, frictionDivisor) == 1002 &&
              offsetof(wint_SPMCalType, dialogueState) == 1010 &&
              offsetof(wint_SPMCalType, controllerState) == 1014 &&
              offsetof(wint_SPMCalType, reserved1018) == 1018 &&
              offsetof(wint_SPMCalType, rmsCalValid) == 1022 &&
              offsetof(wint_SPMCalType, rmsSensitivity) == 1024 &&
              offsetof(wint_SPMCalType, fmdCalValid) == 1032 &&
              offsetof(wint_SPMCalType, fmdOrigin) == 1034);

inline constexpr int kScannerCount = 6;

// The calibration table (zero until the settings are read).
extern wint_SPMCalType (&SPMCalParam)[kScannerCount];

// The current scanner's number from the table's first field, clamped to 0..5.
int CurrentScannerIndex();
// The current scanner's record.
wint_SPMCalType& CurrentSPMCal();
// The drive span R of the current scanner: twice its piezo voltage.
f64 CurrentDriveSpan();

// The force and friction calibration of a cantilever (spring constant,
// deflection sensitivity, zero-deflection voltage, friction offset, factors
// and divisor, with their valid flags) from a record with those fields.
template <typename From>
void CopyForceAndFriction(wint_SPMCalType& to, const From& from) {
  to.forceCalValid = from.forceCalValid;
  to.springConstant = from.springConstant;
  to.deflectionSensitivity = from.deflectionSensitivity;
  to.zeroDeflectionVoltage = from.zeroDeflectionVoltage;
  to.frictionCalValid = from.frictionCalValid;
  to.frictionZeroOffset = from.frictionZeroOffset;
  to.frictionFactor1 = from.frictionFactor1;
  to.frictionFactor2 = from.frictionFactor2;
  to.frictionDivisor = from.frictionDivisor;
}
