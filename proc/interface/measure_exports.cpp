// The measurement exports: the table of the categories and markers as a
// text file, and the marker and average spectra as spectrum or X/Y text
// files. Every file goes through the safe writer: a failed write leaves the
// old file as it was and is reported.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/can_open_file.h"
#include "base/cits_data_set.h"
#include "base/data_items.h"
#include "base/data_sources.h"
#include "base/errors.h"
#include "base/file_paths.h"
#include "base/image_header.h"
#include "base/memory.h"
#include "base/message_boxes.h"
#include "base/number_text.h"
#include "base/spectrum_file.h"
#include "platform/clock.h"
#include "platform/file_dialog.h"
#include "platform/files.h"
#include "platform/safe_file.h"
#include "proc/interface/measure_internal.h"
#include "vorlan/image_record.h"
#include "vorlan/proclib.h"

namespace {

// Applies to the whole name without its extension, folder and marker suffix included. A name of
// exactly 255 characters still passes.
constexpr std::size_t kMaxPrefixAndSuffix = 255;

// Both signs of the marker value count as missing, because the point and line statistics start a
// category's maximum at -kNotApplicable. A category without markers therefore prints "-" instead
// of a huge number. The comparison is exact, so the value must be stored unaltered.
std::string Statistic(float v) {
  return v == kNotApplicable || v == -kNotApplicable ? "-" : Double2Str(v);
}

// The words carry their own colon and blank because the quoted marker name follows directly. An
// unknown shape adds nothing and the line starts with the name.
const char* TypeWord(u32 shape) {
  switch (shape) {
    case kMarkerPoint: return "Point: ";
    case kMarkerLine: return "Line: ";
    case kMarkerRectangle: return "Rectangle: ";
    case kMarkerCircle: return "Circle: ";
    case kMarkerPolygon: return "Polygon: ";
    default: return "";
  }
}

// Stops at a zero or after 40 characters, so the name needs no terminator.
std::string Name(const MeasureMarkerType& k) { return std::string(k.name, strnlen(k.name, 40)); }

// Writes the text; false when the stream took nothing.
bool Put(std::FILE* file, const std::string& text) {
  // ferror stays set once a write has failed, so an earlier failure also shows here. Buffered text
  // may still fail later, which is why the export ends with Commit.
  return std::fputs(text.c_str(), file) >= 0 && std::ferror(file) == 0;
}

// Fields right-aligned in 16 columns, one blank apart, ending the line.
std::string Row(const std::string* fields, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    // Longer fields widen the column and are cut only at 63 characters. Nine fields of normal
    // width give 9 * 16 + 8 = 152 characters and the line end.
    char cell[64];
    std::snprintf(cell, sizeof cell, "%16s", fields[i].c_str());
    out += cell;
    out += i + 1 < count ? " " : "\n";
  }
  return out;
}

// Builds the part of the file name that tells markers apart, from shape and pixel coordinates.
// Points the marker lacks read as zero: a line with the single point (5,7) gives
// "_Line(5,7)-(0,0)".
std::string Suffix(const MeasureMarkerType& k) {
  const POINTs* p = k.points;
  const int n = p != nullptr ? k.nPoints : 0;
  char text[96];
  auto at = [&](int i) { return i < n ? p[i] : POINTs{0, 0}; };
  switch (k.shape) {
    case kMarkerPoint: std::snprintf(text, sizeof text, "_Point(%d,%d)", at(0).x, at(0).y); break;
    case kMarkerLine:
      std::snprintf(text, sizeof text, "_Line(%d,%d)-(%d,%d)", at(0).x, at(0).y, at(1).x, at(1).y);
      break;
    case kMarkerRectangle:
      std::snprintf(text, sizeof text, "_Rect(%d,%d)(%d,%d)(%d,%d)", at(0).x, at(0).y, at(1).x,
                    at(1).y, at(2).x, at(2).y);
      break;
    case kMarkerCircle:
      std::snprintf(text, sizeof text, "_Circle(%d,%d)-(%d,%d)", at(0).x, at(0).y, at(1).x,
                    at(1).y);
      break;
    case kMarkerPolygon: {
      std::string s = "_Polygon";
      // A polygon lists every point, so its text grows in a string and has no fixed limit: (1,2)
      // and (3,4) give "_Polygon(1,2)(3,4)". The length check in ExportOneSpectrum catches names
      // that become too long.
      for (int i = 0; i < n; ++i) {
        std::snprintf(text, sizeof text, "(%d,%d)", p[i].x, p[i].y);
        s += text;
      }
      return s;
    }
    default: return "";
  }
  return text;
}

}  // namespace

