// proclib's data report: the text lines the host shows for a data item,
// each at a fixed place in the report record; a line whose condition does
// not hold stays empty. Texts are terminated and cut to their field. Also
// the report dialog's display settings.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vorlan/display_param.h"
#include "vorlan/export.h"
#include "vorlan/plot_param.h"
#include "vorlan/proclib_mapping.h"

struct ImageHeaderType;
struct wint_ProfileType;

#pragma pack(push, 1)
struct wint_ReportSPMParam {
  std::int32_t isImage;     // 1 when the item is an image
  std::int32_t hasMapping;  // 1 when the item has a mapping data set
  char title[41];
  char fileLine[260];
  char lines[9][64];       // lines 1 to 9, at 309 + 64 k
  char shortLines[5][41];  // at 885 + 41 k
  char moreLines[51][64];  // lines 10 to 60, at 1090 + 64 k
};
#pragma pack(pop)
static_assert(sizeof(wint_ReportSPMParam) == 4354);
static_assert(offsetof(wint_ReportSPMParam, title) == 8);
static_assert(offsetof(wint_ReportSPMParam, fileLine) == 49);
static_assert(offsetof(wint_ReportSPMParam, lines) == 309);
static_assert(offsetof(wint_ReportSPMParam, shortLines) == 885);
static_assert(offsetof(wint_ReportSPMParam, moreLines) == 1090);

// The report of `item` (null: the current item), which becomes the current
// item: file, dates, mode, sizes, heights, set-point and bias, scan
// parameters, cantilever and oscillator, AFM signal, lock-in amplifier and
// temperature control. For an image the single-profile record `profile` is
// prepared on it for the report's profile pane. Only reads the item.
VORLAN_EXPORT void dl_GetReport(ImageHeaderType* item, wint_ReportSPMParam* rep,
                                wint_ProfileType* profile);
// The file finder's short report of `item` (null: the current item), which
// becomes the current item. The two numbers at the start are not written.
VORLAN_EXPORT void dl_GetFindFileReport(ImageHeaderType* item, wint_ReportSPMParam* rep);

// The report dialog's display settings: the display record, the plot record
// and the mapping display record of the current item.
#pragma pack(push, 1)
struct wint_ReportDisplayParam {
  wint_DisplayParamType display;
  wint_PlotParamType plot;
  wint_CITSDispParamType mapping;
};
#pragma pack(pop)
static_assert(sizeof(wint_ReportDisplayParam) == 927);
static_assert(offsetof(wint_ReportDisplayParam, plot) == 395);
static_assert(offsetof(wint_ReportDisplayParam, mapping) == 635);

// The display and plot parts through dl_Get/SetDisplayParam and
// dl_Get/SetPlotParam; the mapping part through dl_Get/SetCITSDispParam
// only when the current item has a mapping data set (else it stays).
VORLAN_EXPORT void dl_GetReportDisplayParam(wint_ReportDisplayParam* record);
VORLAN_EXPORT void dl_SetReportDisplayParam(wint_ReportDisplayParam* record);
