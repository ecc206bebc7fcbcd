// Macro files: a small text file the user can read and edit. Three head
// lines (the version, the date of the save, an empty line), the title row
// and one row per record; the columns are padded with blanks and ended by a
// TAB, each line by CR LF.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/dos_calls.h"
#include "base/errors.h"
#include "base/message_boxes.h"
#include "base/number_utils.h"
#include "base/strings.h"
#include "platform/files.h"
#include "platform/safe_file.h"
#include "vorlan/scanlib_macro.h"

namespace {

constexpr double kVersion = 7.00;
constexpr int kSubRevision = 42;
constexpr int kRevision = 700;
// The line buffer of the reader: a line has at most this many characters.
constexpr std::size_t kLineBuffer = 1024;
constexpr int kColumns = CMacro_DataRecord::kColumns;
constexpr int kColumnWidths[kColumns - 1] = {20, 20, 10};

void WriteRow(std::FILE* f, const CMacro_DataRecord& record, bool titles) {
  for (int c = 0; c < CMacro_DataRecord::kColumns - 1; ++c)
    std::fprintf(f, "%-*s\t", kColumnWidths[c], record.GetColumn(c, titles).c_str());
  std::fprintf(f, "%s\n", record.GetColumn(CMacro_DataRecord::kColumns - 1, titles).c_str());
}

// Reads one line in text mode (CR LF becomes LF) of at most kLineBuffer - 1
// characters, the LF included. `whole` tells whether the line ended (LF or
// the end of the file) within the buffer. False at the end of the file.
bool ReadTextLine(std::FILE* f, std::string& line, bool& whole) {
  line.clear();
  whole = true;
  int c = 0;
  while (line.size() < kLineBuffer - 1 && (c = std::fgetc(f)) != EOF) {
    if (c == '\r') {
      const int next = std::fgetc(f);
      if (next == '\n') {
        c = '\n';
      } else if (next != EOF) {
        std::ungetc(next, f);
      }
    }
    line.push_back(static_cast<char>(c));
    if (c == '\n') return true;
  }
  if (line.size() == kLineBuffer - 1) {
    const int next = std::fgetc(f);
    if (next != EOF) {
      std::ungetc(next, f);
      whole = false;
    }
  }
  return !line.empty();
}

bool IsSeparator(char c) { return c == '\t' || c == '\r' || c == '\n'; }

// The field that starts at `from` and ends at the next TAB, CR or LF; false
// when no separator follows in the line. `from` moves past the separator.
bool NextField(const std::string& line, std::size_t& from, std::string& field) {
  std::size_t end = from;
  while (end < line.size() && !IsSeparator(line[end])) ++end;
  if (end >= line.size()) return false;
  field = line.substr(from, end - from);
  from = end + 1;
  return true;
}

std::string TrimBlanks(const std::string& text) {
  const char* blanks = " \t\r\n\f\v";
  const std::size_t b = text.find_first_not_of(blanks);
  if (b == std::string::npos) return {};
  return text.substr(b, text.find_last_not_of(blanks) - b + 1);
}

// The revision of a version line ("Vorlan Version 7.00(42)" gives 700); 0
// when its number cannot be read.
int LineRevision(const std::string& line) {
  const char* at = std::strstr(line.c_str(), "Vorlan Version");
  double number = 0.0;
  int sub = 0;
  if (std::sscanf(at, "Vorlan Version %lf(%d)", &number, &sub) < 1 || !(std::fabs(number) < 1e6))
    return 0;
  return RoundToInt(number * 100.0);
}

}  // namespace

int CMacro_DataModel::SaveMacroFile(std::string path) {
  DosTimeType time{};
  DosDateType date{};
  _dos_gettime(&time);
  _dos_getdate(&date);
  vorlan::platform::SafeFile file(path, vorlan::platform::SafeFile::kText);
  if (!file) return 1;
  std::FILE* f = file.get();
  std::fprintf(f, "Vorlan Version %.2f(%d)\n", kVersion, kSubRevision);
  std::fprintf(f, "Macro saved on  %d/%d/%4d at %02d:%02d:%02d\n", date.day, date.month, date.year,
               time.hour, time.minute, time.second);
  std::fputs("\n", f);
  WriteRow(f, CMacro_DataRecord(), true);
  for (const CMacro_DataRecord& record : records_) WriteRow(f, record, false);
  // The host reports a failed save itself (its message 0x9011).
  return file.Commit() ? 0 : 1;
}

int CMacro_DataModel::LoadMacroFile(std::string path) {
  std::FILE* f = vorlan::platform::OpenFile(path, "rb");
  if (f == nullptr) return 1;
  // The rows are read into a copy: a refused file leaves the table as it
  // was.
  std::vector<CMacro_DataRecord> rows = records_;
  int line_number = 0;
  int versions = 0;
  int unknown = 0;
  bool stop = false;
  bool refused = false;
  std::string line;
  bool whole = true;
  char question[64];
  const auto ask = [&] {
    if (!AskOkCancel(question, true, true)) stop = true;
  };
  const auto refuse = [&] {
    const std::string detail = path + " line " + std::to_string(line_number);
    ReportFileError(err::kInvalidDataEntry, detail.c_str());
    refused = stop = true;
  };
  while (!stop && ReadTextLine(f, line, whole)) {
    ++line_number;
    // Texts end at a zero byte, as the records hold them.
    line.resize(std::strlen(line.c_str()));
    std::snprintf(question, sizeof question, "Error at line %d. Continue?", line_number);
    // A line longer than the buffer would be read as two rows.
    if (!whole) {
      refuse();
      continue;
    }
    if (line.find("Vorlan Version") != std::string::npos) {
      if (LineRevision(line) != kRevision) ask();
      if (!stop) {
        ++versions;
        rows.clear();
      }
      continue;
    }
    if (line.find("Macro saved on") != std::string::npos) continue;
    // A blank line is skipped; a row of blank columns (the blank control's
    // row, its three TABs written) is read as the blank record.
    if (IsBlankString(line.c_str()) && std::count(line.begin(), line.end(), '\t') < kColumns - 1)
      continue;
    if (versions == 0) {
      ask();
      continue;
    }
    std::size_t at = 0;
    std::string control;
    if (!NextField(line, at, control)) control = line;
    const e_control_type type = GetControlTypeFromStr(control.c_str());
    if (type == kNoControlType) {
      // The first one is the title row.
      if (++unknown > 1) refuse();
      continue;
    }
    if (unknown == 0) {
      ask();
      continue;
    }
    if (at == 0) {
      // The row ends without a line end: only its control was written.
      ask();
      continue;
    }
    std::string value, units, comment;
    if (!NextField(line, at, value) || !NextField(line, at, units)) {
      refuse();
      continue;
    }
    if (!NextField(line, at, comment)) {
      if (at >= line.size() || line.back() == '\n') {
        refuse();  // no comment column
      } else {
        ask();  // the last line has no line end
      }
      continue;
    }
    const ControlEntry& entry = table_[type];
    rows.emplace_back(entry.name, CheckValue(type, value), entry.units, TrimBlanks(comment));
  }
  std::fclose(f);
  if (refused) return 1;
  if (versions > 0) records_ = std::move(rows);
  return stop ? 1 : 0;
}
