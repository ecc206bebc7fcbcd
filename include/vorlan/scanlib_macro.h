// scanlib's macro table, exported whole: the steps the user writes in the
// host's macro grid (a control, its value, the control's units and a
// comment), the fixed catalogue of 79 control types with their units and
// value lists, and the editing operations the host calls on the library's
// single instance. The classes are exported with all their members: the
// host calls their methods directly.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "vorlan/export.h"

// One step of a macro.
class VORLAN_CLASS_EXPORT CMacro_DataRecord {
 public:
  static constexpr int kColumns = 4;

  CMacro_DataRecord() = default;
  CMacro_DataRecord(std::string control, std::string value, std::string units, std::string comment);

  // Column 0..3 (control, value, units, comment) or, with `title`, its column
  // title; any other column reads as an empty text.
  std::string GetColumn(int column, bool title = false) const;
  // 0 done; 1 for a column outside 0..3 (nothing changed).
  int SetColumn(int column, const std::string& text);

  std::string control;
  std::string value;
  std::string units;
  std::string comment;
};

// The control type of a step: 0..78 the rows of the catalogue, -1 a name
// that is not in it. Type 0 is the blank control.
using e_control_type = std::int32_t;
inline constexpr e_control_type kControlTypeCount = 79;
inline constexpr e_control_type kNoControlType = -1;

class VORLAN_CLASS_EXPORT CMacro_DataModel {
 public:
  struct ControlEntry {
    e_control_type type = 0;
    std::string name;
    std::string units;
    std::vector<std::string> values;
  };

  CMacro_DataModel();
  CMacro_DataModel(const CMacro_DataModel&) = default;
  CMacro_DataModel(CMacro_DataModel&&) = default;
  CMacro_DataModel& operator=(const CMacro_DataModel&) = default;
  CMacro_DataModel& operator=(CMacro_DataModel&&) = default;
  ~CMacro_DataModel() = default;

  unsigned GetSize() const { return static_cast<unsigned>(records_.size()); }
  std::vector<CMacro_DataRecord>& GetRecords() { return records_; }
  int GetColCount() const { return CMacro_DataRecord::kColumns; }
  std::string GetColTitle(int column) const;
  // A row at or beyond the record count reads row 0 (an empty text when there
  // is no record at all).
  std::string GetCellText(unsigned row, int column) const;
  // 0 done; 1 when the row is not below the record count or the column is
  // outside 0..3. The text is stored as given.
  int SetCellText(unsigned row, int column, const std::string& text);
  // Inserts {name, "", units, ""} of the type before `row`, appends when the
  // row is at or beyond the count, does nothing for a negative row.
  void InsertRecord(int row, e_control_type type);
  void DeleteRecord(int row);
  void DeleteAllRecords();

  // The 79 control names in type order, starting with the blank name.
  std::vector<std::string> GetCombo_Controls() const;
  // The type of a name (blanks around it ignored, compared exactly); 0 for
  // an empty name, -1 for an unknown one.
  e_control_type GetControlTypeFromStr(const char* name) const;
  std::string GetUnitsFromControlStr(const std::string& name) const;
  // The value list of a type (a type outside 0..78 counts as 1); filtered,
  // the entries the instrument does not offer now are removed.
  std::vector<std::string> GetCombo_Values(e_control_type type, bool filtered) const;
  std::vector<std::string> GetCombo_Values(const std::string& name, bool filtered) const;
  // The normalised value of a step: a list entry for a drop-down control,
  // else the typed number clamped and formatted by the type's rule.
  std::string CheckValue(e_control_type type, const std::string& value);

  // The execution state, read by the scan engine and the header writer.
  std::uint32_t running = 0;
  std::int32_t currentStep = -1;
  std::uint8_t multiScanStepEntered = 0;
  std::uint8_t scanStarted = 0;
  std::int32_t scansRemaining = 0;
  std::int32_t scansInStep = 0;
  std::uint32_t delayAfterScanMs = 0;
  std::uint8_t statusMessageShown = 0;
  std::uint32_t delayStart = 0;
  double startXOffset = 0.0;
  double startYOffset = 0.0;
  double montageShiftX = 0.0;
  double montageShiftY = 0.0;
  std::uint32_t montageId = 0;
  std::int32_t montageScansX = 0;
  std::int32_t montageScansY = 0;
  std::int32_t montageScanOrder = 0;  // 1 "X, then Y", 2 "Y, then X"

 private:
  bool GetCombo_IsDropdownlist(e_control_type type) const;
  bool GetCombo_IsDropdownlist(const std::string& name) const;
  int GetValueIndex(e_control_type type, const std::string& value, bool filtered) const;
  // Validity mask of a filtered type; false for types that are not filtered.
  bool FilterMask(e_control_type type, std::uint32_t* mask) const;

  const char* fast_ = "Fast";
  const char* slow_ = "Slow";
  std::vector<CMacro_DataRecord> records_;
  std::vector<ControlEntry> table_;
};

// The host record of the two counter exports: only its first field is used.
struct wint_MacroType {
  std::uint32_t counter;
};

// The library's single instance (built at load, destroyed at unload).
VORLAN_EXPORT CMacro_DataModel* dl_GetMacroDataModel();
// Adds 1 (get) or 1000 (set) to the library's counters and writes their sum
// into the record's first field.
VORLAN_EXPORT void dl_GetMacroParam(wint_MacroType* record);
VORLAN_EXPORT void dl_SetMacroParam(wint_MacroType* record);
