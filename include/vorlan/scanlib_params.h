// scanlib's exports behind the host's scan-parameter dialogues: scan, scan
// options, advanced scan, bias, advanced bias, feedback, advanced feedback, signal sources,
// output source and scan filter, and the active dialogue. Each Get fills
// the host's record from the live controller; each Set clamps the record's
// values, applies them to the controller, writes the values it applied back
// into the record and captures the controller state. The records are the
// host's: the library copies from and into them and keeps no pointer.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vorlan/export.h"

#pragma pack(push, 1)

// The scan dialogue.
struct wint_SPMParamScanType {
  std::int32_t acqMode;           // 0: host acquisition code (wint_AcqModeType)
  std::uint32_t validAcqModes;    // 4: bit n = code n may be chosen
  std::int32_t always1;           // 8
  std::int32_t clockType;         // 12: 1, 2, 4 ... 32768 while the dialogue flag is set
  std::uint32_t validClockTypes;  // 16: bit i = clock type 2^i may be chosen
  // 20: the sampling-clock table (3403 bytes): count (i32), current index
  // (i32), 64 clock codes, 64 labels of 40 bytes, 64 periods (f64, us), the
  // flag arrays A, B, C, D of 64 bytes each, the selector byte and two
  // trailing flag bytes. The current index is the requested clock.
  std::uint8_t clockTable[3403];
  double scanSize;                // 3423: nm, 0 .. the scanner's range R
  char scanSizeLabels[16][10];    // 3431: preset sizes, packed, unused entries empty
  double xOffset;                 // 3591: nm, -R/2 .. R/2
  double yOffset;                 // 3599
  std::int32_t stageMode;         // 3607: 1 AFM, 2 STM
  std::int32_t scanning;          // 3611: 2 while the controller scans, else 1
  std::int32_t stageChoiceState;  // 3615
  std::int32_t afmMode;           // 3619: 0 in STM
  std::int32_t stmChoiceState;    // 3623
  std::int32_t subModeCode;       // 3627
  char tipVelocity[16];           // 3631
  char scanTime[16];              // 3647
  std::int32_t directionChoice;   // 3663
  std::int32_t forceCurveChoice;  // 3667
  std::int32_t spmScanMode;       // 3671: 1, 2, 4, 8, 64, 128, 256
  std::uint32_t validSubModes;    // 3675
  std::uint16_t ScanOptionFlag;   // 3679: kept for the host and the scan tick
  // 3681: up-down scan, pre-scan enabled, a flag kept for the host,
  // AutoTitle, RepeatScan.
  std::uint16_t scanOptionFlags[5];
};
static_assert(sizeof(wint_SPMParamScanType) == 3691);
static_assert(offsetof(wint_SPMParamScanType, validAcqModes) == 4 &&
              offsetof(wint_SPMParamScanType, clockType) == 12 &&
              offsetof(wint_SPMParamScanType, validClockTypes) == 16 &&
              offsetof(wint_SPMParamScanType, clockTable) == 20 &&
              offsetof(wint_SPMParamScanType, scanSize) == 3423 &&
              offsetof(wint_SPMParamScanType, scanSizeLabels) == 3431 &&
              offsetof(wint_SPMParamScanType, xOffset) == 3591 &&
              offsetof(wint_SPMParamScanType, yOffset) == 3599 &&
              offsetof(wint_SPMParamScanType, stageMode) == 3607 &&
              offsetof(wint_SPMParamScanType, scanning) == 3611 &&
              offsetof(wint_SPMParamScanType, stageChoiceState) == 3615 &&
              offsetof(wint_SPMParamScanType, afmMode) == 3619 &&
              offsetof(wint_SPMParamScanType, stmChoiceState) == 3623 &&
              offsetof(wint_SPMParamScanType, subModeCode) == 3627 &&
              offsetof(wint_SPMParamScanType, tipVelocity) == 3631 &&
              offsetof(wint_SPMParamScanType, scanTime) == 3647 &&
              offsetof(wint_SPMParamScanType, directionChoice) == 3663 &&
              offsetof(wint_SPMParamScanType, forceCurveChoice) == 3667 &&
              offsetof(wint_SPMParamScanType, spmScanMode) == 3671 &&
              offsetof(wint_SPMParamScanType, validSubModes) == 3675 &&
              offsetof(wint_SPMParamScanType, ScanOptionFlag) == 3679 &&
              offsetof(wint_SPMParamScanType, scanOptionFlags) == 3681);

