/*
 * Saves element lists as text rows and reads them back into a host's list. Both writers go through
 * WriteFile with a row printer of their own. Both readers take lines from ForEachLine, parse each
 * into a row struct, check it, and only then change the list. New elements go in before the list's
 * end element, and neighbouring coordinates are adjusted so the path stays joined. The public
 * functions return true for failure.
 */
#include "scan/procedures/lithography/lithography_files.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "base/errors.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/safe_file.h"
#include "platform/ui.h"
#include "scan/hardware/feedback.h"
#include "scan/procedures/lithography/lithography_elements.h"

namespace {

namespace pf = vorlan::platform;

// fgets takes at most 1023 characters at a time, so the rest of a longer line arrives as a line of
// its own.
constexpr int kLineBuffer = 1024;
// Versions are held as hundredths: 700 is written as 7.00, and 403 stands for 4.03.
constexpr int kProgramVersion = 700;
constexpr int kOldestVersion = 403;
// From this version on rows hold full-resolution coordinates, clock, enable and applicable time;
// older rows lack these.
constexpr int kFirstFullResolution = 520;
constexpr int kFirstWithAddXYB = 405;

const char kOldVersion[] =
    "This vector data file cannot be loaded because it was made by an old version of Vorlan "
    "(before version 4.03).";
const char kConvert[] =
    "This vector data must be converted because the version of this vector data file is "
    "old.\nPlease note that may you need to modify the vector after conversion.";

// Stop goes with a refused file; Inform is for the conversion notice, after which reading goes on.
void Stop(const char* text) { pf::GetUi().MessageBox(text, "Vorlan", pf::kMbOk | pf::kMbIconHand); }
void Inform(const char* text) {
  pf::GetUi().MessageBox(text, "Vorlan", pf::kMbOk | pf::kMbIconAsterisk);
}

// ---- writing ----

// The seven head lines; `columns` is the column-name line.
bool WriteHead(std::FILE* f, const char* columns) {
  // Read once, so the saved and created lines carry the same time.
  const pf::LocalTime t = pf::GetClock().Now();
  // The chain ends at the first write that fails, and the caller then does not commit the file.
  return std::fprintf(f, "Vorlan Version %.2f\n", kProgramVersion / 100.0) > 0 &&
         std::fprintf(f, "Vector saved on  %d/%d/%4d at %02d:%02d:%02d\n", t.day, t.month, t.year,
                      t.hour, t.minute, t.second) > 0 &&
         std::fprintf(f, "Vector created on %d/%d/%4d at %02d:%02d:%02d\n", t.day, t.month, t.year,
                      t.hour, t.minute, t.second) > 0 &&
         std::fputs("*\n", f) >= 0 && std::fputs("* Start comment lines with a '*' \n", f) >= 0 &&
         std::fputs("*\n", f) >= 0 && std::fputs(columns, f) >= 0;
}

template <typename Element, typename Row>
bool WriteFile(const char* path, const Element* first, const char* columns, Row row) {
  if (!path) return true;
  pf::SafeFile file(path, pf::SafeFile::kText);
  if (!file) return true;
  bool ok = WriteHead(file.get(), columns);
  // The lambda both stores and returns the row's result, so the first failed row ends the walk
  // with `ok` false. A null `first` writes the head alone.
  if (ok) ForEachElement(first, [&](const Element& e) { return ok = row(file.get(), e) > 0; });
  // Commit runs only when the head and all rows were written; the result is inverted to the
  // true-on-failure sense.
  return !(ok && file.Commit());
}

// ---- reading ----

// Reads the file's lines into a 1024-byte buffer; `line` is called with
// each and returns false to stop. False when the file cannot be opened.
template <typename Line>
bool ForEachLine(const char* path, Line line) {
  if (!path) return false;
  // Binary mode can leave a carriage return in the line; Blank counts it as white space.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(pf::OpenFile(path, "rb"), std::fclose);
  if (!f) return false;
  char buffer[kLineBuffer];
  while (std::fgets(buffer, sizeof buffer, f.get()))
    if (!line(buffer)) break;
  // Also true when `line` stopped the loop early, which is why the readers keep their own `failed`
  // flag.
  return true;
}

bool Blank(const char* line) {
  for (; *line; ++line)
    if (!std::strchr(" \t\r\n", *line)) return false;
  return true;
}

bool CommentOrDate(const char* line) {
  // The star counts only in the first column, the date texts anywhere in the line.
  return line[0] == '*' || std::strstr(line, "Vector saved on") != nullptr ||
         std::strstr(line, "Vector created on") != nullptr;
}

// 1024 is accepted, although the spots of a scan are counted from 0: it is the far edge.
bool InCoordinateRange(i32 v) { return v >= 0 && v <= 1024; }

bool ValidClock(i32 clock) {
  if (clock == 32767) return true;
  // Powers of two have a single bit set: 64 & 63 is 0 and passes, 96 & 95 is 64 and is refused.
  // 32767 is the one exception, accepted above.
  return clock >= 1 && clock <= 32768 && (clock & (clock - 1)) == 0;
}

// NaN fails both comparisons, so a value that was not read is refused.
bool Within(f64 v, f64 lo, f64 hi) { return v >= lo && v <= hi; }

bool Bit(i32 v) { return v == 0 || v == 1; }

// A row's values; fields a row does not reach keep values that its checks
// refuse.
struct VectorRow {
  // Coordinates start at -1, the clock at 0 and the voltages at NaN, all outside their ranges.
  // addX, addY and addB start at a valid 0, because rows before 4.05 do not have them.
  i32 Xs = -1, Ys = -1, Xe = -1, Ye = -1, clock = 0, enable = 1;
  f64 bias = NAN, ref = NAN, pgain = NAN;
  i32 atime = 0, fbh = -1;
  i16 addZ = -1, addX = 0, addY = 0, addB = 0;
  i16 gain = 0;  // from pgain
};

// The row of a file of `version`; clock and applicable time of the rows of
// older versions come from `current`.
void ParseVectorRow(const char* line, int version, const wint_VectorDataType& current,
                    VectorRow* r) {
  if (version >= kFirstFullResolution) {
    // These rows must hold the three flags, so the valid 0 is replaced by a value that Bit
    // refuses. The sscanf count can then be ignored: a short row fails in CheckVectorRow.
    r->addX = r->addY = r->addB = -1;
    (void)std::sscanf(
        line, "%5d\t%5d\t%5d\t%5d\t%5d\t%5d\t%lf\t%lf\t%lf\t%8d\t%5d\t%5hd\t%5hd\t%5hd\t%5hd\n",
        &r->Xs, &r->Ys, &r->Xe, &r->Ye, &r->clock, &r->enable, &r->bias, &r->ref, &r->pgain,
        &r->atime, &r->fbh, &r->addZ, &r->addX, &r->addY, &r->addB);
  } else {
    if (version >= kFirstWithAddXYB) {
      r->addX = r->addY = r->addB = -1;
      (void)std::sscanf(line, "%4d %4d %4d %4d %lf %lf %lf %2d %2hd %2hd %2hd %2hd", &r->Xs, &r->Ys,
                        &r->Xe, &r->Ye, &r->bias, &r->ref, &r->pgain, &r->fbh, &r->addZ, &r->addX,
                        &r->addY, &r->addB);
    } else {
      (void)std::sscanf(line, "%4d %4d %4d %4d %lf %lf %lf %2d %2hd", &r->Xs, &r->Ys, &r->Xe,
                        &r->Ye, &r->bias, &r->ref, &r->pgain, &r->fbh, &r->addZ);
    }
    // Taken from the job's current element, which the first row fills with these same values, so
    // all converted rows agree. A coordinate that was not read goes from -1 to -2 by the doubling
    // and is still refused.
    r->clock = current.clock;
    r->atime = static_cast<i32>(current.applicableTime);
    r->enable = 1;
    // Half resolution: 0..512 (four digits at most, so doubling stays in
    // range of the type).
    for (i32* v : {&r->Xs, &r->Ys, &r->Xe, &r->Ye}) *v *= 2;
  }
}

// The message of the first check the row fails, null when it passes.
const char* CheckVectorRow(VectorRow* r, bool check_atime) {
  if (!InCoordinateRange(r->Xs)) return "Incorrect Xs coordinate";
  if (!InCoordinateRange(r->Ys)) return "Incorrect Ys coordinate";
  if (!InCoordinateRange(r->Xe)) return "Incorrect Xe coordinate";
  if (!InCoordinateRange(r->Ye)) return "Incorrect Ye corrdinate";
  if (!ValidClock(r->clock)) return "Incorrect clock";
  if (!Within(r->bias, -10.0, 10.0)) return "Incorrect bias voltage";
  // The file holds the gain as a factor, the element as hundredths: 0.1 becomes 10 and passes, 0.5
  // becomes 50 and is refused. Rounding absorbs the inexact decimal, and a NaN or infinite value
  // becomes 0, which is refused too.
  const f64 code = std::isfinite(r->pgain) ? std::round(r->pgain * 100.0) : 0.0;
  if (code != 1.0 && code != 10.0 && code != 100.0) return "Incorrect pre-amp gain";
  r->gain = static_cast<i16>(code);
  // The setpoint is clamped, not refused, and the range depends on the gain, so the gain has to be
  // settled first.
  r->ref = stm_clampFeedbackSetting(r->ref, static_cast<u16>(r->gain));
  // Skipped for older files, whose time came from the current element and not from the row.
  if (check_atime && !Within(r->atime, 500, 10000000)) return "Incorrect applocable time";
  if (!Bit(r->fbh)) return "Incorrect feedback hold";
  if (!Bit(r->addX)) return "Incorrect AddX value";
  if (!Bit(r->addY)) return "Incorrect AddY value";
  if (!Bit(r->addZ)) return "Incorrect AddZ value";
  if (!Bit(r->addB)) return "Incorrect AddBias value";
  return nullptr;
}

// Coordinates and enable are passed separately because a converted row fills two elements with the
// same settings. Links, point time, length and point count are left alone.
void FillVector(wint_VectorDataType* e, const VectorRow& r, i32 xs, i32 ys, i32 xe, i32 ye,
                u8 enable) {
  e->Xs = xs, e->Ys = ys, e->Xe = xe, e->Ye = ye;
  e->clock = r.clock;
  e->enable = enable;
  e->bias = r.bias;
  e->setpoint = r.ref;
  e->gain = r.gain;
  e->applicableTime = static_cast<u32>(r.atime);
  e->feedbackHold = static_cast<u32>(r.fbh);
  e->addX = r.addX, e->addY = r.addY, e->addZ = r.addZ, e->addB = r.addB;
}

// The last element's row moves into the end element after it, which then
// takes its place in the list.
template <typename Element>
void MoveLastIntoEnd(Element* last, void (*free_element)(Element*)) {
  // `last` must have a follower. The struct copy below also overwrites the end element's links, so
  // both outer neighbours are fetched first and put back afterwards. A, B, C, End becomes A, B,
  // End with C's values, and End keeps its address.
  Element* end = last->next;
  Element* before = last->previous;
  Element* after = end->next;
  *end = *last;
  end->previous = before;
  end->next = after;
  if (before) before->next = end;
  // With both links cleared, Unlink in the free function finds no neighbours to change.
  last->previous = last->next = nullptr;
  free_element(last);
}

struct PulseRow {
  // As in VectorRow, the starting values fail the checks. A setpoint that was not read is NaN, but
  // `fbh` after it is then -1 and refuses the row.
  i32 Xs = -1, Ys = -1, Xe = -1, Ye = -1, clock = 0;
  f64 ref = NAN;
  i32 fbh = -1, pon = -1;
  f64 vol = NAN, width = NAN;
  i32 wait = 0;
};

const char* CheckPulseRow(PulseRow* r) {
  if (!InCoordinateRange(r->Xs)) return "Incorrect Xs coordinate";
  if (!InCoordinateRange(r->Ys)) return "Incorrect Ys coordinate";
  if (!InCoordinateRange(r->Xe)) return "Incorrect Xe coordinate";
  if (!InCoordinateRange(r->Ye)) return "Incorrect Ye corrdinate";
  if (!ValidClock(r->clock)) return "Incorrect clock";
  // Pulse rows carry no gain, so the clamp uses the gain set at the time of reading; the same file
  // can give other setpoints at another gain.
  r->ref = stm_clampFeedbackSetting(r->ref, getHAgain());
  if (!Bit(r->fbh)) return "Incorrect feedback hold";
  if (!Bit(r->pon)) return "Incorrect pulse shoot value";
  if (!Within(r->vol, 0.02, 10.0)) return "Incorrect pulse volatage value";
  if (!Within(r->width, 2e-08, 9.9)) return "Incorrect pulse width value";
  if (!Within(r->wait, 1, 10000)) return "Incorrect wait time value";
  return nullptr;
}

void FillPulse(wint_PulseDataType* e, const PulseRow& r) {
  // Like FillVector, leaves links, point time, length and point count alone.
  e->Xs = r.Xs, e->Ys = r.Ys, e->Xe = r.Xe, e->Ye = r.Ye;
  e->clock = r.clock;
  e->setpoint = r.ref;
  e->feedbackHold = static_cast<u32>(r.fbh);
  e->pulseOn = static_cast<u32>(r.pon);
  e->voltage = r.vol;
  e->width = r.width;
  e->waitTime = static_cast<u32>(r.wait);
}

// The job's list must hold its current element and the end element.
template <typename Element>
bool ListReady(const Element* current, const char* reader) {
  // The readers write through the `next` of elements they insert, which is never null only because
  // an end element follows.
  if (current && current->next) return true;
  ReportError(kInternalError, "%s: no element list", reader);
  return false;
}

}  // namespace

