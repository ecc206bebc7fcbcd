/*
 * Builds the load-time defaults of the settings blocks and filters stored blocks before they
 * replace the live ones. The Default functions supply the initialisers of ProcSettings and run
 * again on its Reset(). The TakeStored functions write through references into that same object:
 * they copy the whole record first, then put back the fields that fail their range check.
 */
#include "proc/interface/settings_blocks.h"

#include <cstring>

ProcSettingsState ProcSettings;

namespace {

constexpr i16 kMontageListEntries = 64;

// An even count has no centre point and fails: 9 passes, while 3, 8 and 27 do not.
bool IsDerivativeWindow(i32 points) { return points >= 5 && points <= 25 && points % 2 == 1; }

}  // namespace

wint_ElasticModulusType DefaultElasticModulusParam() {
  wint_ElasticModulusType r{};
  r.derivativePoints = 9;
  r.minimumMode = 1;
  r.threshold = 1000.0;
  r.springConstant = 1.0;
  r.tipRadius = 2.0;
  r.poissonRatio = 0.3;
  r.curveStatus = r.calculateStatus = r.apply1Status = r.apply2Status = 2;
  return r;
}

MultiSpecPlotSettingsType DefaultMultiSpecPlotSettings() {
  MultiSpecPlotSettingsType r{};
  r.lockGainAndShifts = 1;
  r.showAverages = 1;
  r.autoAxisX = r.autoAxisY = 1;
  r.xMin = r.yMin = -3.0;
  r.xMax = r.yMax = 3.0;
  r.xStep = r.yStep = 0.1;
  r.displayUnitsX = r.displayUnitsY = 1;
  for (int m = 0; m < 4; ++m) {
    r.markerOn[m] = 1;
    r.markerPosition[m] = m % 2 == 0 ? 128.0 : 384.0;
    r.markerColour[m] = 255;
  }
  r.primaryId = -1;
  r.lockOption = 4;
  return r;
}

UserKernelsType DefaultUserKernels() {
  UserKernelsType r{};
  for (int k = 0; k < kUserKernels; ++k) {
    // Index 4 is the centre of a 3x3 kernel (1 * 3 + 1) and index 12 that of a 5x5 one (2 * 5 +
    // 2).
    r.k3x3[k][4] = 1;
    r.k5x5[k][12] = 1;
  }
  return r;
}

void TakeStoredCITSDisplayParam(const CITSDisplayParamType& stored) {
  // Copied because the next line overwrites the values a bad field has to fall back on.
  const CITSDisplayParamType before = DefaultCITSDisplayParam;
  DefaultCITSDisplayParam = stored;
  if (stored.Count < 0 || stored.Count > kMontageListEntries)
    DefaultCITSDisplayParam.Count = before.Count;
  for (int i = 0; i < kMontageListEntries; ++i) {
    // Entries are checked one by one, all 64 whatever Count says, so a bad one does not cost its
    // neighbours.
    const i16 entry = stored.ImageList[i];
    if (entry < -1 || entry >= kCITSMaxImages)
      DefaultCITSDisplayParam.ImageList[i] = before.ImageList[i];
  }
}

void TakeStoredElasticModulusParam(const wint_ElasticModulusType& stored) {
  const i32 points = ElasticModulusParam.derivativePoints;
  ElasticModulusParam = stored;
  if (!IsDerivativeWindow(stored.derivativePoints)) ElasticModulusParam.derivativePoints = points;
  // The texts come back terminated whatever the file held.
  ElasticModulusParam.apply1Text[sizeof ElasticModulusParam.apply1Text - 1] = '\0';
  ElasticModulusParam.apply2Text[sizeof ElasticModulusParam.apply2Text - 1] = '\0';
  ElasticModulusParam.apply3Text[sizeof ElasticModulusParam.apply3Text - 1] = '\0';
}