// The advanced-scan dialogue.
struct wint_SPMParamAdvScanType {
  float scanAngle;                // 0: degrees
  std::uint16_t misc1Bit0;        // 4: register 59 bit 0
  std::uint16_t spsBit4;          // 6: register 52 bit 4
  std::uint16_t spsBit5;          // 8: register 52 bit 5
  std::uint16_t approachBit7;     // 10: register 2 bit 7
  std::int32_t always1;           // 12
  char driftPoint[3][80];         // 16, 96, 176: "slot:x,y @ h:mm:ss", empty when not set
  std::int32_t driftCorrection;   // 256
  char driftVelocityX[40];        // 260
  char driftVelocityY[40];        // 300
  std::int32_t driftXState;       // 340: 1 when a drift velocity is known, else 2
  std::int32_t driftYState;       // 344
  std::int32_t driftPointsState;  // 348: 1 when a drift point is set, else 2
  std::int32_t always1b;          // 352
};
static_assert(sizeof(wint_SPMParamAdvScanType) == 356);
static_assert(offsetof(wint_SPMParamAdvScanType, misc1Bit0) == 4 &&
              offsetof(wint_SPMParamAdvScanType, approachBit7) == 10 &&
              offsetof(wint_SPMParamAdvScanType, always1) == 12 &&
              offsetof(wint_SPMParamAdvScanType, driftPoint) == 16 &&
              offsetof(wint_SPMParamAdvScanType, driftCorrection) == 256 &&
              offsetof(wint_SPMParamAdvScanType, driftVelocityX) == 260 &&
              offsetof(wint_SPMParamAdvScanType, driftVelocityY) == 300 &&
              offsetof(wint_SPMParamAdvScanType, driftXState) == 340 &&
              offsetof(wint_SPMParamAdvScanType, driftPointsState) == 348 &&
              offsetof(wint_SPMParamAdvScanType, always1b) == 352);

// The bias dialogue (volts; in high-bias mode the limits and steps are 20
// times larger).
struct wint_SPMParamBiasType {
  double bias;               // 0
  std::uint32_t reserved8;   // 8: left alone
  double bias2;              // 12
  std::uint32_t reserved20;  // 20: left alone
  float lowerLimit;          // 24
  float upperLimit;          // 28
  char lowerLimitText[40];   // 32: "%d V"
  char upperLimitText[40];   // 72
  float smallStep;           // 112
  float largeStep;           // 116
};
static_assert(sizeof(wint_SPMParamBiasType) == 120);
static_assert(offsetof(wint_SPMParamBiasType, bias2) == 12 &&
              offsetof(wint_SPMParamBiasType, lowerLimit) == 24 &&
              offsetof(wint_SPMParamBiasType, lowerLimitText) == 32 &&
              offsetof(wint_SPMParamBiasType, upperLimitText) == 72 &&
              offsetof(wint_SPMParamBiasType, smallStep) == 112 &&
              offsetof(wint_SPMParamBiasType, largeStep) == 116);

// The advanced-bias dialogue.
struct wint_SPMParamBiasAdvType {
  double biasOffset;           // 0: V
  double backBias;             // 8: V, relative to the offset
  std::uint8_t reserved16[8];  // 16: left alone
  std::uint32_t biasSelect;    // 24: 1 or 2
  std::uint16_t highBias;      // 28: the high-voltage output mode
};
static_assert(sizeof(wint_SPMParamBiasAdvType) == 30);
static_assert(offsetof(wint_SPMParamBiasAdvType, backBias) == 8 &&
              offsetof(wint_SPMParamBiasAdvType, biasSelect) == 24 &&
              offsetof(wint_SPMParamBiasAdvType, highBias) == 28);

