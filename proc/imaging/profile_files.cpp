/*
 * Writes the profile record's ready-made texts and arrays as tab-separated sections. Each of the
 * four writers builds one text object on the stack, stops with 0 if it did not open, prints its
 * sections in a fixed order and ends with the commit that decides the result. The sections share
 * the open file and the unit text, which the whole-image histogram sets and the selected-area
 * histogram reads, so the whole-image one has to come first. The helpers at the end split a text
 * such as "12.5 nm" into value and unit, so that the unit can go into a heading or row name.
 */
#include "proc/imaging/profile_files.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "base/errors.h"
#include "base/physical_values.h"
#include "display/mode_texts.h"
#include "platform/safe_file.h"
#include "vorlan/profile_records.h"

namespace {

using vorlan::platform::SafeFile;

// Guards the scales below that divide by n - 1: a single entry makes the divisor 0, and its row
// then shows 0.
f64 Ratio(f64 a, f64 b) { return b != 0 ? a / b : 0.0; }

// A histogram or spectrum length from the record, kept within its array.
i32 Length(std::int16_t n) { return std::clamp<i32>(n, 0, 256); }

class ProfileText {
 public:
  // A null path becomes an empty one, because a string can't be built from a null pointer. The
  // record is bound by reference without a test, so it must not be null and has to outlive this
  // object.
  ProfileText(const ImageHeaderType* image, const wint_ProfileType* record, const char* path)
      : image_(image),
        r_(*record),
        file_(path != nullptr ? path : "", SafeFile::kText),
        path_(path != nullptr ? path : "") {}

  bool Open() const { return static_cast<bool>(file_) && image_ != nullptr; }

  // Call it last and once all sections are printed: the commit is what completes the file, and its
  // failure is reported with the path.
  i32 Finish() {
    if (file_.Commit()) return 1;
    ReportFileError(vorlan::ErrnoCode(file_.error()), path_.c_str());
    return 0;
  }

  // The six texts come in the order Ra, Rzjis, Rq, S, Rz, S ratio, which is not the printed order,
  // as Rz goes before S. A text "12.5 nm" in the first place prints as Ra[nm], a tab and 12.5.
  void ImageInformation(const HostString (&t)[6], const char* head, const char* areaUnits) {
    const std::string ra = t[0].c_str(), rzjis = t[1].c_str(), rq = t[2].c_str();
    const std::string s = t[3].c_str(), rz = t[4].c_str();
    Print("%s\n", head);
    Print("Ra[%s]\t%s\n", UnitPart(ra).c_str(), ValuePart(ra).c_str());
    Print("Rzjis[%s]\t%s\n", UnitPart(rzjis).c_str(), ValuePart(rzjis).c_str());
    Print("Rq[%s]\t%s\n", UnitPart(rq).c_str(), ValuePart(rq).c_str());
    Print("Rz[%s]\t%s\n", UnitPart(rz).c_str(), ValuePart(rz).c_str());
    Print("S[%s%s]\t%s\n", UnitPart(s).c_str(), areaUnits, ValuePart(s).c_str());
    Print("S Ratio\t%s\n", t[5].c_str());
    Print("\n");
  }

  // One row for each quantity and one column for each line that is shown; hidden lines leave no
  // empty column, so columns can't be matched to line numbers by position.
  void ProfileInformation() {
    Print("Profile Information\n");
    const HostString* rows[5] = {r_.lineRa, r_.lineRzjis, r_.lineRq, r_.lineRz, r_.lineLength};
    const char* names[5] = {"Ra", "Rzjis", "Rq", "Rz", "Len"};
    for (i32 k = 0; k < 5; ++k) {
      Print("%s%s\t", names[k], r_.lineLabels[k].c_str());
      for (i32 i = 0; i < kProfileLines; ++i)
        if (r_.settings.lineShown[i] != 0) Print("%s\t", rows[k][i].c_str());
      Print("\n");
    }
  }

  void MarkerInformation() {
    Print("\n\nMarker Information\n");
    const HostString* rows[5] = {r_.markerZ1, r_.markerZ2, r_.markerZ1Z2, r_.markerLength,
                                 r_.markerAngle};
    const char* names[5] = {"Z1", "Z2", "Z1Z2", "Len", "Angle"};
    for (i32 k = 0; k < 5; ++k)
      Print("%s%s\t%s\t%s\t%s\n", names[k], r_.markerLabels[k].c_str(), rows[k][0].c_str(),
            rows[k][1].c_str(), rows[k][2].c_str());
  }

  // The samples are stored as fractions of the ranges, whose numbers are parsed back from the
  // range texts. With an X range of "500 nm", a stored 0.25 prints as 125. Z is also shifted by
  // zMin, which is added after the scaling and so must be in the unit of the Z range text.
  void ZProfile() {
    const std::string xText = r_.xRange.c_str(), zText = r_.zRange.c_str();
    const f64 xr = std::strtod(ValuePart(xText).c_str(), nullptr);
    const f64 zr = std::strtod(ValuePart(zText).c_str(), nullptr);
    Print("\n\n");
    Print("Z Profile\n");
    Print("Number\t");
    for (i32 i = 0; i < kProfileLines; ++i)
      if (r_.settings.lineShown[i] != 0)
        Print("X[%s]\tZ[%s]\t\t", UnitPart(xText).c_str(), UnitPart(zText).c_str());
    Print("\n");
    for (i32 j = 0; j < kProfileSamples; ++j) {
      Print("%03d\t", j);
      for (i32 i = 0; i < kProfileLines; ++i) {
        if (r_.settings.lineShown[i] == 0) continue;
        const f64 x = r_.x[i][j] * xr, z = r_.z[i][j] * zr + r_.zMin;
        // The decimals are chosen for each value separately. The double tab leaves an empty column
        // between the lines, matching the heading.
        Print("%.*f\t%.*f\t\t", GetDecimalPlaces(x), x, GetDecimalPlaces(z), z);
      }
      Print("\n");
    }
  }

