// scanlib's macro engine, exported whole: the steps the user writes in the
// host's macro grid (a control, its value, the control's units and a
// comment), the fixed catalogue of 79 control types with their units and
// value lists, the editing operations, the macro files, and the run of a
// macro one step per scan tick (settings, delays, scans and montages). The
// classes are exported with all their members, the private ones included:
// a C++ host calls their methods on the library's single instance
// directly. Hosts that are not C++ use the plain C functions at the end.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "vorlan/export.h"
#include "vorlan/host_string.h"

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

  // Defined in the library, so that a host gets every member from it.
  CMacro_DataModel();
  CMacro_DataModel(const CMacro_DataModel& other);
  CMacro_DataModel(CMacro_DataModel&& other) noexcept;
  CMacro_DataModel& operator=(const CMacro_DataModel& other);
  CMacro_DataModel& operator=(CMacro_DataModel&& other) noexcept;
  ~CMacro_DataModel();

  unsigned GetSize() const;
  std::vector<CMacro_DataRecord>& GetRecords();
  int GetColCount() const;
  std::string GetColTitle(int column) const;
  // A row at or beyond the record count reads row 0; with no record at all
  // the text is empty.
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

  // Macro files (text, CR LF). Save: 0 written, 1 not created, or non-zero
  // when the file could not be completed (the old file then stays). Load:
  // 0 read to its end; 1 when the file cannot be read, a question was
  // answered Cancel, or a record was refused (a catalogue error, the table
  // left as it was).
  int SaveMacroFile(std::string path);
  int LoadMacroFile(std::string path);

  // Run: 1 when a macro already runs, else 0 (started, or refused by its
  // checks). Stop: 1 when none runs, else 0. MainProcessing: one step of
  // the running macro per scan tick; 1 when it did nothing.
  int Run();
  int Stop();
  int MainProcessing();
  // The column, row and offset shift (nm) of the current montage scan for
  // the scan angle `angle` (degrees).
  void GetMontageShifts(double angle, int* column, int* row, double* shiftX, double* shiftY) const;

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

  // The run's checks and the montage moves.
  void SetMontageOffset();
  int MontageCheckLimits();
  int CheckMacroParamAtRun();
  std::uint32_t CalcUniqueID();
  // One step of the run: a setting applied through the parameter exports,
  // the timed delay and the scan step (true when the step ends).
  void ApplySetting(e_control_type type, const std::string& value);
  bool DelayStep(const std::string& value);
  bool ScanStep(e_control_type type, const std::string& value);
  // The position of a list value for a setting, or -1 after refusing the
  // record (a field derived from -1 would be sent otherwise).
  int SettingIndex(e_control_type type, const std::string& value);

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

// The single instance's methods as plain C functions, for hosts that are
// not C++. Rows, columns, types and results are those of the methods; a text
// result is assigned whole to `text` (a null pointer asks for none).
VORLAN_EXPORT std::uint32_t dl_Macro_GetSize();
VORLAN_EXPORT void dl_Macro_GetCellText(std::uint32_t row, std::int32_t column, HostString* text);
VORLAN_EXPORT std::int32_t dl_Macro_SetCellText(std::uint32_t row, std::int32_t column,
                                                const char* text);
VORLAN_EXPORT void dl_Macro_InsertRecord(std::int32_t row, std::int32_t type);
VORLAN_EXPORT void dl_Macro_DeleteRecord(std::int32_t row);
VORLAN_EXPORT void dl_Macro_DeleteAllRecords();
// The control name of type 0..78 (false for another type).
VORLAN_EXPORT bool dl_Macro_GetControlName(std::int32_t type, HostString* text);
VORLAN_EXPORT std::int32_t dl_Macro_GetControlTypeFromStr(const char* name);
// Entry `index` of a type's value list into `text`; returns the list's
// length (the text is left alone when the index is outside it).
VORLAN_EXPORT std::int32_t dl_Macro_GetComboValue(std::int32_t type, bool filtered,
                                                  std::int32_t index, HostString* text);
VORLAN_EXPORT void dl_Macro_CheckValue(std::int32_t type, const char* value, HostString* text);
VORLAN_EXPORT std::int32_t dl_Macro_LoadMacroFile(const char* path);
VORLAN_EXPORT std::int32_t dl_Macro_SaveMacroFile(const char* path);
VORLAN_EXPORT std::int32_t dl_Macro_Run();
VORLAN_EXPORT std::int32_t dl_Macro_Stop();
// Non-zero while a macro runs.
VORLAN_EXPORT std::uint32_t dl_Macro_IsRunning();