// The feedback dialogue.
struct wint_SPMParamFbackFilterType {
  std::uint16_t filter;     // 0: feedback filter index 0..15
  char unit[14];            // 2: "Reference/V" (AFM) or "Current/nA" (STM)
  double setpoint;          // 16: nA in STM, V in AFM
  float lowerLimit;         // 24
  float upperLimit;         // 28
  char lowerLimitText[40];  // 32
  char upperLimitText[40];  // 72
  float smallStep;          // 112
  float largeStep;          // 116
};
static_assert(sizeof(wint_SPMParamFbackFilterType) == 120);
static_assert(offsetof(wint_SPMParamFbackFilterType, unit) == 2 &&
              offsetof(wint_SPMParamFbackFilterType, setpoint) == 16 &&
              offsetof(wint_SPMParamFbackFilterType, lowerLimit) == 24 &&
              offsetof(wint_SPMParamFbackFilterType, lowerLimitText) == 32 &&
              offsetof(wint_SPMParamFbackFilterType, upperLimitText) == 72 &&
              offsetof(wint_SPMParamFbackFilterType, smallStep) == 112);

// The advanced-feedback dialogue.
struct wint_SPMParamFbackFilterAdvType {
  std::uint16_t stageFlag;  // 0
  std::uint16_t sampling;   // 2: 1 sample, 0 hold
  std::uint16_t loopGain;   // 4
  std::uint32_t gainType;   // 6: 1, 2, 4 for preamplifier gains 1, 10, 100
  std::uint32_t gainTypes;  // 10: 7, the gain types offered
  double externalOffset;    // 14: V
  std::uint32_t stageMode;  // 22: 1 AFM, 2 STM
};
static_assert(sizeof(wint_SPMParamFbackFilterAdvType) == 26);
static_assert(offsetof(wint_SPMParamFbackFilterAdvType, sampling) == 2 &&
              offsetof(wint_SPMParamFbackFilterAdvType, loopGain) == 4 &&
              offsetof(wint_SPMParamFbackFilterAdvType, gainType) == 6 &&
              offsetof(wint_SPMParamFbackFilterAdvType, gainTypes) == 10 &&
              offsetof(wint_SPMParamFbackFilterAdvType, externalOffset) == 14 &&
              offsetof(wint_SPMParamFbackFilterAdvType, stageMode) == 22);

// One ADC's settings as the source record carries them (17 bytes).
struct wint_SourceADCSettingType {
  std::uint32_t gain;   // 1, 2, 4, 8, 16 or 32
  double filter;        // corner frequency, Hz
  std::int32_t offset;  // mV
  std::uint8_t autoset;
};
static_assert(sizeof(wint_SourceADCSettingType) == 17);

// The signal-source dialogue; the output-source dialogue uses the last two
// fields only.
struct wint_SPMParamSourceType {
  std::uint32_t source[4];    // 0: wint_SourceType bit of ADC channels 0..3
  std::uint32_t allowed[4];   // 16: the sources each channel may take
  std::uint32_t state[4];     // 32: 1 selectable, 2 fixed
  std::int16_t bandwidth[4];  // 48
  // 56: by source index 0..10 (sources 1, 16, 32, 128, 256, 512, 4, 8,
  // 1024, 2048, 4096).
  wint_SourceADCSettingType adc[11];
  std::uint32_t outputSource;   // 243
  std::uint32_t allowedOutput;  // 247
};
static_assert(sizeof(wint_SPMParamSourceType) == 251);
static_assert(offsetof(wint_SPMParamSourceType, allowed) == 16 &&
              offsetof(wint_SPMParamSourceType, state) == 32 &&
              offsetof(wint_SPMParamSourceType, bandwidth) == 48 &&
              offsetof(wint_SPMParamSourceType, adc) == 56 &&
              offsetof(wint_SPMParamSourceType, outputSource) == 243 &&
              offsetof(wint_SPMParamSourceType, allowedOutput) == 247);

// The scan filter ("Test" exports): 1, 2, 4 or 8.
struct wint_SPMParamScanFilterType {
  std::uint32_t filter;
};
static_assert(sizeof(wint_SPMParamScanFilterType) == 4);

