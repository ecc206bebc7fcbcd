// The macro instance's methods as plain C exports, for hosts that are not
// C++: each calls the method of the library's single instance.
#include <string>
#include <vector>

#include "base/messages.h"
#include "vorlan/scanlib_macro.h"

namespace {

// The accessor is asked on each call, so no export keeps a pointer of its own to the instance.
CMacro_DataModel& Macro() { return *dl_GetMacroDataModel(); }

// The load, save, run and stop exports call this before they act, so the trace shows a call that
// then fails.
void Trace(const char* name) { ShowMessageOrTrace(2, nullptr, name, "", 0); }

// A null text is allowed: the value is still worked out and then dropped.
void AssignText(HostString* text, const std::string& value) {
  if (text) text->Assign(value.c_str());
}

}  // namespace

std::uint32_t dl_Macro_GetSize() { return Macro().GetSize(); }

void dl_Macro_GetCellText(std::uint32_t row, std::int32_t column, HostString* text) {
  AssignText(text, Macro().GetCellText(row, column));
}

std::int32_t dl_Macro_SetCellText(std::uint32_t row, std::int32_t column, const char* text) {
  // A std::string must not be built from a null pointer, so a null text counts as an empty one.
  return Macro().SetCellText(row, column, text ? text : "");
}

void dl_Macro_InsertRecord(std::int32_t row, std::int32_t type) { Macro().InsertRecord(row, type); }

void dl_Macro_DeleteRecord(std::int32_t row) { Macro().DeleteRecord(row); }

void dl_Macro_DeleteAllRecords() { Macro().DeleteAllRecords(); }

bool dl_Macro_GetControlName(std::int32_t type, HostString* text) {
  // The index is used unchecked below. On false the caller's text keeps its old content.
  if (type < 0 || type >= kControlTypeCount) return false;
  AssignText(text, Macro().GetCombo_Controls()[static_cast<std::size_t>(type)]);
  return true;
}

std::int32_t dl_Macro_GetControlTypeFromStr(const char* name) {
  return Macro().GetControlTypeFromStr(name);
}

std::int32_t dl_Macro_GetComboValue(std::int32_t type, bool filtered, std::int32_t index,
                                    HostString* text) {
  // The count comes back whether or not the index fits, so a host can pass -1 to learn the size
  // and then ask for 0 to size - 1. The list is built anew each time.
  const std::vector<std::string> values = Macro().GetCombo_Values(type, filtered);
  if (index >= 0 && static_cast<std::size_t>(index) < values.size())
    AssignText(text, values[static_cast<std::size_t>(index)]);
  return static_cast<std::int32_t>(values.size());
}

void dl_Macro_CheckValue(std::int32_t type, const char* value, HostString* text) {
  AssignText(text, Macro().CheckValue(type, value ? value : ""));
}

std::int32_t dl_Macro_LoadMacroFile(const char* path) {
  Trace("dl_Macro_LoadMacroFile");
  // Gives 0 when the table was replaced or the file read through, and 1 when it cannot be opened,
  // is refused or the user stops.
  return Macro().LoadMacroFile(path ? path : "");
}

std::int32_t dl_Macro_SaveMacroFile(const char* path) {
  Trace("dl_Macro_SaveMacroFile");
  return Macro().SaveMacroFile(path ? path : "");
}

std::int32_t dl_Macro_Run() {
  Trace("dl_Macro_Run");
  return Macro().Run();
}

std::int32_t dl_Macro_Stop() {
  Trace("dl_Macro_Stop");
  return Macro().Stop();
}

std::uint32_t dl_Macro_IsRunning() { return Macro().running; }
