#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/acquisition_modes.h"
#include "base/afm_modes.h"
#include "base/data_items.h"
#include "base/data_sources.h"
#include "base/image_header.h"
#include "base/physical_values.h"
#include "display/mode_texts.h"
#include "vorlan/image_record.h"
#include "vorlan/proclib_report.h"

namespace {

// The record's text fields by their offset in the record.
char* Field(wint_ReportSPMParam* rep, std::size_t offset) {
  return reinterpret_cast<char*>(rep) + offset;
}

// The size of the text field at `offset`.
std::size_t FieldSize(std::size_t offset) {
  if (offset == offsetof(wint_ReportSPMParam, title)) return sizeof wint_ReportSPMParam::title;
  if (offset == offsetof(wint_ReportSPMParam, fileLine))
    return sizeof wint_ReportSPMParam::fileLine;
  if (offset >= offsetof(wint_ReportSPMParam, shortLines) &&
      offset < offsetof(wint_ReportSPMParam, moreLines))
    return sizeof wint_ReportSPMParam::shortLines[0];
  return sizeof wint_ReportSPMParam::lines[0];
}

__attribute__((format(printf, 3, 4))) void Line(wint_ReportSPMParam* rep, std::size_t offset,
                                                const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(Field(rep, offset), FieldSize(offset), format, args);
  va_end(args);
}

void EmptyTexts(wint_ReportSPMParam* rep) {
  const std::size_t from = offsetof(wint_ReportSPMParam, title);
  std::memset(Field(rep, from), 0, sizeof *rep - from);
}

// Cantilever lines only for data of a version that stores them.
bool HasCantileverLines(const ImageHeaderType* h) {
  const std::string mode = GetAFMModeStr(h->spmType, h->afmMode);
  const bool oscillating =
      h->kind == kKindFrequencySweep || (mode != "AFM Contact" && mode != "STM");
  const bool stored = h->acqRevNo >= 510 || (h->acqRevNo >= 500 && h->acqSubRevNo >= 48);
  return oscillating && stored;
}

}  // namespace

void dl_GetFindFileReport(ImageHeaderType* item, wint_ReportSPMParam* rep) {
  if (item) SetCurrentData(item);
  ImageHeaderType* h = GetCurrentData();
  if (!h || !rep) return;
  EmptyTexts(rep);
  Line(rep, 8, "%.*s", static_cast<int>(sizeof h->title), h->title);
  Line(rep, 49, "%.*s", static_cast<int>(sizeof h->path), h->path);
  Line(rep, 309, "Date : %02d/%02d/%02d", h->createdDate.year, h->createdDate.month,
       h->createdDate.day);
  std::string mode;
  GetMeasurementModeStr(h, mode);
  Line(rep, 373, "%s", mode.c_str());

  f64 f = 1.0;
  i32 p = 0;
  const f64 x = h->scanSizeX, y = h->scanSizeY;
  if (x > 0 && y >= 0) {
    p = GetUnitPrefixPower(std::min(x, y), &f);
    Line(rep, 885, "X    : %.*f [%s]", GetDecimalPlaces(x / f), x / f, UnitsZ(p, 0));
    Line(rep, 926, "Y    : %.*f [%s]", GetDecimalPlaces(y / f), y / f, UnitsZ(p, 0));
  }
  if (h->kind == kKindImage) {
    const f64 z0 = GetImageDataValue(1, 0, h), z1 = GetImageDataValue(1, 65535, h);
    if (h->source == srcid::kTopography) {
      const f64 z = std::fabs(z0 - z1) / f;
      Line(rep, 967, "Z    : %.*f [%s]", GetDecimalPlaces(z), z, GetImageUnitStr(h, p, 1));
    } else {
      Line(rep, 967, "Zmin : %.2f [%s]", z0, GetImageUnitStr(h, 0, 1));
      Line(rep, 1008, "Zmax : %.2f [%s]", z1, GetImageUnitStr(h, 0, 1));
    }
  }
  f64 fs = 1.0;
  const i32 ps = GetUnitPrefixPower(h->setPoint, &fs);
  const f64 ref = h->setPoint / fs;
  if (h->spmType == 2)
    Line(rep, 629, "Ref. : %.*f [%s]", GetDecimalPlaces(ref), ref, UnitsI(ps, 0));
  else
    Line(rep, 629, "Ref. : %.*f [V]", GetDecimalPlaces(ref), ref);
  Line(rep, 693, "Bias : %.3f [V]", h->biasVoltage);
  if (HasCantileverLines(h)) {
    if (h->cantileverPeakFreq == 0)
      Line(rep, 1730, "f0   : Unknown");
    else
      Line(rep, 1730, "f0   : %.3lf [kHz]", static_cast<f64>(h->cantileverPeakFreq));
    if (h->cantileverQ == 0)
      Line(rep, 1794, "Q    : Unknown");
    else
      Line(rep, 1794, "Q    : %.3lf", static_cast<f64>(h->cantileverQ));
  }
  if (h->afmSignalValid) {
    if (h->afmConversion != 0 && h->afmMode == afm::kNcAfm)
      Line(rep, 2882, "     : %.3f [Hz]", h->afmConversion);
    else if (h->afmConversion != 0)
      Line(rep, 2882, "     : %.3f [nN]", h->afmConversion);
    if (h->cantileverAmplitude != 0) Line(rep, 2946, "Amp. : %.3f [nm]", h->cantileverAmplitude);
  }
  if (h->mode == acq::kSpsMapping && h->comment[1][0])
    Line(rep, 1049, "     : %.*s", static_cast<int>(sizeof h->comment[1]), h->comment[1]);
}
