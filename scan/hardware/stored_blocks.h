// Parameter records that the library keeps for the user and device settings
// files and hands to the modules and the host that edit them: the
// oscilloscope parameters, the pre-scan entries, the default mapping display
// parameters, the library's display parameter record and the coarse stage
// calibration. Their layouts are stored formats.
#pragma once
#include <cstddef>

#include "base/cits_data_set.h"
#include "base/types.h"
#include "scan/hardware/coarse_stage.h"

#pragma pack(push, 1)
// One trace of the oscilloscope (36 bytes).
struct OscilTraceParam {
  u32 source;  // a wint_SourceType bit; 0 none
  u32 allowedSources;
  u32 mode;              // 2 mean removed, 4 line then mean removed
  f64 offset;            // divisions, -10 .. 10
  u32 sensitivityIndex;  // 1..25
  u32 validSensitivities;
  char unit[8];
};
static_assert(sizeof(OscilTraceParam) == 36);
static_assert(offsetof(OscilTraceParam, allowedSources) == 4 &&
              offsetof(OscilTraceParam, mode) == 8 && offsetof(OscilTraceParam, offset) == 12 &&
              offsetof(OscilTraceParam, sensitivityIndex) == 20 &&
              offsetof(OscilTraceParam, validSensitivities) == 24 &&
              offsetof(OscilTraceParam, unit) == 28);

// The oscilloscope parameters (94 bytes), stored as "Oscilloscope".
struct wint_OscilParamType {
  i32 timeBaseIndex;  // 1..27
  u32 allowedTimeBases;
  u32 reserved8;
  u32 fixedWord;  // 0xFE0000 when handed out
  u32 reserved16;
  i16 points;  // per trace, 0..2048
  OscilTraceParam trace[2];
};
static_assert(sizeof(wint_OscilParamType) == 94);
static_assert(offsetof(wint_OscilParamType, allowedTimeBases) == 4 &&
              offsetof(wint_OscilParamType, fixedWord) == 12 &&
              offsetof(wint_OscilParamType, points) == 20 &&
              offsetof(wint_OscilParamType, trace) == 22);

// The nine pre-scan entries as stored ("Prescan Settings", 72 bytes).
inline constexpr int kPreScanEntries = 9;
struct PreScanSettingsBlock {
  u16 first[kPreScanEntries];
  u16 second[kPreScanEntries];
  u32 clockIndex[kPreScanEntries];
};
static_assert(sizeof(PreScanSettingsBlock) == 72);
static_assert(offsetof(PreScanSettingsBlock, second) == 18 &&
              offsetof(PreScanSettingsBlock, clockIndex) == 36);

// The library's display parameter record ("Display Param", 216 bytes).
struct ScanDisplayParamRecord {
  u8 reserved0[128];
  i32 colourTableNo;  // 128: the current output colour table
  u8 reserved132[16];
  u32 fullDisplayOption;  // 148: 0 while stored
  u8 reserved152[56];
  u32 displayStyle;  // 208: 2 while stored
  u16 textStyle[2];  // 212, 214: 3 while stored
};
static_assert(sizeof(ScanDisplayParamRecord) == 216);
static_assert(offsetof(ScanDisplayParamRecord, colourTableNo) == 128 &&
              offsetof(ScanDisplayParamRecord, fullDisplayOption) == 148 &&
              offsetof(ScanDisplayParamRecord, displayStyle) == 208 &&
              offsetof(ScanDisplayParamRecord, textStyle) == 212);
#pragma pack(pop)

extern wint_OscilParamType OscilParam;
extern PreScanSettingsBlock PreScanSettings;
// The default display parameters of mapping data ("SPS Mapping Display").
extern CITSDisplayParamType CITSDisplayParam;
extern ScanDisplayParamRecord ScanDisplayParam;
// The coarse stage calibration of the device settings.
extern wint_CoarseStageAdvParamType CoarseStageAdvParam;
