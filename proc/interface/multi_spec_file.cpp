// The multi-spectra display's text files: the settings file that records
// the display's parameters and, per plot item, the spectrum file it came
// from with its selection, colour, shifts and gains (so the same overlay
// can be rebuilt), and the export of the displayed items with their
// extents, transforms and marker readouts. Both are written through a
// temporary file, so a failed write leaves the old file as it was.
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "base/data_items.h"
#include "base/image_header.h"
#include "base/message_boxes.h"
#include "base/number_text.h"
#include "base/spectrum_file.h"
#include "display/graphics.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/safe_file.h"
#include "proc/interface/multi_spec_disp.h"

namespace {

// Saving writes one labelled line per setting and loading matches the same labels with sscanf, so
// a label or format changed on one side must change on the other. The loader gathers everything in
// a Parsed and touches the display only after the whole file has been read without a cancelled
// error. It then ends the running display, appends the loaded items to the kept ones, copies the
// settings over and starts the display on the new items. The export is write-only and covers just
// the items selected for display.
constexpr double kVersion = 3.10;
constexpr int kSubRevision = 18;
// Compared with the version times 100 after rounding, so 3.10 counts as 310 even if the product is
// a hair below it.
constexpr int kOldestVersion = 310;  // version x 100
constexpr std::size_t kLineBytes = 1024;
// More plot items than a settings file can mean; a larger count is an error.
constexpr int kMostItems = 65536;

// A text file written line by line; the first failed write ends the writing
// and the file is then not made.
class TextWriter {
 public:
  // A null path becomes an empty string, because a std::string can't be built from null. The
  // writer then starts out failed, so Line does nothing and Finish returns 1.
  explicit TextWriter(const char* path)
      : file_(path ? path : "", vorlan::platform::SafeFile::kText) {
    ok_ = path != nullptr && static_cast<bool>(file_);
  }
  // The format is argument 2 for the compiler's check because the hidden this pointer is argument
  // 1.
  void Line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    if (!ok_) return;
    va_list args;
    va_start(args, format);
    ok_ = std::vfprintf(file_.get(), format, args) >= 0;
    va_end(args);
  }
  // 0 when every line was written and the file replaced the old one.
  int Finish() { return ok_ && file_.Commit() ? 0 : 1; }

 private:
  vorlan::platform::SafeFile file_;
  // Once false it is never set back to true, so callers can write line after line and check the
  // result of Finish alone.
  bool ok_ = false;
};

// The loader needs the version line ahead of any setting and recognises the date line only to skip
// it. The first line reads "Vorlan Version 3.10(18)".
void Header(TextWriter& out) {
  const vorlan::platform::LocalTime t = vorlan::platform::GetClock().Now();
  out.Line("Vorlan Version %.2lf(%d)\n", kVersion, kSubRevision);
  out.Line("Multi Spectra Display settings saved on  %d/%d/%4d at %02d:%02d:%02d\n", t.day, t.month,
           t.year, t.hour, t.minute, t.second);
  out.Line("\n");
}

// The item's spectrum file: folder, backslash, name, ".spc", with doubled
// backslashes made single. A folder that ends in a slash (a POSIX path,
// which the platform opens as it stands) takes no backslash: the joined
// path must name the file the spectrum came from.
std::string ItemPath(const MultiSpecParam_ItemType& item) {
  const std::string directory = item.directory.c_str();
  const bool posix = !directory.empty() && directory.back() == '/';
  std::string path = directory + (posix ? "" : "\\") + item.fileName.c_str() + ".spc";
  // Each pass removes one character and searches again from the start, so a run of three
  // backslashes also ends as one. A folder that already ends in a backslash thus joins the name
  // with a single one.
  for (std::size_t at; (at = path.find("\\\\")) != std::string::npos;) path.erase(at, 1);
  return path;
}

// The test is for exact equality, so only the constant itself prints as n/a.
std::string Readout(double v) { return v == kNoReadout ? "n/a" : Double2Str(v); }

// The line end that fgets keeps counts as white space, so an empty line is blank. The cast is
// needed because isspace is undefined for negative char values.
bool Blank(const char* line) {
  for (; *line != '\0'; ++line)
    if (!std::isspace(static_cast<unsigned char>(*line))) return false;
  return true;
}