bool WriteVecLithographFile(const char* path, const wint_VectorDataType* first) {
  return WriteFile(
      path, first,
      "* Xs\tYs\tXe\tYe\tClock\tEnable\tBias\tRef\tPGain\tATime\tFBH\tAddZ\tAddX\tAddY\tAddB\n",
      [](std::FILE* f, const wint_VectorDataType& e) {
        // Columns must stay in the order ParseVectorRow scans them. A gain of 10 is written as
        // 0.10, and CheckVectorRow turns it back into 10.
        return std::fprintf(
            f,
            "%5d\t%5d\t%5d\t%5d\t%5d\t%5d\t%.3lf\t%.4lf\t%.2lf\t%8d\t%5d\t%5d\t%5d\t%"
            "5d\t%5d\n",
            e.Xs, e.Ys, e.Xe, e.Ye, e.clock, e.enable, e.bias, e.setpoint, e.gain / 100.0,
            static_cast<i32>(e.applicableTime), static_cast<i32>(e.feedbackHold), e.addZ, e.addX,
            e.addY, e.addB);
      });
}

bool WritePulseLithographFile(const char* path, const wint_PulseDataType* first) {
  return WriteFile(path, first, "* Xs\tYs\tXe\tYe\tClock\tRef\tFBH\tP_ON\tVol\tWidth\tWaitT\n",
                   [](std::FILE* f, const wint_PulseDataType& e) {
                     // Rounded on writing: the width keeps two significant digits, so 2.54e-07 is
                     // saved as 2.5e-07.
                     return std::fprintf(
                         f, "%5d\t%5d\t%5d\t%5d\t%5d\t%.4lf\t%5d\t%5d\t%.2lf\t%.1le\t%d\n", e.Xs,
                         e.Ys, e.Xe, e.Ye, e.clock, e.setpoint, static_cast<i32>(e.feedbackHold),
                         static_cast<i32>(e.pulseOn), e.voltage, e.width,
                         static_cast<i32>(e.waitTime));
                   });
}

