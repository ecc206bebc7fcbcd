/*
 * Builds the text lines and values that reports and captions share. ReportLine and
 * EmptyReportTexts write into the host's record by byte offset, with FieldSize giving the room at
 * each place. The other functions only read an item's header and return a string, flag or number,
 * so they can be called in any order.
 */
#include "proc/interface/report_lines.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/acquisition_modes.h"
#include "base/image_header.h"
#include "base/physical_values.h"
#include "display/mode_texts.h"
#include "proc/imaging/analysis_text.h"
#include "vorlan/image_record.h"
#include "vorlan/proclib_report.h"

namespace {

constexpr i16 kMicroscopeStm = 2;

// Title and file line match only at their exact start, the short lines match over their whole
// range, and other offsets get the size of a normal line. A field of another size needs its own
// case, or ReportLine would cut at the wrong length.
std::size_t FieldSize(std::size_t offset) {
  if (offset == offsetof(wint_ReportSPMParam, title)) return sizeof wint_ReportSPMParam::title;
  if (offset == offsetof(wint_ReportSPMParam, fileLine))
    return sizeof wint_ReportSPMParam::fileLine;
  if (offset >= offsetof(wint_ReportSPMParam, shortLines) &&
      offset < offsetof(wint_ReportSPMParam, moreLines))
    return sizeof wint_ReportSPMParam::shortLines[0];
  return sizeof wint_ReportSPMParam::lines[0];
}

}  // namespace

void ReportLine(wint_ReportSPMParam* rep, std::size_t offset, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(reinterpret_cast<char*>(rep) + offset, FieldSize(offset), format, args);
  va_end(args);
}

void EmptyReportTexts(wint_ReportSPMParam* rep) {
  const std::size_t from = offsetof(wint_ReportSPMParam, title);
  std::memset(reinterpret_cast<char*>(rep) + from, 0, sizeof *rep - from);
}

bool IsOscillatingItem(const ImageHeaderType* h) {
  // The test compares display texts, so rewording them in GetAFMModeStr would change its outcome.
  const std::string mode = GetAFMModeStr(h->spmType, h->afmMode);
  return h->kind == kKindFrequencySweep || (mode != "AFM Contact" && mode != "STM");
}

bool IsStmItem(const ImageHeaderType* h) { return h->spmType == kMicroscopeStm; }

std::string ImageSizeText(const ImageHeaderType* h, i32* power, f64* factor) {
  *power = 0;
  *factor = 1.0;
  const f64 x = h->scanSizeX, y = h->scanSizeY;
  // Written as a negation so that NaN sizes are refused too.
  if (!(x > 0 && y >= 0)) return {};
  *power = GetUnitPrefixPower(std::min(x, y), factor);
  return FormatText("Image size : %.*f x %.*f %s", GetDecimalPlaces(x / *factor), x / *factor,
                    GetDecimalPlaces(y / *factor), y / *factor, UnitsZ(*power, 0));
}

std::string SetPointText(const ImageHeaderType* h) {
  f64 f = 1.0;
  const i32 p = GetUnitPrefixPower(h->setPoint, &f);
  const f64 v = h->setPoint / f;
  if (IsStmItem(h))
    return FormatText("Tunnel Current : %.*f %s", GetDecimalPlaces(v), v, UnitsI(p, 0));
  return FormatText("Reference : %.*f V", GetDecimalPlaces(v), v);
}

std::string BiasVoltageText(const ImageHeaderType* h) {
  const char* target = GetBiasSelectStr(h->biasTarget);
  if (static_cast<i32>(h->mode) == vorlan::acq::kMirrorImage)
    return FormatText("Bias Voltage : %.3f/%.3f V %s", h->biasVoltage, h->biasVoltage2, target);
  return FormatText("Bias Voltage : %.3f V %s", h->biasVoltage, target);
}

f64 DataAtRaw0(const ImageHeaderType* h) { return GetImageDataValue(1, 0, h); }
f64 DataAtRaw65535(const ImageHeaderType* h) { return GetImageDataValue(1, 65535, h); }