// What a settings file holds, before it is applied.
struct Parsed {
  // Filled with defaults before reading starts, so a setting whose line is absent from the file
  // takes its default.
  wint_MultiSpecParamType set{};
  std::unique_ptr<MultiSpecParam_ItemType[]> items;
  int count = 0;         // items allocated
  // Items 0 to filled - 1 are valid, and the last of them is the one that the selection, colour
  // and shift lines apply to.
  int filled = 0;        // items taken
  // Saved file numbers start at 1, so 0 matches none of them.
  int primaryFile = 0;   // the primary's file number
  // While this is -1 the first item serves as the primary.
  int primarySlot = -1;  // its item
};

}  // namespace

// Returns 0 on success and 1 on failure, the reverse of the loader, where 0 means failure.
int CMultiSpecDisp::SaveMultiSpecData(const char* path) {
  TextWriter out(path);
  Header(out);
  const wint_MultiSpecParamType& p = params;
  out.Line("Match Y units=%d\n", p.matchYUnits);
  out.Line("Match Scan Mode=%d\n", p.matchScanMode);
  out.Line("Lock gain and shifts=%d %d\n", p.lockGainAndShifts, p.lockOption);
  out.Line("Show Averages=%d\n", p.showAverages);
  out.Line("Auto Axes=%d %d\n", p.autoAxisX, p.autoAxisY);
  out.Line("Display Units=%d %d\n", p.displayUnitsX, p.displayUnitsY);
  out.Line("Axes X=%lf %lf %lf\n", p.xMin, p.xMax, p.xStep);
  out.Line("Axes y=%lf %lf %lf\n", p.yMin, p.yMax, p.yStep);
  out.Line("Line markers=");
  // The four pairs share one line, which the loader reads back as eight values in a single match.
  for (int j = 0; j < 4; ++j) out.Line("%d %lf ", p.markerOn[j], p.markerPosition[j]);
  out.Line("\n\n");
  // An item's file number: 1 + the items before it that are not a first
  // sweep, so both sweeps of a spectrum share theirs.
  int primaryFile = 1, before = 0;
  // The search stops at the first item with the primary's id, and the number stays 1 when no item
  // has it.
  for (int i = 0; i < p.numberOfSpectra; ++i) {
    if (p.items[i].id == p.primaryId) {
      primaryFile = 1 + before;
      break;
    }
    if (p.items[i].sweepPart != 1) ++before;
  }
  // This line must precede the number of spectra and the file names: the loader checks it against
  // the count and compares each file number with it as the names arrive.
  out.Line("Primary Index=%d\n", primaryFile);
  // Both sweeps of a spectrum count here, since the loader allocates one item for each.
  out.Line("Number of Spectra=%d\n\n", p.numberOfSpectra);
  before = 0;
  for (int i = 0; i < p.numberOfSpectra; ++i) {
    const MultiSpecParam_ItemType& item = p.items[i];
    // Items with sweep parts 0, 1, 2, 0 are written as 1.0, 2.1, 2.2 and 3.0: the first sweep
    // leaves the counter alone, so the second gets the same file number.
    const int part = item.sweepPart, fileNumber = 1 + before;
    if (part != 1) ++before;
    // A second sweep has no file name line; the loader creates its item when it meets the first
    // line numbered with part 2.
    if (part == 0 || part == 1)
      out.Line("Filename %d.%d=%s\n", fileNumber, part, ItemPath(item).c_str());
    out.Line("Selected %d.%d=%d\n", fileNumber, part, item.selected);
    out.Line("Colour %d.%d=%u\n", fileNumber, part, item.colour);
    out.Line("Shifts and gains %d.%d=%lf %lf %lf %lf\n", fileNumber, part, item.shiftX, item.shiftY,
             item.gainX, item.gainY);
    out.Line("\n");
  }
  return out.Finish();
}

