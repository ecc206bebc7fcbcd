// The montage of a macro (a grid of scans at shifted scan offsets: the
// positions, the offset moves, the preview of the grid's limits that the
// user confirms), the checks of a macro at its start, and what the rest of
// the library takes from a running macro: the tick's step, the status mask,
// the status text, the header's macro fields and the title of an item.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "base/data_items.h"
#include "base/image_header.h"
#include "base/message_boxes.h"
#include "base/strings.h"
#include "display/scrollable_message_box.h"
#include "platform/clock.h"
#include "scan/engine/acquisition_header.h"
#include "scan/engine/scan_state.h"
#include "scan/hardware/param_dialogue.h"
#include "scan/hardware/scan_geometry.h"
#include "scan/hardware/spm_condition_record.h"
#include "scan/lifecycle/macro_engine.h"
#include "vorlan/scanlib_macro.h"

namespace {

constexpr e_control_type kOffsetX = 9, kOffsetY = 10, kScanAngle = 12, kStmAfm = 20;
constexpr e_control_type kShiftX = 37, kShiftY = 38, kScansX = 39, kScansY = 40, kOrder = 41;
constexpr e_control_type kMontage = 42;
constexpr int kMaxMontageScans = 20;
constexpr const char* kLimitMark = "!!!!!!!!!!!!!!!!!";
constexpr f64 kPi = 3.141592653589793;

MacroLinks g_links;

// Values may carry thousands commas, at which atof and atoi would stop: "1,250" would read as 1,
// and without the comma it reads as 1250.
std::string NoCommas(const std::string& value) {
  std::string out;
  for (char c : value)
    if (c != ',') out += c;
  return out;
}

// A limit line of the preview: "Min X Offset: %.0f nm %s".
void AppendLimit(std::string& text, const char* label, f64 value, const char* mark) {
  char line[400];
  std::snprintf(line, sizeof line, "%s: %.0f nm %s\r\n", label, value, mark);
  text += line;
}

// The current record's control type, -1 outside a run.
e_control_type CurrentType(CMacro_DataModel& macro) {
  // Besides the running flag the step itself is checked, because it is used as an index into the
  // records and may lie outside a table that is empty or shorter.
  if (!macro.running || macro.currentStep < 0 ||
      static_cast<unsigned>(macro.currentStep) >= macro.GetSize())
    return kNoControlType;
  return macro.GetControlTypeFromStr(
      macro.GetRecords()[static_cast<std::size_t>(macro.currentStep)].control.c_str());
}

bool MacroRunning() { return dl_GetMacroDataModel()->running != 0; }

void MacroTick() { (void)dl_GetMacroDataModel()->MainProcessing(); }

bool MacroRepetition(i32* current, i32* total) {
  const CMacro_DataModel& macro = *dl_GetMacroDataModel();
  // On false neither output is written. In a step of 6 scans with 4 remaining, the current one is
  // 6 - 4 + 1 = 3, so scansRemaining still counts the scan in progress.
  if (!macro.running || macro.scansInStep == 0) return false;
  *current = macro.scansInStep - macro.scansRemaining + 1;
  *total = macro.scansInStep;
  return true;
}

void MacroHeaderFields(ImageHeaderType* item) {
  CMacro_DataModel& macro = *dl_GetMacroDataModel();
  // The flag is set for an image of any running macro; the grid fields below are filled in a
  // montage step alone and otherwise stay as the caller left them.
  item->montageFlag = macro.running ? 1 : 0;
  if (!macro.multiScanStepEntered || CurrentType(macro) != kMontage) return;
  item->montageCols = static_cast<i16>(macro.montageScansX);
  item->montageRows = static_cast<i16>(macro.montageScansY);
  item->montageOrder = static_cast<u32>(macro.montageScanOrder);
  item->montageSetId = macro.montageId;
}

// The title of an item a scan step of a running macro takes: the record's
// comment, for a montage without one its place in the grid; a montage
// image also gets its number and shift.
bool MacroTitle(ImageHeaderType* item) {
  CMacro_DataModel& macro = *dl_GetMacroDataModel();
  // False means that the item was not touched. Once a step type is found the title is written,
  // even if the comment is empty.
  if (!macro.running || !macro.multiScanStepEntered) return false;
  const e_control_type type = CurrentType(macro);
  if (type == kNoControlType) return false;
  const std::string comment = macro.GetCellText(static_cast<unsigned>(macro.currentStep), 3);
  strncpy0(item->title, comment.c_str(), sizeof item->title);
  if (type != kMontage) return true;
  int column = 0, row = 0;
  f64 shift_x = 0.0, shift_y = 0.0;
  // The shifts are turned by the angle recorded in the item, not by the angle the scanner has now.
  macro.GetMontageShifts(item->scanAngle, &column, &row, &shift_x, &shift_y);
  if (comment.empty()) {
    char title[96];
    std::snprintf(title, sizeof title, "Montage (%d,%d) of (%d,%d)", column + 1, row + 1,
                  macro.montageScansX, macro.montageScansY);
    strncpy0(item->title, title, sizeof item->title);
  }
  // The number starts at 1: with 6 scans in the step and 6 remaining it is 1, with 1 remaining it
  // is 6.
  item->montageImageNo = static_cast<i16>(macro.scansInStep - macro.scansRemaining + 1);
  item->montageShiftX = static_cast<f32>(shift_x);
  item->montageShiftY = static_cast<f32>(shift_y);
  return true;
}

}  // namespace

