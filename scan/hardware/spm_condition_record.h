// The controller state: the settings that define a measurement gathered into
// one packed record. The controller is write-only, so the record is filled
// from the register shadow and the setters' library state (capture) and
// written back through the setters (apply). The live record qvSTM is captured
// before every scan and after every parameter change; the seven saved
// parameter sets and the spectroscopy objects keep copies. The record is also
// the settings block "STM Parameters" of the configuration file, so its layout
// is a stored format.
#pragma once
#include <cstddef>

#include "base/types.h"
#include "scan/hardware/adc_channels.h"

#pragma pack(push, 1)
struct SPMCondition {
  u8 valid;  // 1 after a capture
  u32 acqMode;
  u32 clockIndex;
  u32 misc1Bit0;
  u32 spsBit4;
  u32 spsBit5;
  u32 approachBit7;
  // Scan options set by the host's scan record; capture and apply leave them.
  u16 upDownScan;
  u16 preScanEnabled;
  u16 hostScanOption;  // stored and handed back, no effect in the scan engine
  u16 AutoTitle;
  u16 RepeatScan;
  u32 biasSelect;
  u32 outputSource;
  f64 scanSize;   // nm
  f64 scanAngle;  // degrees
  f64 liftHeight;
  CADCChannel adc;
  u8 reserved363[187];
  u32 step1ApproachSpeed;
  u32 step2ApproachSpeed;
  u16 coarseType;
  f64 approachZOffset;  // V, tip record
  f64 fbFilter;
  i32 ampGain;   // 1, 10 or 100
  f64 current;   // set-point
  f64 bias;      // V
  f64 backBias;  // V
  u8 reserved604[8];
  f64 xOffset;
  f64 yOffset;
  // End-of-scan scaling of topography: 1 plane subtraction, 4 line-by-line
  // tilt removal, other values minimum/maximum scaling.
  u32 LevellingMode;
  f64 tiltX;
  f64 tiltY;
  f64 brightness;
  f64 contrast;
  u32 displayMode;
  u32 stageFlag;
  u32 approachKind;
  f64 bias2;  // V
  f64 approachFBFilter;
  f64 approachCurrent;
  f64 tipBias;  // V
  u16 approachWord;
  u16 driveBit1;
  u16 driveBit0;
  char heaterLabel[16];
  char shutterLabel[16];
  u32 stageMode;  // 1 AFM, 2 STM
  u32 afmMode;
  u32 spmScanMode;
  u16 mainSampleHold;
  u32 loopGain;
  f64 sharedSetting;  // the library-wide value kept with the state
  u16 driveSpeed;
  u16 startupWord;
  u32 scanFilter;
  u32 ch2Source;  // output source of dl_Get/SetSPMParamCh2Source
};
#pragma pack(pop)

static_assert(sizeof(SPMCondition) == 784);
#define VORLAN_AT(field, offset) static_assert(offsetof(SPMCondition, field) == (offset), #field)
VORLAN_AT(valid, 0);
VORLAN_AT(acqMode, 1);
VORLAN_AT(clockIndex, 5);
VORLAN_AT(misc1Bit0, 9);
VORLAN_AT(spsBit4, 13);
VORLAN_AT(spsBit5, 17);
VORLAN_AT(approachBit7, 21);
VORLAN_AT(upDownScan, 25);
VORLAN_AT(preScanEnabled, 27);
VORLAN_AT(hostScanOption, 29);
VORLAN_AT(AutoTitle, 31);
VORLAN_AT(RepeatScan, 33);
VORLAN_AT(biasSelect, 35);
VORLAN_AT(outputSource, 39);
VORLAN_AT(scanSize, 43);
VORLAN_AT(scanAngle, 51);
VORLAN_AT(liftHeight, 59);
VORLAN_AT(adc, 67);
VORLAN_AT(reserved363, 363);
VORLAN_AT(step1ApproachSpeed, 550);
VORLAN_AT(step2ApproachSpeed, 554);
VORLAN_AT(coarseType, 558);
VORLAN_AT(approachZOffset, 560);
VORLAN_AT(fbFilter, 568);
VORLAN_AT(ampGain, 576);
VORLAN_AT(current, 580);
VORLAN_AT(bias, 588);
VORLAN_AT(backBias, 596);
VORLAN_AT(reserved604, 604);
VORLAN_AT(xOffset, 612);
VORLAN_AT(yOffset, 620);
VORLAN_AT(LevellingMode, 628);
VORLAN_AT(tiltX, 632);
VORLAN_AT(tiltY, 640);
VORLAN_AT(brightness, 648);
VORLAN_AT(contrast, 656);
VORLAN_AT(displayMode, 664);
VORLAN_AT(stageFlag, 668);
VORLAN_AT(approachKind, 672);
VORLAN_AT(bias2, 676);
VORLAN_AT(approachFBFilter, 684);
VORLAN_AT(approachCurrent, 692);
VORLAN_AT(tipBias, 700);
VORLAN_AT(approachWord, 708);
VORLAN_AT(driveBit1, 710);
VORLAN_AT(driveBit0, 712);
VORLAN_AT(heaterLabel, 714);
VORLAN_AT(shutterLabel, 730);
VORLAN_AT(stageMode, 746);
VORLAN_AT(afmMode, 750);
VORLAN_AT(spmScanMode, 754);
VORLAN_AT(mainSampleHold, 758);
VORLAN_AT(loopGain, 760);
VORLAN_AT(sharedSetting, 764);
VORLAN_AT(driveSpeed, 772);
VORLAN_AT(startupWord, 774);
VORLAN_AT(scanFilter, 776);
VORLAN_AT(ch2Source, 780);
#undef VORLAN_AT

// The live record and the seven saved parameter sets.
inline constexpr int kSavedSPMConditions = 7;
extern SPMCondition qvSTM;
extern SPMCondition SavedSPMConditions[kSavedSPMConditions];

// The live heater and shutter labels, and the library-wide f64 setting that
// travels with the controller state.
extern char HeaterLabel[16];
extern char ShutterLabel[16];
extern f64 SPMConditionSharedSetting;

// What capture asks of the LMC mapping object: true while one exists and
// still has points to measure (its acquisition mode is then kept). Installed
// by the LMC module; without it there is none.
void SetLMCPointsLeftQuery(bool (*points_left)());

// Refreshes qvSTM from the controller; nothing while there is no controller
// ("/NOSPM ").
void CaptureSPMCondition();
