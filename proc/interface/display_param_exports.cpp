// The host's display dialog and the report dialog's display settings.
#include "base/data_items.h"
#include "base/image_header.h"
#include "display/display_param.h"
#include "proc/interface/proc_frame.h"
#include "vorlan/display_param.h"
#include "vorlan/plot_param.h"
#include "vorlan/proclib_mapping.h"
#include "vorlan/proclib_report.h"

using vorlan::proc::TraceExport;

namespace {

// Every export here stops unless LibraryReady() holds. The report pair splits its record into
// display, plot and mapping members and hands each to the single-purpose export, so a change to
// one of those reaches the report dialog too. The mapping member takes part only when the current
// item has a mapping set.
bool CurrentItemHasMappingSet() {
  const ImageHeaderType* item = GetCurrentData();
  return item != nullptr && item->mappingSetData != nullptr;
}

}  // namespace

void dl_GetDisplayParam(wint_DisplayParamType* record) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_GetDisplayParam");
  GetDisplayParamRecord(record);
}

void dl_SetDisplayParam(const wint_DisplayParamType* record) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_SetDisplayParam");
  if (record != nullptr) SetDisplayParamRecord(*record);
}

void dl_GetReportDisplayParam(wint_ReportDisplayParam* record) {
  if (!vorlan::proc::LibraryReady()) return;
  if (record == nullptr) return;
  dl_GetDisplayParam(&record->display);
  dl_GetPlotParam(&record->plot);
  // Otherwise record->mapping keeps what the caller had in it, so a caller must not take it for
  // current settings.
  if (CurrentItemHasMappingSet()) dl_GetCITSDispParam(&record->mapping);
}

void dl_SetReportDisplayParam(wint_ReportDisplayParam* record) {
  if (!vorlan::proc::LibraryReady()) return;
  if (record == nullptr) return;
  dl_SetDisplayParam(&record->display);
  dl_SetPlotParam(&record->plot);
  if (CurrentItemHasMappingSet()) dl_SetCITSDispParam(&record->mapping);
}