void SetMacroLinks(const MacroLinks& links) { g_links = links; }
const MacroLinks& GetMacroLinks() { return g_links; }

void InstallMacroLinks() {
  // The links are read, changed and written back, so that the entries set by other parts are kept.
  // The same holds for the header links below.
  ScanObjectLinks objects = GetScanObjectLinks();
  objects.macro_running = MacroRunning;
  objects.macro_step = MacroTick;
  objects.macro_repetition = MacroRepetition;
  SetScanObjectLinks(objects);
  AcquisitionHeaderLinks header = GetAcquisitionHeaderLinks();
  header.macro_fields = MacroHeaderFields;
  SetAcquisitionHeaderLinks(header);
  SetTitleFromMacro(MacroTitle);
}

void CMacro_DataModel::GetMontageShifts(double angle, int* column, int* row, double* shiftX,
                                        double* shiftY) const {
  // The scans already done give the place in the grid, so scansInStep and scansRemaining must be
  // right before the call. Order 1 fills along X first: for 3 by 2 scans and k = 4, column 1 and
  // row 1. The other order fills along Y first: column 2 and row 0. A side of zero gives place 0
  // instead of a division by zero.
  const i32 k = scansInStep - scansRemaining;
  i32 i = 0, j = 0;
  if (montageScanOrder == 1) {
    i = montageScansX != 0 ? k % montageScansX : 0;
    j = montageScansX != 0 ? k / montageScansX : 0;
  } else {
    i = montageScansY != 0 ? k / montageScansY : 0;
    j = montageScansY != 0 ? k % montageScansY : 0;
  }
  // The grid is laid out along the scan's own axes and then turned into offset axes. At 90 degrees
  // a shift of 100 along the scan's X becomes (0, -100).
  const f64 sx = i * montageShiftX, sy = j * montageShiftY;
  const f64 r = angle * kPi / 180.0;
  *column = i;
  *row = j;
  *shiftX = std::cos(r) * sx + std::sin(r) * sy;
  *shiftY = -std::sin(r) * sx + std::cos(r) * sy;
}

void CMacro_DataModel::SetMontageOffset() {
  int column = 0, row = 0;
  f64 shift_x = 0.0, shift_y = 0.0;
  GetMontageShifts(stm_getScanAngle(), &column, &row, &shift_x, &shift_y);
  // Each move starts from the offsets in startXOffset and startYOffset, not from the present
  // position, so shifts do not add up from scan to scan.
  stm_setfinexy_slow(startXOffset + shift_x, startYOffset + shift_y);
}