// Writes the statistics already held in param and computes nothing. Returns 0 on success and 1 on
// failure. The first failed write clears ok, which skips all later writes and the Commit.
int CMeasure::ExportToTXT(const char* path) {
  const vorlan::platform::LocalTime now = vorlan::platform::GetClock().Now();
  vorlan::platform::SafeFile file(path != nullptr ? path : "", vorlan::platform::SafeFile::kText);
  if (!file) return 1;
  std::FILE* out = file.get();
  char line[160];
  std::snprintf(line, sizeof line, "Vorlan Version %.2lf(%d)\n", 3.1, 18);
  bool ok = Put(out, line);
  std::snprintf(line, sizeof line, "Measure data exported on  %d/%d/%4d at %02d:%02d:%02d\n\n",
                now.day, now.month, now.year, now.hour, now.minute, now.second);
  ok = ok && Put(out, line);
  const std::string heading[10] = {
      "", "#", "Min", "Mean", "Max", "RMS", "Ra", "Length/Area", "Surface Len/Area", "Volume/CSA"};
  // The first column is left-aligned and written apart from Row. The category and marker lines
  // below use the same format, which keeps their numbers under these headings.
  std::snprintf(line, sizeof line, "%-16s ", heading[0].c_str());
  ok = ok && Put(out, line) && Put(out, Row(heading + 1, 9));
  const char* names[4] = {"Point", "Line", "Area", "Whole image"};
  const wint_MeasureParamType& p = param;
  for (int c = 0; c < 4 && ok; ++c) {
    std::snprintf(line, sizeof line, "%-16s ", names[c]);
    std::string fields[9];
    fields[0] = c == kCategoryImage ? "" : std::to_string(p.count[c]);
    const float values[8] = {p.minimum[c], p.mean[c],   p.maximum[c], p.rms[c],
                             p.ra[c],      p.length[c], p.surface[c], p.volume[c]};
    for (int i = 0; i < 8; ++i) fields[i + 1] = Statistic(values[i]);
    // The point category's surface and volume are held as plain zeros, so they are replaced by "-"
    // here. Without points the mean, RMS, Ra and length are zeros too, so everything but the count
    // becomes "-".
    if (c == kCategoryPoint) {
      fields[7] = fields[8] = "-";
      if (p.count[c] == 0)
        for (int i = 1; i < 9; ++i) fields[i] = "-";
    }
    ok = Put(out, line) && Put(out, Row(fields, 9));
  }
  ok = ok && Put(out, "\n\n");
  // Each marker gives two lines, its geometry and its statistics. Markers of other images are
  // listed too.
  for (int i = 0; ok && p.markers != nullptr && i < p.markerCount; ++i) {
    const MeasureMarkerType& k = p.markers[i];
    std::string geometry = std::string(TypeWord(k.shape)) + "\"" + Name(k) + "\" ";
    for (int j = 0; k.points != nullptr && j < k.nPoints; ++j) {
      std::snprintf(line, sizeof line, "%s(%d,%d)", j == 0 ? "" : " - ", k.points[j].x,
                    k.points[j].y);
      geometry += line;
    }
    std::string fields[10];
    const float values[8] = {k.minimum, k.mean,   k.maximum, k.rms,
                             k.ra,      k.length, k.surface, k.volume};
    // Fields 0 and 1 stay empty to skip the category and count columns. For a point only field 2,
    // the minimum, and field 7, the length, remain, since its mean and maximum equal its minimum.
    for (int j = 0; j < 8; ++j) fields[j + 2] = Statistic(values[j]);
    if (k.shape == kMarkerPoint)
      for (int j : {3, 4, 5, 6, 8, 9}) fields[j] = "-";
    std::snprintf(line, sizeof line, "%-16s ", fields[0].c_str());
    ok = Put(out, geometry + "\n") && Put(out, line) && Put(out, Row(fields + 1, 9)) &&
         Put(out, "\n");
  }
  return ok && file.Commit() ? 0 : 1;
}