bool ReadVecLithographFile(const char* path, wint_VectorLithographDataType* job) {
  if (!job || !ListReady(job->current, "dl_ReadVecLithographFile")) return true;
  wint_VectorDataType* current = job->current;
  wint_VectorDataType* last = nullptr;
  int version = 0;  // 0 until the version line
  int rows = 0;
  bool failed = false;
  const bool opened = ForEachLine(path, [&](const char* line) {
    if (CommentOrDate(line) || Blank(line)) return true;
    if (const char* v = std::strstr(line, "Vorlan Version")) {
      // Stays NaN when no number follows the name.
      f64 number = NAN;
      (void)std::sscanf(v, "Vorlan Version %lf", &number);
      // Rounds to the nearest hundredth, so 4.03 gives 403 even if the product falls just below
      // it.
      const f64 code = std::floor(number * 100.0 + 0.49999999);
      // Written as a negated range so that NaN is refused as well; versions above 7.00 are refused
      // too.
      if (!(code >= kOldestVersion && code <= kProgramVersion)) {
        Stop(kOldVersion);
        failed = true;
        return false;
      }
      version = static_cast<int>(code);
      if (version < kFirstFullResolution) Inform(kConvert);
      return true;
    }
    // A row without a version line is not a file of this program.
    if (version == 0) {
      Stop(kOldVersion);
      failed = true;
      return false;
    }
    // A new row for each line, so a short line cannot inherit values from the one before.
    VectorRow r;
    ParseVectorRow(line, version, *current, &r);
    if (const char* message = CheckVectorRow(&r, version >= kFirstFullResolution)) {
      Stop(message);
      failed = true;
      return false;
    }
    if (version >= kFirstFullResolution) {
      if (rows == 0) {
        FillVector(current, r, r.Xs, r.Ys, r.Xe, r.Ye, r.enable != 0 ? 1 : 0);
        last = current;
      } else {
        // Inserted between `last` and the end element, so e->next below is the end element.
        wint_VectorDataType* e = MakeNewVectorData(last);
        FillVector(e, r, r.Xs, r.Ys, r.Xe, r.Ye, r.enable != 0 ? 1 : 0);
        // The new row's start wins over the previous row's end: if row one ends at 100, 100 and
        // row two starts at 120, 100, row one is made to end at 120, 100. The end element likewise
        // starts where the new row ends.
        last->Xe = r.Xs, last->Ye = r.Ys;
        e->next->Xs = r.Xe, e->next->Ys = r.Ye;
        last = e;
      }
    } else {
      // Each row is a written segment; moves join them.
      const i32 from_x = rows == 0 ? current->Xs : last->Xe;
      const i32 from_y = rows == 0 ? current->Ys : last->Ye;
      // The first row puts its move into the current element, later rows into a new one. With
      // current starting at 0, 0, a row 10 20 30 40 doubles to 20 40 60 80: a disabled move from
      // 0, 0 to 20, 40, then an enabled segment to 60, 80. The next row's move starts at 60, 80.
      wint_VectorDataType* join = current;
      if (rows != 0) join = MakeNewVectorData(last);
      FillVector(join, r, from_x, from_y, r.Xs, r.Ys, 0);
      wint_VectorDataType* segment = MakeNewVectorData(join);
      FillVector(segment, r, r.Xs, r.Ys, r.Xe, r.Ye, 1);
      segment->next->Xs = r.Xe, segment->next->Ys = r.Ye;
      last = segment;
    }
    ++rows;
    return true;
  });
  if (!opened) return true;
  if (failed) return true;
  if (rows == 0) return true;
  // With one row the current element holds it and the end element stays.
  if (version >= kFirstFullResolution && rows > 1) MoveLastIntoEnd(last, FreeVectorData);
  // A converted list keeps its separate end element, starting where the last segment ends.
  return false;
}

