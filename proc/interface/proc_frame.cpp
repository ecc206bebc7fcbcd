/*
 * Starts and finishes the library and holds the start-up state that the exports depend on.
 * dl_Initialise keeps the host's record, takes over its callback table, runs the processing
 * start-up and then opens the exports by setting the ready flag. Each export asks LibraryReady
 * first, so nothing that needs the callbacks or settings may run before that point. dl_Finish
 * closes the exports again when the processing side agrees to end.
 */
#include "proc/interface/proc_frame.h"

#include <cstdio>
#include <cstring>

#include "base/exports_ready.h"
#include "base/messages.h"
#include "base/proc_startup.h"
#include "display/display_reset.h"
#include "display/frame_store.h"
#include "proc/interface/ap_wrappers.h"
#include "proc/interface/settings_blocks.h"
#include "proc/interface/startup.h"
#include "vorlan/proclib.h"

namespace vorlan::proc {

namespace {

i16 g_loaded = 0;
// Set once start-up has run, even if it failed; only the ready flag tells whether it succeeded.
i16 g_started = 0;
char g_start_up_string[1024] = "";
u32 g_host_window = 0;
wint_DLLInitialiseType g_record{};

}  // namespace

void TraceExport(const char* text, i16 level) {
  ShowMessageOrTrace(level, nullptr, text, kTraceCaption, kTraceStyle);
}

bool LibraryStarted() { return g_started != 0; }
bool LibraryReady() { return ExportsReady(); }
const wint_DLLInitialiseType& StartUpRecord() { return g_record; }
i16 ContrastRedrawFlag() { return g_record.contrastRedraw; }

}  // namespace vorlan::proc

using namespace vorlan::proc;

std::int32_t dl_Initialise(const ApCallbackFunctionTableType* table,
                           const wint_DLLInitialiseType* record) {
  if (g_loaded) {
    TraceExport("ERROR : DLL Already Loaded", 1);
    return 1;
  }
  // Refused before anything is kept: a later call may still start.
  if (!TakeProductFolderForStart()) return 1;
  g_loaded = 1;
  // A start after a finish begins with the display and settings as they
  // were at load.
  ResetDisplay();
  ProcSettings.Reset();

  if (record != nullptr) {
    std::memcpy(g_start_up_string, record->startUpString, sizeof g_start_up_string);
    g_host_window = record->hostWindow;
    // Only the leading kProcStartUpBytes are kept. With a null record the zeroed g_record stays in
    // force.
    std::memcpy(&g_record, record, kProcStartUpBytes);
  }
  SetTrueColourFlag(g_record.trueColour != 0);
  // The host's text may fill all 1024 bytes, so the end is forced before the string is used.
  g_start_up_string[sizeof g_start_up_string - 1] = '\0';

  // Both steps run before either result is judged, so processing is initialised even with an
  // incomplete callback table; the exports open only if both succeeded.
  const bool complete = ApCopyCallbackTable(table);
  const i16 status = ProcessingInitialise(g_start_up_string);
  g_started = 1;
  SetExportsReady(status == 0 && complete);
  return ExportsReady() ? 0 : 1;
}

std::int16_t dl_Finish() {
  TraceExport("dl_Finish ...");
  const i16 answer = ProcessingFinish();
  TraceExport("dl_Finish done");
  // On a zero answer the library stays ready and keeps its product folder.
  if (answer != 0) {
    // The host leaves: no export runs again in this load.
    SetExportsReady(false);
    ReleaseProductFolder();
  }
  return answer;
}

int dl_GetRevisionNumber() { return 700; }

void dl_GetStartUpStrings(wint_StartUpStringType* strings) {
  if (strings == nullptr) return;
  char text[64];
  strings->notice.Assign("Vorlan Data Processing - image and spectrum processing library");
  std::snprintf(text, sizeof text, "Software Version %s <Base System version %s>", "310", "700");
  strings->softwareVersion.Assign(text);
  std::snprintf(text, sizeof text, "Vorlan Data Processing Version %s (%02d)\n", "3.10", 18);
  strings->programVersion.Assign(text);
}

void dl_OutputDebugString(const char* /*format*/, ...) {}
