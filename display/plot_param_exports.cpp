// The host's plot dialog in either library: the spectrum plot settings.
#include "base/exports_ready.h"
#include "display/spectrum_plot.h"
#include "vorlan/plot_param.h"

void dl_GetPlotParam(wint_PlotParamType* record) {
  if (!ExportsReady()) return;
  GetSpecPlotSettings(record);
}

void dl_SetPlotParam(const wint_PlotParamType* record) {
  if (!ExportsReady()) return;
  if (record != nullptr) SetSpecPlotSettings(*record);
}