int CMacro_DataModel::MontageCheckLimits() {
  // The walk begins with the present offsets and angle, which hold for a montage until a record
  // above it sets others.
  f64 x = stm_getXOffset(), y = stm_getYOffset();
  f64 angle = stm_getScanAngle();
  // The preview walks the grids with a copy of the run's fields, so the
  // run's own stay as they are whatever happens.
  CMacro_DataModel p = *this;
  // An offset exactly on the limit is not marked: for a maxScanSize of 10000 the marks start
  // beyond -5000 and 5000.
  const f64 half_range = ScanGeometry.maxScanSize / 2.0;
  const auto mark = [half_range](f64 v) {
    return v < -half_range || v > half_range ? kLimitMark : "";
  };
  int montages = 0;
  std::string text;
  for (const CMacro_DataRecord& record : records_) {
    const e_control_type type = GetControlTypeFromStr(record.control.c_str());
    const std::string value = NoCommas(record.value);
    const f64 v = std::atof(value.c_str());
    const i32 n = std::atoi(value.c_str());
    // Settings stay in force from record to record, as in a run, so a montage is previewed with
    // the values of the rows above it. Rows below it count for the next montage.
    switch (type) {
      case kOffsetX: x = v; break;
      case kOffsetY: y = v; break;
      case kScanAngle: angle = v; break;
      case kShiftX: p.montageShiftX = v; break;
      case kShiftY: p.montageShiftY = v; break;
      case kScansX: p.montageScansX = n; break;
      case kScansY: p.montageScansY = n; break;
      // The first entry of the list is order 1; any other index, also that of a value not in the
      // list, is order 2.
      case kOrder: p.montageScanOrder = GetValueIndex(type, value, false) == 0 ? 1 : 2; break;
      default: break;
    }
    if (type != kMontage) continue;
    // A grid outside 1..20 a side is refused by its step.
    if (p.montageScansX < 1 || p.montageScansY < 1 || p.montageScansX > kMaxMontageScans ||
        p.montageScansY > kMaxMontageScans)
      continue;
    // GetMontageShifts derives the place from these two counts, so the preview has to start them
    // as a step would.
    p.scansInStep = p.scansRemaining = p.montageScansX * p.montageScansY;
    f64 min_x = x, max_x = x, min_y = y, max_y = y;
    f64 first_x = 0.0, first_y = 0.0, last_x = 0.0, last_y = 0.0;
    for (i32 k = 0; k < p.scansInStep; ++k) {
      int column = 0, row = 0;
      f64 sx = 0.0, sy = 0.0;
      p.GetMontageShifts(angle, &column, &row, &sx, &sy);
      last_x = x + sx;
      last_y = y + sy;
      if (k == 0) {
        first_x = last_x;
        first_y = last_y;
      }
      min_x = std::fmin(min_x, last_x);
      max_x = std::fmax(max_x, last_x);
      min_y = std::fmin(min_y, last_y);
      max_y = std::fmax(max_y, last_y);
      // This count moves the preview to the next place; the loop's k is not passed on. Without it
      // each pass would give the first position.
      --p.scansRemaining;
    }
    if (montages > 0) text += "\r\n\r\n";
    char line[200];
    std::snprintf(line, sizeof line, "MONTAGE SCAN #%d\r\n", ++montages);
    text += line;
    std::snprintf(line, sizeof line, "First image : (%.0f, %.0f) nm\r\n", first_x, first_y);
    text += line;
    std::snprintf(line, sizeof line, "Last  image : (%.0f, %.0f) nm\r\n", last_x, last_y);
    text += line;
    AppendLimit(text, "Min X Offset", min_x, mark(min_x));
    AppendLimit(text, "Max X Offset", max_x, mark(max_x));
    AppendLimit(text, "Min Y Offset", min_y, mark(min_y));
    AppendLimit(text, "Max Y Offset", max_y, mark(max_y));
  }
  int result = 1;
  // A macro without a valid montage shows no box and gives 1. With one, the result is 1 when the
  // box ends with 1 and 0 for any other answer. Limit marks inform the user but do not refuse the
  // run.
  if (montages > 0)
    result = CScrollableMessageBox(text.c_str(), "Montage Scan Information", 0).DoModal() == 1;
  return result;
}

int CMacro_DataModel::CheckMacroParamAtRun() {
  // While ActiveDialogue is 1 the mode check is skipped and the macro may start.
  if (ParamDialogue.ActiveDialogue.load() == 1) return 1;
  for (const CMacro_DataRecord& record : records_) {
    if (GetControlTypeFromStr(record.control.c_str()) != kStmAfm) continue;
    const int index = GetValueIndex(kStmAfm, record.value, false);
    // A value outside the list is refused by its step and changes nothing.
    if (index < 0) continue;
    // The list index is turned into a mode bit: 0 gives 1 / 2 = 0, 1 gives 1, 2 gives 2 and 3
    // gives 4. Shifting by 32 or more is undefined, so such an index counts as 0.
    const u32 afm = (index < 32 ? 1u << index : 0u) / 2;
    if (afm == qvSTM.afmMode) continue;
    MessageOK(
        "It is not possible to change STM/AFM mode unless 'All SPM Mode' has been selected from "
        "the Devices dialog.\n\nPlease rerun the macro in 'All SPM Mode (for Professional Users)'",
        true);
    // The first record that asks for another mode ends the check, so the user gets one message
    // however many there are.
    return 0;
  }
  return 1;
}

std::uint32_t CMacro_DataModel::CalcUniqueID() {
  const std::time_t now = static_cast<std::time_t>(vorlan::platform::GetClock().UnixSeconds());
  std::tm utc{};
  gmtime_r(&now, &utc);
  const u32 year = static_cast<u32>(utc.tm_year + 1900);
  // Seconds, minutes, hours and months count from 0 and get 1 added, so that midnight or the first
  // month does not make the whole product zero. Days already start at 1. The arithmetic is
  // unsigned, and UTC keeps the result free of the local time zone.
  return static_cast<u32>(utc.tm_sec + 1) * static_cast<u32>(utc.tm_min + 1) *
         static_cast<u32>(utc.tm_hour + 1) * static_cast<u32>(utc.tm_mday) *
         static_cast<u32>(utc.tm_mon + 1) * (year - 2000u);
}
