// Map lithography: a 512 x 512 map of levels written row by row, each level
// with its own set-point and bias (or the values for level 0 and the
// others), every row read back as topography into a new image and drawn
// levelled into the dialog and into the map.
#pragma once
#include "base/types.h"
#include "scan/procedures/lithography/manipulation.h"
#include "vorlan/scanlib_lithography.h"

inline constexpr int kMapLithoTextControl = 1073;

// True when all 512 rows were written; the read-back image of a completed
// run waits in the map result slot.
bool DoMapLithograph(LithoDialog& dialog, wint_MapLithographDataType& job);
// The levelled row scaled to 0..255 (a flat row to 0), as written into
// the map.
void LevelMapRow(const u16* row, u8* levels);
// Processes and keeps the read-back image as a finished scan.
void StoreMapLithographResult();
