// Extraction of a picked rectangle of the current image into a new item of
// the same size (the rest 0), the rectangle kept in the new item's header,
// and its replacement into another image of that size.
#pragma once
#include "base/types.h"

inline constexpr u8 kCodeExtract = 87;
inline constexpr u8 kCodeReplace = 88;

// The two corners filled by the pick (image pixels).
extern i16 ExtractPointsX[2], ExtractPointsY[2];

// Starts the pick of the rectangle; ExtractArea follows when it ends.
void PickExtractArea();
// With the accepted pick's corners: 1 done, 0 not.
i32 ExtractArea(i16 endFlags);
// Pastes the current (extracted) item's rectangle into an image the user
// chooses, into a new item.
void ReplaceArea();