// One lock-in amplifier's settings (134 bytes), as the library keeps them
// and the scan-option record carries them.
struct LockInSettings {
  std::int16_t enabled;           // 0: configured and answering
  std::uint32_t state;            // 2: 1 enabled, 2 not (filled by the Get)
  double sensitivity;             // 6: V
  double timeConstant;            // 14: s
  double referencePhase;          // 22: degrees
  double oscFrequency;            // 30: kHz
  double oscLevel;                // 38: V
  std::uint32_t outputType;       // 46: 1 Acos/Asin, 2 Mag/Phase
  std::uint32_t filterType;       // 50: 1..3
  double filterFrequency;         // 54: kHz
  std::uint32_t lineRejection;    // 62: 1..4
  std::uint16_t autoTracking;     // 66
  std::uint32_t referenceSource;  // 68: 1..3
  std::uint16_t mode2F;           // 72: 5110 on/off; 7265 the harmonic 0..2
  std::uint16_t slope12dB;        // 74
  std::uint16_t expand;           // 76
  std::uint32_t dynamicReserve;   // 78: 1..3
  std::uint16_t offsetOn;         // 82: both output channels
  double offset1;                 // 84: fraction of full scale, -1..1
  double offset2;                 // 92
  // 100: six settings the host edits for the 7265 (first lock-in); the
  // library keeps them and never sends them.
  double hostValue1;
  double hostValue2;        // 108
  double hostValue3;        // 116
  std::uint16_t hostWord;   // 124
  std::uint32_t hostFlag1;  // 126
  std::uint32_t hostFlag2;  // 130
};
static_assert(sizeof(LockInSettings) == 134);
static_assert(
    offsetof(LockInSettings, state) == 2 && offsetof(LockInSettings, sensitivity) == 6 &&
    offsetof(LockInSettings, timeConstant) == 14 &&
    offsetof(LockInSettings, referencePhase) == 22 &&
    offsetof(LockInSettings, oscFrequency) == 30 && offsetof(LockInSettings, oscLevel) == 38 &&
    offsetof(LockInSettings, outputType) == 46 && offsetof(LockInSettings, filterType) == 50 &&
    offsetof(LockInSettings, filterFrequency) == 54 &&
    offsetof(LockInSettings, lineRejection) == 62 && offsetof(LockInSettings, autoTracking) == 66 &&
    offsetof(LockInSettings, referenceSource) == 68 && offsetof(LockInSettings, mode2F) == 72 &&
    offsetof(LockInSettings, slope12dB) == 74 && offsetof(LockInSettings, expand) == 76 &&
    offsetof(LockInSettings, dynamicReserve) == 78 && offsetof(LockInSettings, offsetOn) == 82 &&
    offsetof(LockInSettings, offset1) == 84 && offsetof(LockInSettings, offset2) == 92 &&
    offsetof(LockInSettings, hostValue1) == 100 && offsetof(LockInSettings, hostValue2) == 108 &&
    offsetof(LockInSettings, hostValue3) == 116 && offsetof(LockInSettings, hostWord) == 124 &&
    offsetof(LockInSettings, hostFlag1) == 126 && offsetof(LockInSettings, hostFlag2) == 130);

// The scan-option dialogue: the coarse stage's two drive bits (register 1
// bits 0 and 1, heater and shutter), their labels and the two lock-ins.
struct wint_SPMParamScanOptionType {
  std::uint16_t driveBit0;      // 0
  std::uint16_t driveBit1;      // 2
  char heaterLabel[16];         // 4: "Heater" by default
  char shutterLabel[16];        // 20: "Shutter" by default
  LockInSettings lockIn[2];     // 36, 170
  std::uint16_t status;         // 304: cleared by the Get
  std::uint8_t reserved306[8];  // 306
};
static_assert(sizeof(wint_SPMParamScanOptionType) == 314);
static_assert(offsetof(wint_SPMParamScanOptionType, driveBit1) == 2 &&
              offsetof(wint_SPMParamScanOptionType, heaterLabel) == 4 &&
              offsetof(wint_SPMParamScanOptionType, shutterLabel) == 20 &&
              offsetof(wint_SPMParamScanOptionType, lockIn) == 36 &&
              offsetof(wint_SPMParamScanOptionType, status) == 304 &&
              offsetof(wint_SPMParamScanOptionType, reserved306) == 306);

