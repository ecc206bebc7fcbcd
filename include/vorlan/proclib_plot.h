// proclib's spectrum plot checks: three exports warn when a logarithmic
// axis cannot show the current spectrum (the plot settings themselves are
// in vorlan/plot_param.h).
#pragma once
#include "vorlan/export.h"
#include "vorlan/plot_param.h"

// With a current spectrum: a message box when the logarithmic X (Y, both)
// axis asked for cannot be used because the spectrum has values of 0 and
// under on it. The settings stay as they were.
VORLAN_EXPORT void dl_CheckLogAxesX();
VORLAN_EXPORT void dl_CheckLogAxesY();
VORLAN_EXPORT void dl_CheckLogAxesXY();
