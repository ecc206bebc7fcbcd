// The group plot of the host's item dialog: the spectra of the selected rows
// of the list drawn over one pair of axes in the current frame store, each
// in its row's colour with a legend line beside the graph.
#pragma once
#include "vorlan/proclib_select_items.h"

// Draws the selected rows' spectra (rows whose item is no spectrum are
// passed over) into the current frame store; the frame is cleared when none
// is drawn. The items' values are converted in copies: no item changes.
void MultiPlotSpectra(const wint_SelectItemCol& list);