#pragma pack(pop)

// Get exports return 0 and do nothing else for a null record (the scan Get
// still refreshes the status line); Set exports return 0 and capture the
// controller state even for a null record.
VORLAN_EXPORT std::int16_t dl_GetSPMParam_Scan(wint_SPMParamScanType* record);
VORLAN_EXPORT std::int16_t dl_SetSPMParam_Scan(wint_SPMParamScanType* record);
VORLAN_EXPORT std::int16_t dl_GetSPMParam_AdvScan(wint_SPMParamAdvScanType* record);
VORLAN_EXPORT std::int16_t dl_SetSPMParam_AdvScan(wint_SPMParamAdvScanType* record);
VORLAN_EXPORT std::int16_t dl_GetSPMParam_Bias(wint_SPMParamBiasType* record);
VORLAN_EXPORT std::int16_t dl_SetSPMParam_Bias(wint_SPMParamBiasType* record);
VORLAN_EXPORT std::int16_t dl_GetSPMParam_BiasAdv(wint_SPMParamBiasAdvType* record);
VORLAN_EXPORT std::int16_t dl_SetSPMParam_BiasAdv(wint_SPMParamBiasAdvType* record);
VORLAN_EXPORT std::int16_t dl_GetSPMParam_FBack(wint_SPMParamFbackFilterType* record);
VORLAN_EXPORT std::int16_t dl_SetSPMParam_FBack(wint_SPMParamFbackFilterType* record);
VORLAN_EXPORT std::int16_t dl_GetSPMParam_FBackAdv(wint_SPMParamFbackFilterAdvType* record);
VORLAN_EXPORT std::int16_t dl_SetSPMParam_FBackAdv(wint_SPMParamFbackFilterAdvType* record);
// `changed` (may be null) receives 1 when the library moved a channel to
// or from the amplifier unit's FM sources.
VORLAN_EXPORT std::int32_t dl_GetSPMParamSource(wint_SPMParamSourceType* record,
                                                std::uint16_t* changed);
VORLAN_EXPORT std::int32_t dl_SetSPMParamSource(wint_SPMParamSourceType* record);
VORLAN_EXPORT std::int16_t dl_GetSPMParamCh2Source(wint_SPMParamSourceType* record);
VORLAN_EXPORT std::int16_t dl_SetSPMParamCh2Source(wint_SPMParamSourceType* record);
VORLAN_EXPORT std::int16_t dl_GetSPMParamTest(wint_SPMParamScanFilterType* record);
VORLAN_EXPORT std::int16_t dl_SetSPMParamTest(wint_SPMParamScanFilterType* record);

// The scan options. The Get fills the record from the library's copy and,
// while the lock-in is open, from the amplifier; the Set applies the drive
// bits and labels and sends the lock-in settings that changed (a lock-in the
// host enables gets every setting). Initialise opens the configured lock-in
// and sends every stored setting (0); Finish closes an open lock-in (the
// result of the close, else 0).
VORLAN_EXPORT std::int16_t dl_GetSPMParam_ScanOption(wint_SPMParamScanOptionType* record);
VORLAN_EXPORT std::int16_t dl_SetSPMParam_ScanOption(wint_SPMParamScanOptionType* record);
VORLAN_EXPORT std::int16_t dl_GetSPMParam_ScanOption_Initialise();
VORLAN_EXPORT std::int16_t dl_GetSPMParam_ScanOption_Finish();

// The scan-mode family the host shows (wint_ActiveDialogueType: 1 scan, 2
// STM spectroscopy, 4 and 8 force curves, 32 .. 512 the lock-in modes, 1024
// and 2048 maintenance, 4096 LM-cantilever; 8192 is ignored), the
// active-dialogue flag (the scan record's clock travels as a clock type
// while it is set) and whether to switch fully (abort a scan, capture).
// Returns 0.
VORLAN_EXPORT std::int16_t dl_SPMParam_ActiveDialogue(std::int32_t dialogue, std::uint8_t flag,
                                                      std::int16_t full_switch);