bool ReadPulseLithographFile(const char* path, wint_PulseLithographDataType* job) {
  if (!job || !ListReady(job->current, "dl_ReadPulseLithographFile")) return true;
  wint_PulseDataType* current = job->current;
  wint_PulseDataType* last = nullptr;
  int rows = 0;
  bool failed = false;
  const bool opened = ForEachLine(path, [&](const char* line) {
    // The version line is skipped unchecked: pulse rows have one layout and need no conversion,
    // and a file without that line is read too.
    if (CommentOrDate(line) || Blank(line) || std::strstr(line, "Vorlan Version")) return true;
    PulseRow r;
    (void)std::sscanf(line, "%5d\t%5d\t%5d\t%5d\t%5d\t%lf\t%5d\t%5d\t%lf\t%lf\t%d", &r.Xs, &r.Ys,
                      &r.Xe, &r.Ye, &r.clock, &r.ref, &r.fbh, &r.pon, &r.vol, &r.width, &r.wait);
    if (const char* message = CheckPulseRow(&r)) {
      Stop(message);
      failed = true;
      return false;
    }
    if (rows == 0) {
      FillPulse(current, r);
      last = current;
    } else {
      wint_PulseDataType* e = MakeNewPulseData(last);
      FillPulse(e, r);
      // Joined as in the vector reader: the previous element is made to end at this row's start.
      last->Xe = r.Xs, last->Ye = r.Ys;
      e->next->Xs = r.Xe, e->next->Ys = r.Ye;
      last = e;
    }
    ++rows;
    return true;
  });
  if (!opened || failed || rows == 0) return true;
  // With a single row nothing was inserted, so the end element stays as it is.
  if (rows > 1) MoveLastIntoEnd(last, FreePulseData);
  return false;
}