  // Z runs from 0 at the first entry to the full span at the last, as a height above the value of
  // pixel level 0. With a span of 100 and 256 entries, entry 51 lies at 100 * 51 / 255 = 20 before
  // the division by f.
  void WholeHistogram() {
    const f64 v0 = GetImageDataValue(1, 0, image_), v1 = GetImageDataValue(1, 65535, image_);
    f64 f = 1.0;
    // This call also sets f, which divides the Z values below so that they agree with the unit in
    // the heading.
    const std::string unit = GetImageUnitStr(image_, GetUnitPrefixPower(std::fabs(v1 - v0), &f));
    const i32 n = Length(r_.histogramLength);
    Print("\n\n");
    Print("Histogram and Bearing Ratio\n");
    Print("Number\tZ Value[%s]\tHistogram\tBearing Ratio\n", unit.c_str());
    for (i32 k = 0; k < n; ++k) {
      const f64 z = Ratio((v1 - v0) * k, n - 1) / f;
      Print("%03d\t%.*f\t%d\t%.3f\n", k, GetDecimalPlaces(z), z, static_cast<int>(r_.histogram[k]),
            static_cast<f64>(r_.bearing[k]));
    }
    Print("\n");
    // Kept for the heading of the selected-area histogram, which doesn't work out a unit itself.
    unit_ = unit;
  }

  void AreaHistogram() {
    Print("\n\n");
    Print("Histogram and Bearing Ratio (Selected Area)\n");
    Print("Number\tZ Value[%s]\tHistogram\tBearing Ratio\n", unit_.c_str());
    for (i32 k = 0; k < Length(r_.areaHistogramLength); ++k)
      Print("%03d\t%4d\t%.3f\n", k, static_cast<int>(r_.areaHistogram[k]),
            static_cast<f64>(r_.areaBearing[k]));
    Print("\n");
  }

  void PowerSpectrum() {
    const i32 n = Length(r_.spectrumLength);
    const f64 step = std::strtod(r_.spectrumStep.c_str(), nullptr);
    Print("Number\tWavelength\tPower Spectrum\n");
    // The parsed number is spread over the whole table: with 5 entries and a value of 8 the rows
    // read 0, 2, 4, 6 and 8.
    for (i32 k = 0; k < n; ++k)
      Print("%03d\t%g\t%g\n", k, Ratio(step * k, n - 1), static_cast<f64>(r_.spectrum[k]));
  }

 private:
  // The format argument counts as the second because a member function's hidden object pointer is
  // the first; with this the compiler checks the arguments of each call.
  void Print(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    std::va_list args;
    va_start(args, format);
    std::vfprintf(file_.get(), format, args);
    va_end(args);
  }

  const ImageHeaderType* image_;
  const wint_ProfileType& r_;
  SafeFile file_;
  std::string path_;
  std::string unit_;  // the Z unit of the whole-image histogram
};

}  // namespace

// For "12.5 nm " the trailing blank is skipped and the walk back over "nm" stops at index 5.
// Without letters at the end the result is the end of the trimmed text, so the unit is empty and
// the value is everything before it. The cast to unsigned char is needed because isalpha is
// undefined for negative values.
std::size_t UnitStart(const std::string& text) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  std::size_t start = end;
  while (start > 0 && std::isalpha(static_cast<unsigned char>(text[start - 1])) != 0) --start;
  return start;
}

std::string UnitPart(const std::string& text) {
  const std::size_t start = UnitStart(text);
  // Trimming stops at the unit's start, so the length below can't become negative even for an
  // empty text.
  std::size_t end = text.size();
  while (end > start && text[end - 1] == ' ') --end;
  return text.substr(start, end - start);
}

std::string ValuePart(const std::string& text) {
  std::size_t end = UnitStart(text);
  while (end > 0 && text[end - 1] == ' ') --end;
  return text.substr(0, end);
}

i32 SaveSingleProfileData(const ImageHeaderType* image, const wint_ProfileType* record,
                          const char* path) {
  ProfileText t(image, record, path);
  if (!t.Open()) return 0;
  t.ProfileInformation();
  t.MarkerInformation();
  t.ZProfile();
  t.WholeHistogram();
  return t.Finish();
}

i32 SaveMultiProfileData(const ImageHeaderType* image, const wint_ProfileType* record,
                         const char* path, const char* areaUnits) {
  ProfileText t(image, record, path);
  if (!t.Open()) return 0;
  t.ImageInformation(record->whole, "Image Information", areaUnits);
  t.ProfileInformation();
  t.ZProfile();
  return t.Finish();
}

i32 SaveExtraProfileData(const ImageHeaderType* image, const wint_ProfileType* record,
                         const char* path) {
  ProfileText t(image, record, path);
  if (!t.Open()) return 0;
  t.ZProfile();
  t.WholeHistogram();
  t.PowerSpectrum();
  return t.Finish();
}

i32 SaveRoughnessProfileData(const ImageHeaderType* image, const wint_ProfileType* record,
                             const char* path, const char* areaUnits) {
  ProfileText t(image, record, path);
  if (!t.Open()) return 0;
  t.ImageInformation(record->whole, "Image Information", areaUnits);
  t.WholeHistogram();
  // The selected-area sections are left out entirely when the record holds no area.
  if (record->settings.areaPresent != 0) {
    t.ImageInformation(record->selected, "Image Information (Selected area)", areaUnits);
    t.AreaHistogram();
  }
  return t.Finish();
}