// Called by DisplaySpectra with the values it plots, so a derivative in force is what gets
// written. Builds a temporary item from the image's header, saves it and frees it again. A
// negative marker stands for the average; a marker not selected for export is skipped silently.
void CMeasure::ExportOneSpectrum(const float* x, const float* y, int n, const char* prefix,
                                 int marker, bool text) {
  if (prefix == nullptr || image == nullptr || n < 1) return;
  std::string name = prefix;
  if (marker < 0) {
    name += "_Average";
  } else {
    if (param.markers == nullptr || marker >= param.markerCount ||
        param.markers[marker].selectedForExport == 0)
      return;
    name += Suffix(param.markers[marker]);
  }
  // The name is never cut to fit: one that is too long is refused.
  if (name.size() > kMaxPrefixAndSuffix || !PathFits(name + ".spc")) {
    ReportPathTooLong(name);
    return;
  }
  // The name is checked before anything is allocated, so a refusal has nothing to free. Both
  // extensions have four characters, so the test with ".spc" also covers ".dat".
  auto* item = static_cast<ImageHeaderType*>(std::calloc(1, sizeof(ImageHeaderType)));
  if (item == nullptr) {
    ReportError(err::kNotEnoughMemory);
    return;
  }
  InitImageHeader(item, -1, -1);
  std::memcpy(item, image, kStoredHeaderBytes);
  // The header bytes come from the measured image, so these links are cleared: the temporary item
  // has no such data of its own.
  SetMappingSet(item, nullptr);
  SetLMCThresholdHitData(item, nullptr);
  SetFftData(item, nullptr);
  item->nx = n;
  item->ny = 1;
  item->scanSizeX = item->scanSizeY = 0;
  item->adcRawAtData0 = item->adcRawAtData65535 = 0;
  item->dataAtRaw0 = item->dataAtRaw65535 = 0;
  std::memset(item->path, 0, sizeof item->path);
  std::snprintf(item->path, sizeof item->path, "%s", "Software generated");
  item->kind = kKindCurve;
  // The values come from the mapping set rather than from the image, so the source is taken from
  // the set's first record.
  CITSHeaderType* set = MeasureSet(*this);
  if (set != nullptr) {
    item->adcSourceBit = CITSRecord(set, 0)->DataSource;
    item->source = AdcSource2Channel(item->adcSourceBit);
  }
  item->specData = AllocateSpecMem(n);
  if (item->specData == nullptr) {
    std::free(item);
    return;
  }
  StampNow(item, true);
  // The y values fill the first half of specData and the x values the second: with n = 3, y is at
  // 0 to 2 and x at 3 to 5.
  std::copy(y, y + n, item->specData);
  std::copy(x, x + n, item->specData + n);
  if (CanOpenFile(name.c_str(), 0, true) != 0) {
    const std::string file = name + (text ? ".dat" : ".spc");
    const bool exists = vorlan::platform::PathExists(file);
    if (!exists || AskYesNo((file + " exists. Overwrite ?").c_str(), false, true))
      (void)(text ? WriteSpectrumText(item, file.c_str()) : SaveSpectrumFile(item, file.c_str()));
  }
  FreeSpecMem(item->specData);
  std::free(item);
}

// Takes over the selection from record, asks for confirmation and a file name, then lets
// DisplaySpectra redraw the spectra and write the files with that prefix.
void CMeasure::ExportSpectra(wint_MeasureParamType* record) {
  if (record == nullptr || image == nullptr || param.markers == nullptr) return;
  int selected = 0;
  // The two marker lists are matched by index up to the end of the shorter one. Markers of other
  // images keep their old selection.
  for (int i = 0; record->markers != nullptr && i < record->markerCount && i < param.markerCount;
       ++i) {
    if (record->markers[i].imageId != imageId) continue;
    param.markers[i].selectedForExport = record->markers[i].selectedForExport;
    selected += param.markers[i].selectedForExport != 0;
  }
  // Average mode 1 means no average. In other modes the export goes on with no marker selected,
  // for the average alone.
  if (selected == 0 && record->averageMode == 1) return;
  char question[96];
  std::snprintf(question, sizeof question, "Extract %d spectr%s%s", selected,
                selected != 1 ? "a" : "um",
                record->averageMode != 1 ? ", and the Average spectrum." : ".");
  if (!AskOkCancel(question, true, true)) return;
  vorlan::platform::FileOpenRequest request;
  request.title = "Export Spectra to Files - specfiy filename prefix";
  request.filter = "Spectrum(*.spc)|*.spc|XY Data(*.dat)|*.dat||";
  const std::string path(image->path, strnlen(image->path, sizeof image->path));
  const std::size_t slash = path.find_last_of('\\');
  if (slash != std::string::npos) {
    request.initialFolder = path.substr(0, slash);
    const std::string name = path.substr(slash + 1);
    // Drops the last four characters as dot and extension: "scan.abc" proposes "scan". A shorter
    // name proposes nothing.
    request.initialName = name.size() >= 4 ? name.substr(0, name.size() - 4) : "";
  }
  std::string chosen;
  int filter = 1;
  if (!vorlan::platform::GetFileDialogs().ChooseFileToSave(request, &chosen, &filter)) return;
  if (CanOpenFile(chosen.c_str(), 0, true) == 0) return;
  const std::size_t cut = chosen.find_last_of("\\/");
  // The folder of the chosen file becomes the save folder of this session
  // (not stored with the settings). The name is cut off here rather than
  // removed as a text, which could also match inside the folder.
  if (cut != std::string::npos)
    dl_SetDataDirectoryName(chosen.substr(0, cut).c_str(), "", 1, false);
  std::string prefix = chosen;
  // Only a dot behind the last separator starts an extension. In "C:\run.1\scan" the dot is at 6
  // and the separator at 8, so nothing is cut. Trailing dots go as well, because suffix and
  // extension are appended to the prefix.
  const std::size_t dot = prefix.find_last_of('.');
  if (dot != std::string::npos && (cut == std::string::npos || dot > cut)) prefix.erase(dot);
  while (!prefix.empty() && prefix.back() == '.') prefix.pop_back();
  (void)DisplaySpectra(nullptr, spectroFrame, prefix.c_str(), filter == 2);
}
