// What the spectrum plot needs from the image layout beyond the services of
// base/image_display_services.h: where the next image goes and the
// displayed area. Each is declared with its owner's name and signature; the
// image layout's definition replaces the weak default in
// spectrum_plot_services.cpp. The defaults place the plot at the frame's
// top-left corner.
#pragma once
#include "base/types.h"

void GetDisplayOffset(u16* x, u16* y);
void GetDisplayAreaOrigin(u16* x, u16* y);
