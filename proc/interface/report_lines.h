// The texts shared by the data report, the file finder's report and the
// print captions: lines written at their fixed place in the report record,
// and the item's size, set-point and bias lines.
#pragma once
#include <cstddef>
#include <string>

#include "base/types.h"

struct ImageHeaderType;
struct wint_ReportSPMParam;

// Formats into the report's text field at `offset`, cut to the field.
void ReportLine(wint_ReportSPMParam* rep, std::size_t offset, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Empties every text field (the two numbers at the start are kept).
void EmptyReportTexts(wint_ReportSPMParam* rep);

// Data of an oscillating cantilever: a frequency sweep, or an AFM mode
// other than contact and STM.
bool IsOscillatingItem(const ImageHeaderType* h);
// Whether the item is STM data (set-point in nA).
bool IsStmItem(const ImageHeaderType* h);

// "Image size : X x Y unit" with X, Y in the unit of the smaller size; the
// power and factor of that unit are returned. Empty (power 0, factor 1)
// unless X > 0 and Y >= 0.
std::string ImageSizeText(const ImageHeaderType* h, i32* power, f64* factor);
// "Tunnel Current : ..." for STM, else "Reference : ... V".
std::string SetPointText(const ImageHeaderType* h);
// "Bias Voltage : ..." with both biases for a mirror-image acquisition.
std::string BiasVoltageText(const ImageHeaderType* h);
// The physical values of raw 0 and raw 65535.
f64 DataAtRaw0(const ImageHeaderType* h);
f64 DataAtRaw65535(const ImageHeaderType* h);