int CMultiSpecDisp::ExportMultiSpecData(const char* path) {
  TextWriter out(path);
  Header(out);
  const wint_MultiSpecParamType& p = params;
  // Markers 0 and 1 are X positions and 2 and 3 are Y positions, so the index decides which axis
  // converts the screen position to an axis value.
  auto marker = [&](int j) {
    const float at = static_cast<float>(p.markerPosition[j]);
    return Double2Str(j < 2 ? ScreenToWorldX(at) : ScreenToWorldY(at));
  };
  out.Line("Line Markers: Y1=%d %s X1=%d %s Y2=%d %s X2=%d %s\n\n", p.markerOn[2],
           marker(2).c_str(), p.markerOn[0], marker(0).c_str(), p.markerOn[3], marker(3).c_str(),
           p.markerOn[1], marker(1).c_str());
  int before = 0;  // exported items before this one that are not a first sweep
  for (int i = 0; i < p.numberOfSpectra; ++i) {
    const MultiSpecParam_ItemType& item = p.items[i];
    // Skipped items aren't counted, so export numbers have no gaps and can differ from the
    // settings file. With single-sweep items of which the first is not selected, the second is 1.0
    // here but 2.0 there.
    if (!SelectedForDisplay(&item)) continue;
    const int part = item.sweepPart, fileNumber = 1 + before;
    if (part != 1) ++before;
    if (part == 0 || part == 1) {
      out.Line("Filename %d.%d=%s\n", fileNumber, part, ItemPath(item).c_str());
      out.Line("Title %d.%d=%s\n", fileNumber, part, item.title.c_str());
    }
    out.Line("Min/Max X=%s %s\n", Double2Str(item.xMin).c_str(), Double2Str(item.xMax).c_str());
    out.Line("Min/Max Y=%s %s\n", Double2Str(item.yMin).c_str(), Double2Str(item.yMax).c_str());
    out.Line("Shift X, Y=%s %s\n", Double2Str(item.shiftX).c_str(),
             Double2Str(item.shiftY).c_str());
    out.Line("Gain  X, Y=%s %s\n", Double2Str(item.gainX).c_str(), Double2Str(item.gainY).c_str());
    // Readouts 0 and 1 hold Y values and 2 and 3 hold X values, the opposite of the marker
    // positions: a marker at a fixed X reads the curve's Y.
    const double x1 = item.readouts[2], y1 = item.readouts[0];
    const double x2 = item.readouts[3], y2 = item.readouts[1];
    out.Line("X1=%s   Y1=%s   X2=%s   Y2=%s\n", Readout(x1).c_str(), Readout(y1).c_str(),
             Readout(x2).c_str(), Readout(y2).c_str());
    // A difference needs both readouts. The missing-value constant is so large that subtracting an
    // ordinary number from it would give a huge value instead of n/a.
    const bool hasX = x1 != kNoReadout && x2 != kNoReadout;
    const bool hasY = y1 != kNoReadout && y2 != kNoReadout;
    out.Line("X2-X1=%s   Y2-Y1=%s\n", hasX ? Double2Str(x2 - x1).c_str() : "n/a",
             hasY ? Double2Str(y2 - y1).c_str() : "n/a");
    // Equal X values also give n/a, which avoids a division by zero. For X 2 and 4 with Y 1 and 7
    // the slope is 6 / 2 = 3.
    out.Line("dYdX=%s\n",
             hasX && hasY && x2 != x1 ? Double2Str((y2 - y1) / (x2 - x1)).c_str() : "n/a");
    out.Line("\n");
  }
  return out.Finish();
}

