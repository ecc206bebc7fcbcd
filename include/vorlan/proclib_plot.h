// proclib's spectrum plot settings: the host's plot dialog reads and sets
// them, and three checks warn when a logarithmic axis cannot show the
// current spectrum.
#pragma once
#include "vorlan/export.h"
#include "vorlan/plot_param.h"

// The settings into the host's record (font heights divided by 6); no trace.
VORLAN_EXPORT void dl_GetPlotParam(wint_PlotParamType* record);
// The record into the settings: ranges put in order, each tick step at least
// a hundredth of its range, font heights times 6; no trace.
VORLAN_EXPORT void dl_SetPlotParam(const wint_PlotParamType* record);
// With a current spectrum: a message box when the logarithmic X (Y, both)
// axis asked for cannot be used because the spectrum has values of 0 and
// under on it. The settings stay as they were.
VORLAN_EXPORT void dl_CheckLogAxesX();
VORLAN_EXPORT void dl_CheckLogAxesY();
VORLAN_EXPORT void dl_CheckLogAxesXY();
