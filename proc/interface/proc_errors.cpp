// proclib's error routine: its catalogue (the shared texts as proclib knows
// them) behind ReportError, and the host's codes of dl_Error. The routines
// declared in base/errors.h.
#include <cerrno>

#include "base/error_catalogue.h"
#include "base/errors.h"

namespace {

namespace et = vorlan::error_text;

// Formatted entries: the caller's format widened behind this prefix.
const char* FormattedEntryPrefix(unsigned code) {
  switch (code) {
    case err::kInternalError: return "Program error - ";
    case err::kCommandLine: return "Command line - ";
    case err::kLockInMessage: return "Lock-In-Amp: ";
    default: return nullptr;
  }
}

void ComposeWidened(char (&out)[et::kSize], const char* prefix, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void ComposeWidened(char (&out)[et::kSize], const char* prefix, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  et::ComposeWidenedFormat(out, prefix, format, args);
  va_end(args);
}

// A code without an entry is itself an internal error and reads like every
// other one: "Program error - " and the widened text. The C run-time error
// number is left alone (dl_Error never touches it).
void ReportInvalidErrorNumber(unsigned code) {
  char text[et::kSize];
  ComposeWidened(text, FormattedEntryPrefix(kInternalError), "Invalid error number %x", code);
  DisplayErrorText(kInternalError, "%s", text);
}

}  // namespace

void ReportErrorV(unsigned code, std::va_list args) {
  if (code == 0) return;  // nothing to report; errno keeps its value

  if (const char* text = vorlan::RuntimeErrorText(code)) {
    DisplayErrorText(code, "%s", text);
  } else if (const char* prefix = FormattedEntryPrefix(code)) {
    const char* format = va_arg(args, const char*);
    char text[et::kSize];
    et::ComposeWidenedFormat(text, prefix, format, args);
    DisplayErrorText(code, "%s", text);
  } else if (const char* text = vorlan::GeneralErrorText(code)) {
    if (code == err::kTigaError)
      et::DisplayCatalogueText(code, text, code);  // the pattern shows the code itself
    else
      DisplayErrorText(code, "%s", text);
  } else {
    ReportInvalidErrorNumber(code);
  }
  errno = 0;
}

namespace vorlan::host_errors {

const char* ApplicationErrorPrefix() { return "Application Error: "; }

const char* MessageText(unsigned code) {
  switch (code) {
    case err::kHostLoadFile: return "Failed to load Multi Spectra Display file.";
    case err::kHostSaveFile: return "Failed to save Multi Spectra Display file.";
    case err::kHostExportMeasure: return "Failed to export Measure data.";
    default: return nullptr;
  }
}

void ReportInvalidCode(unsigned code) { ReportInvalidErrorNumber(code); }

bool Silenced() { return false; }

}  // namespace vorlan::host_errors
