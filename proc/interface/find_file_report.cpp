/*
 * Fills the host's report texts for one data item. dl_GetFindFileReport makes a given item
 * current, empties the texts and writes each line at its own position: title, path, date and mode,
 * then sizes and working point and, where the item has them, cantilever and AFM signal values. A
 * line whose condition fails is left as EmptyReportTexts set it.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "base/acquisition_modes.h"
#include "base/afm_modes.h"
#include "base/data_items.h"
#include "base/data_sources.h"
#include "base/image_header.h"
#include "base/physical_values.h"
#include "display/mode_texts.h"
#include "proc/interface/proc_frame.h"
#include "proc/interface/report_lines.h"
#include "vorlan/image_record.h"
#include "vorlan/proclib_report.h"

namespace {

// Cantilever lines only for data of a version that stores them.
bool HasCantileverLines(const ImageHeaderType* h) {
  // The sub-revision matters just for 500 to 509: 505 with sub-revision 48 qualifies, 505 with 47
  // does not, and 510 qualifies with any.
  const bool stored = h->acqRevNo >= 510 || (h->acqRevNo >= 500 && h->acqSubRevNo >= 48);
  return IsOscillatingItem(h) && stored;
}

}  // namespace

void dl_GetFindFileReport(ImageHeaderType* item, wint_ReportSPMParam* rep) {
  if (!vorlan::proc::LibraryReady()) return;
  // A given item stays current after the call; with null the report covers the item that is
  // already current.
  if (item) SetCurrentData(item);
  ImageHeaderType* h = GetCurrentData();
  if (!h || !rep) return;
  EmptyReportTexts(rep);
  // The precision bounds the read to the array, so a title that fills it needs no terminator.
  ReportLine(rep, 8, "%.*s", static_cast<int>(sizeof h->title), h->title);
  ReportLine(rep, 49, "%.*s", static_cast<int>(sizeof h->path), h->path);
  ReportLine(rep, 309, "Date : %02d/%02d/%02d", h->createdDate.year, h->createdDate.month,
             h->createdDate.day);
  std::string mode;
  GetMeasurementModeStr(h, mode);
  ReportLine(rep, 373, "%s", mode.c_str());

  f64 f = 1.0;
  i32 p = 0;
  const f64 x = h->scanSizeX, y = h->scanSizeY;
  if (x > 0 && y >= 0) {
    // The smaller side picks one unit prefix for both X and Y, so the two lines can be compared
    // directly. The topography Z below uses f and p again; without a valid size they stay 1 and 0
    // and Z is not scaled.
    p = GetUnitPrefixPower(std::min(x, y), &f);
    ReportLine(rep, 885, "X    : %.*f [%s]", GetDecimalPlaces(x / f), x / f, UnitsZ(p, 0));
    ReportLine(rep, 926, "Y    : %.*f [%s]", GetDecimalPlaces(y / f), y / f, UnitsZ(p, 0));
  }
  if (h->kind == kKindImage) {
    const f64 z0 = GetImageDataValue(1, 0, h), z1 = GetImageDataValue(1, 65535, h);
    if (h->source == srcid::kTopography) {
      // The distance between the converted ends of the data range 0 to 65535; the absolute value
      // keeps it positive when the conversion runs downwards.
      const f64 z = std::fabs(z0 - z1) / f;
      ReportLine(rep, 967, "Z    : %.*f [%s]", GetDecimalPlaces(z), z, GetImageUnitStr(h, p, 1));
    } else {
      ReportLine(rep, 967, "Zmin : %.2f [%s]", z0, GetImageUnitStr(h, 0, 1));
      ReportLine(rep, 1008, "Zmax : %.2f [%s]", z1, GetImageUnitStr(h, 0, 1));
    }
  }
  f64 fs = 1.0;
  const i32 ps = GetUnitPrefixPower(h->setPoint, &fs);
  const f64 ref = h->setPoint / fs;
  if (IsStmItem(h))
    ReportLine(rep, 629, "Ref. : %.*f [%s]", GetDecimalPlaces(ref), ref, UnitsI(ps, 0));
  else
    ReportLine(rep, 629, "Ref. : %.*f [V]", GetDecimalPlaces(ref), ref);
  ReportLine(rep, 693, "Bias : %.3f [V]", h->biasVoltage);
  if (HasCantileverLines(h)) {
    if (h->cantileverPeakFreq == 0)
      ReportLine(rep, 1730, "f0   : Unknown");
    else
      ReportLine(rep, 1730, "f0   : %.3lf [kHz]", static_cast<f64>(h->cantileverPeakFreq));
    if (h->cantileverQ == 0)
      ReportLine(rep, 1794, "Q    : Unknown");
    else
      ReportLine(rep, 1794, "Q    : %.3lf", static_cast<f64>(h->cantileverQ));
  }
  if (h->afmSignalValid) {
    if (h->afmConversion != 0 && h->afmMode == afm::kNcAfm)
      ReportLine(rep, 2882, "     : %.3f [Hz]", h->afmConversion);
    else if (h->afmConversion != 0)
      ReportLine(rep, 2882, "     : %.3f [nN]", h->afmConversion);
    if (h->cantileverAmplitude != 0)
      ReportLine(rep, 2946, "Amp. : %.3f [nm]", h->cantileverAmplitude);
  }
  if (h->mode == acq::kSpsMapping && h->comment[1][0])
    ReportLine(rep, 1049, "     : %.*s", static_cast<int>(sizeof h->comment[1]), h->comment[1]);
}
