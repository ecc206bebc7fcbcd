/*
 * Keeps the one live LMC record, fills a record with its defaults and rounds a requested map side
 * to a size a file can hold.
 */
#include "scan/engine/lmc_parameters.h"

#include <cstring>
#include <new>

// Apart from the clock tables its fields are zero until InitLMCantileverDefaults runs on it.
wint_LMCantileverType LMCantileverParam;
i16 Enable_LMCSoftFC_Dlg = 0;

void InitLMCantileverDefaults(wint_LMCantileverType* r) {
  if (!r) return;
  // The clearing also wipes both clock tables, so they are constructed anew in place before
  // FindNearest searches them.
  std::memset(static_cast<void*>(r), 0, sizeof *r);
  new (&r->lmcClock) CClockTable();
  new (&r->topoClock) CClockTable();
  r->lmcClock.nCurrent = r->lmcClock.FindNearest(1000.0, 1);
  r->lmcClock.selector = 1;
  r->topoClock.nCurrent = r->topoClock.FindNearest(100.0, 1);
  r->topoClock.selector = 1;
  r->zHalfRange = 100.0;
  r->zCentre = 0.0;
  r->biasStart = -1.0;
  r->biasEnd = 1.0;
  r->rampCode = 32;
  r->rampMask = 0xFFFFFFFFu;
  r->source1 = 16;
  r->source2 = 1024;
  r->source3 = 2048;
  r->value6862 = 1;
  for (u32& mask : r->sourceMask) mask = 0xFFFFFFFFu;
  r->sweepsToAverage = 1;
  r->pointsPerSweep = 128;
  r->imageSize = 128;
  r->LMCMode = 1;
  r->spsAcqMode = 1;
  r->spsAcqModeMask = 3;
  r->value6904 = 1;
  r->holdFlag = 1;
  r->driveFrequency = 100.0;
  r->freqSweepStart = 10.0;
  r->freqSweepEnd = 500.0;
  r->driveAmplitude = 2.0;
  r->ampSweepStart = 0.1;
  r->ampSweepEnd = 20.0;
  r->threshold.comparison1 = 3;
  r->threshold.comparison2 = 3;
  r->threshold.sourceCode1 = 16;
  r->threshold.sourceCode2 = 1024;
  r->vibrationSensitivity = 0.7;
  r->factorA = 1.0;
  r->factorB = 1.0;
  r->divisorC = 40.0;
  r->value7056 = 1;
  for (int i = 0; i < 5; ++i) r->values7057[i] = i + 1.0;
  // The inverse of the dialog flag, taken at this moment; a later change of the flag does not
  // reach the record.
  r->softForceCurve = Enable_LMCSoftFC_Dlg == 0 ? 1 : 0;
  r->oscillatorOn = 0;
}

i16 MapSideForFile(i16 asked) {
  // Doubles until the request fits: 100 gives 128, 128 stays, 0 or less gives 16, and 700 stops at
  // 512.
  i16 side = 16;
  while (side < asked && side < 512) side = static_cast<i16>(side * 2);
  return side;
}
