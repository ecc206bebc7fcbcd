// The records of the user settings blocks whose modules keep them between
// runs: the default montage of spectroscopy-mapping data sets, the two user
// kernels of each convolution size, the elastic-modulus calculator's
// parameters and the multi-spectra plot's parameters. Each lives here from
// load to unload with its built-in default; the configuration store writes
// them and reads them back through the checks below, so a stored value that
// would index or size out of range keeps its default.
#pragma once
#include <cstddef>

#include "base/cits_data_set.h"
#include "base/types.h"
#include "vorlan/proclib_elastic_modulus.h"

#pragma pack(push, 1)
// The first 126 bytes of the multi-spectra display parameters ("Multi Spec
// Plot"): everything before the number of spectra.
struct MultiSpecPlotSettingsType {
  i16 matchYUnits;
  i16 matchScanMode;
  i16 lockGainAndShifts;
  i16 showAverages;
  i16 autoAxisX;
  i16 autoAxisY;
  f64 xMin, xMax, xStep;
  f64 yMin, yMax, yStep;
  i16 displayUnitsX;
  i16 displayUnitsY;
  i16 markerOn[4];
  f64 markerPosition[4];  // plot pixels
  u32 markerColour[4];    // RGB, red in the low byte
  i32 primaryId;
  i16 lockOption;
};
#pragma pack(pop)
static_assert(sizeof(MultiSpecPlotSettingsType) == 126);
static_assert(offsetof(MultiSpecPlotSettingsType, matchScanMode) == 2);
static_assert(offsetof(MultiSpecPlotSettingsType, lockGainAndShifts) == 4);
static_assert(offsetof(MultiSpecPlotSettingsType, showAverages) == 6);
static_assert(offsetof(MultiSpecPlotSettingsType, autoAxisX) == 8);
static_assert(offsetof(MultiSpecPlotSettingsType, autoAxisY) == 10);
static_assert(offsetof(MultiSpecPlotSettingsType, xMin) == 12);
static_assert(offsetof(MultiSpecPlotSettingsType, xMax) == 20);
static_assert(offsetof(MultiSpecPlotSettingsType, xStep) == 28);
static_assert(offsetof(MultiSpecPlotSettingsType, yMin) == 36);
static_assert(offsetof(MultiSpecPlotSettingsType, yMax) == 44);
static_assert(offsetof(MultiSpecPlotSettingsType, yStep) == 52);
static_assert(offsetof(MultiSpecPlotSettingsType, displayUnitsX) == 60);
static_assert(offsetof(MultiSpecPlotSettingsType, displayUnitsY) == 62);
static_assert(offsetof(MultiSpecPlotSettingsType, markerOn) == 64);
static_assert(offsetof(MultiSpecPlotSettingsType, markerPosition) == 72);
static_assert(offsetof(MultiSpecPlotSettingsType, markerColour) == 104);
static_assert(offsetof(MultiSpecPlotSettingsType, primaryId) == 120);
static_assert(offsetof(MultiSpecPlotSettingsType, lockOption) == 124);

// The two user kernels of each size (kinds 6 and 7 of the convolutions),
// signed bytes row by row; the identity by default.
inline constexpr int kUserKernels = 2;
struct UserKernelsType {
  i8 k3x3[kUserKernels][9];
  i8 k5x5[kUserKernels][25];
};

wint_ElasticModulusType DefaultElasticModulusParam();
MultiSpecPlotSettingsType DefaultMultiSpecPlotSettings();
UserKernelsType DefaultUserKernels();

// The library's settings blocks as one record. The initialisers are the
// built-in (load-time) values and Reset() puts them all back (the start-up
// does, and so do the fixtures); the modules use each block by its own name.
struct ProcSettingsState {
  CITSDisplayParamType DefaultCITSDisplayParam = DefaultCITSDisplayParamRecord();
  UserKernelsType UserKernels = DefaultUserKernels();
  wint_ElasticModulusType ElasticModulusParam = DefaultElasticModulusParam();
  MultiSpecPlotSettingsType MultiSpecPlotSettings = DefaultMultiSpecPlotSettings();

  void Reset() { *this = ProcSettingsState{}; }
};
extern ProcSettingsState ProcSettings;

inline CITSDisplayParamType& DefaultCITSDisplayParam = ProcSettings.DefaultCITSDisplayParam;
inline UserKernelsType& UserKernels = ProcSettings.UserKernels;
inline wint_ElasticModulusType& ElasticModulusParam = ProcSettings.ElasticModulusParam;
inline MultiSpecPlotSettingsType& MultiSpecPlotSettings = ProcSettings.MultiSpecPlotSettings;

// Stored blocks as read from the settings file, taken field by field: a
// montage count outside 0..64 or a montage list entry outside -1..4095, a
// derivative window that is not odd in 5..25, keep the current value.
void TakeStoredCITSDisplayParam(const CITSDisplayParamType& stored);
void TakeStoredElasticModulusParam(const wint_ElasticModulusType& stored);