// Returns 0 when the file can't be opened, the load is cancelled, no item was taken or memory runs
// out; otherwise the result is that of Initialise.
int CMultiSpecDisp::LoadMultiSpecData(const char* path) {
  std::FILE* file = path != nullptr ? vorlan::platform::OpenFile(path, "r") : nullptr;
  if (file == nullptr) return 0;
  Parsed parsed;
  InitMultiSpecParamType(&parsed.set);
  bool versionSeen = false, failed = false;
  char line[kLineBytes];
  int lineNumber = 0;
  // The error prompt: OK goes on with the next line, Cancel fails the load.
  auto prompt = [&]() {
    char text[48];
    std::snprintf(text, sizeof text, "Error at line %d.", lineNumber);
    if (!AskOkCancel(text, true, true)) failed = true;
  };
  // The failed flag is tested before the next read, so Cancel ends the loop at once. The branches
  // below are tried in order and the first matching label takes the line.
  while (!failed && std::fgets(line, sizeof line, file) != nullptr) {
    ++lineNumber;
    wint_MultiSpecParamType& s = parsed.set;
    double version = 0, v[4] = {0, 0, 0, 0};
    int a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, n = 0;
    unsigned colour = 0;
    if (std::sscanf(line, "Vorlan Version %lf(%d)", &version, &a) == 2) {
      // Infinity and NaN are ruled out first because lround has no defined result for them.
      if (!std::isfinite(version) || std::lround(version * 100) < kOldestVersion) {
        prompt();
        // Reading ends here whichever button was pressed. When this is the first line, no item has
        // been taken yet and the load returns 0.
        break;
      }
      versionSeen = true;
    } else if (Blank(line)) {
      continue;
    } else if (std::sscanf(line,
                           "Multi Spectra Display settings saved on  %d/%d/%4d at %02d:%02d:%02d",
                           &a, &b, &c, &d, &e, &f) == 6) {
      continue;
    } else if (!versionSeen) {
      // Any other text before the version line is an error; after OK that line is dropped and
      // reading goes on.
      prompt();
    } else if (std::sscanf(line, "Match Y units=%d", &a) == 1) {
      s.matchYUnits = static_cast<std::int16_t>(a);
    } else if (std::sscanf(line, "Match Scan Mode=%d", &a) == 1) {
      s.matchScanMode = static_cast<std::int16_t>(a);
    } else if (std::sscanf(line, "Lock gain and shifts=%d %d", &a, &b) == 2) {
      s.lockGainAndShifts = static_cast<std::int16_t>(a);
      s.lockOption = static_cast<std::int16_t>(b);
    } else if (std::sscanf(line, "Show Averages=%d", &a) == 1) {
      s.showAverages = static_cast<std::int16_t>(a);
    } else if (std::sscanf(line, "Auto Axes=%d %d", &a, &b) == 2) {
      s.autoAxisX = static_cast<std::int16_t>(a);
      s.autoAxisY = static_cast<std::int16_t>(b);
    } else if (std::sscanf(line, "Display Units=%d %d", &a, &b) == 2) {
      s.displayUnitsX = static_cast<std::int16_t>(a);
      s.displayUnitsY = static_cast<std::int16_t>(b);
    } else if (std::sscanf(line, "Axes X=%lf %lf %lf", &v[0], &v[1], &v[2]) == 3) {
      s.xMin = v[0], s.xMax = v[1], s.xStep = v[2];
    } else if (std::sscanf(line, "Axes y=%lf %lf %lf", &v[0], &v[1], &v[2]) == 3) {
      s.yMin = v[0], s.yMax = v[1], s.yStep = v[2];
    } else if (std::sscanf(line, "Primary Index=%d", &a) == 1) {
      parsed.primaryFile = a;
    } else if (int on[4]; std::sscanf(line, "Line markers=%d %lf %d %lf %d %lf %d %lf ", &on[0],
                                      &v[0], &on[1], &v[1], &on[2], &v[2], &on[3], &v[3]) == 8) {
      for (int j = 0; j < 4; ++j) {
        s.markerOn[j] = static_cast<std::int16_t>(on[j]);
        s.markerPosition[j] = v[j];
      }
    } else if (std::sscanf(line, "Number of Spectra=%d", &a) == 1) {
      // A count outside 1 to 65536 allocates nothing, so without an earlier valid count the check
      // below prompts. A second valid count discards the items taken so far, which is why the fill
      // position and the primary slot start again.
      if (a > 0 && a <= kMostItems) {
        parsed.items.reset(NewMultiSpecItems(a));
        parsed.count = parsed.items ? a : 0;
        parsed.filled = 0;
        parsed.primarySlot = -1;
      }
      // A file number can't exceed the number of items, so a primary index of 5 with 3 spectra is
      // an error.
      if (!parsed.items || parsed.primaryFile > parsed.count) prompt();
    } else if (std::sscanf(line, "Filename %d.%d=%n", &a, &b, &n) == 2 && n > 0) {
      // The path is cut from the line at n instead of being read with %s, which would stop at the
      // first space in a folder or file name.
      std::string file(line + n);
      while (!file.empty() && (file.back() == '\n' || file.back() == '\r')) file.pop_back();
      const bool loaded = LoadSpectrumFile(file.c_str(), false, true) == 0;
      if (loaded && parsed.items && b >= 0 && b <= 2 && parsed.filled < parsed.count) {
        MultiSpecParam_ItemType& item = parsed.items[parsed.filled];
        item = MultiSpecParam_ItemType{};
        // The id comes from the current item, so it must be read right after the load, before
        // another spectrum becomes current.
        item.id = static_cast<std::int32_t>(GetCurrentData()->itemId);
        item.sweepPart = static_cast<std::int16_t>(b);
        // The first item with the primary's file number wins, and a later line with the same
        // number doesn't replace it.
        if (a == parsed.primaryFile && parsed.primarySlot < 0) parsed.primarySlot = parsed.filled;
        ++parsed.filled;
      } else {
        prompt();
      }
    } else {
      double sx = 0, sy = 0, gx = 0, gy = 0;
      int which = 0;
      if (std::sscanf(line, "Selected %d.%d=%d", &a, &b, &c) == 3)
        which = 1;
      else if (std::sscanf(line, "Colour %d.%d=%u", &a, &b, &colour) == 3)
        which = 2;
      else if (std::sscanf(line, "Shifts and gains %d.%d=%lf %lf %lf %lf", &a, &b, &sx, &sy, &gx,
                           &gy) == 6)
        which = 3;
      MultiSpecParam_ItemType* item = nullptr;
      if (which != 0 && parsed.filled > 0) {
        // Lines are matched to the latest item by sweep part, so they must follow their own file
        // name line.
        MultiSpecParam_ItemType& current = parsed.items[parsed.filled - 1];
        if (current.sweepPart == b) {
          item = &current;
        } else if (parsed.filled < parsed.count && b == current.sweepPart + 1) {
          // After "Filename 2.1", the line "Selected 2.2" finds part 1 and opens the next slot as
          // a copy with part 2. The copy carries over the spectrum id, and the other values stand
          // until the second sweep's own lines replace them.
          item = &parsed.items[parsed.filled++];
          *item = current;
          item->sweepPart = static_cast<std::int16_t>(b);
        }
      }
      if (item == nullptr) {
        prompt();
      } else if (which == 1) {
        item->selected = static_cast<std::int16_t>(c);
      } else if (which == 2) {
        item->colour = colour;
      } else {
        item->shiftX = sx, item->shiftY = sy, item->gainX = gx, item->gainY = gy;
      }
    }
  }
  std::fclose(file);
  // Up to this return the display's parameters and kept items are unchanged.
  if (failed || parsed.filled == 0) return 0;

  Finish(true);
  const MultiSpecParam_ItemType* items = parsed.items.get();
  const int primary = items[parsed.primarySlot >= 0 ? parsed.primarySlot : 0].id;
  // The enlarged list is built before the old one is freed, so running out of memory leaves the
  // kept items in place. With 3 kept and 2 loaded items it holds 5, the loaded ones last.
  MultiSpecParam_ItemType* kept = NewMultiSpecItems(keptCount + parsed.filled);
  if (kept == nullptr) return 0;
  for (int i = 0; i < keptCount; ++i) kept[i] = keptItems[i];
  for (int i = 0; i < parsed.filled; ++i) kept[keptCount + i] = items[i];
  delete[] keptItems;
  keptItems = kept;
  keptCount += parsed.filled;

  const wint_MultiSpecParamType& s = parsed.set;
  // Fields are copied one by one because the parsed set carries no item list, and a whole
  // assignment would overwrite the display's own.
  params.matchYUnits = s.matchYUnits;
  params.matchScanMode = s.matchScanMode;
  params.lockGainAndShifts = s.lockGainAndShifts;
  params.lockOption = s.lockOption;
  params.showAverages = s.showAverages;
  params.autoAxisX = s.autoAxisX;
  params.autoAxisY = s.autoAxisY;
  params.xMin = s.xMin, params.xMax = s.xMax, params.xStep = s.xStep;
  params.yMin = s.yMin, params.yMax = s.yMax, params.yStep = s.yStep;
  params.displayUnitsX = s.displayUnitsX;
  params.displayUnitsY = s.displayUnitsY;
  for (int j = 0; j < 4; ++j) {
    params.markerOn[j] = s.markerOn[j];
    params.markerPosition[j] = s.markerPosition[j];
    // The settings file holds no marker colours, so all four get the same fixed one.
    params.markerColour[j] = 255;
  }
  // Must run before the settings are stored, so that reversed limits or too small a step from the
  // file don't reach the settings block.
  OrderMultiSpecAxes(&params);
  StoreMultiSpecSettings(params);
  // A temporary set that borrows the parsed items, so the lowest and highest id cover the loaded
  // spectra only and not the earlier kept ones. The items stay owned by parsed, which frees them
  // on return.
  wint_MultiSpecParamType range{};
  range.numberOfSpectra = range.allocatedItems = parsed.filled;
  range.items = parsed.items.get();
  return Initialise(primary, GetLowestID(&range), GetHighestID(&range));
}
