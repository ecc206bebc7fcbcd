// The marks on an image where its spectra were taken: a cross with the
// spectrum's mode for a point spectrum, a labelled line for a line
// spectrum. Positions come in marker units (1/1022 of the image's display
// rectangle); units from 1023 on are not drawn.
#pragma once
#include "base/types.h"

struct ImageHeaderType;

void DrawSPSPointMarkers(i16 left, i16 top, i16 right, i16 bottom, i32 x, i32 y, u32 colour,
                         const ImageHeaderType* spectrum);
void DrawLineSPSMarkers(i16 left, i16 top, i16 right, i16 bottom, i32 x0, i32 y0, i32 x1, i32 y1);
