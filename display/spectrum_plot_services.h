// What the spectrum plot needs from the image layout: where the next image
// goes, the displayed area and the image frame. Each is declared with its
// owner's name and signature; the image display's definition replaces the
// weak default in spectrum_plot_services.cpp. The defaults place the plot
// at the frame's top-left corner and draw no frame.
#pragma once
#include "base/types.h"

void GetDisplayOffset(u16* x, u16* y);
void GetDisplayAreaOrigin(u16* x, u16* y);
void DisplayImageFrame(u16 nx, u16 ny);
