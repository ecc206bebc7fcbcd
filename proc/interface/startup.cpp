/*
 * Runs the library's start-up and shut-down, each in a fixed order. ProcessingInitialise sets the
 * folders and options early because later steps read them: the removal of stale temporary files
 * takes the working folder, and the log header looks at DebugFlag. It then prepares the display
 * and the pick operations and loads the user's configuration last. ProcessingFinish asks before it
 * changes anything, and then offers to store the settings, erases the data items and closes the
 * log.
 */
#include "proc/interface/startup.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/data_items.h"
#include "base/dos_calls.h"
#include "base/errors.h"
#include "base/file_paths.h"
#include "base/history.h"
#include "base/memory.h"
#include "base/message_boxes.h"
#include "base/messages.h"
#include "base/proc_startup.h"
#include "base/strings.h"
#include "base/user_settings.h"
#include "display/board.h"
#include "display/colour_tables.h"
#include "display/frame_store.h"
#include "platform/files.h"
#include "platform/safe_file.h"
#include "proc/imaging/contrast_adjustment.h"
#include "proc/imaging/fft_mask.h"
#include "proc/imaging/image_operations.h"
#include "proc/imaging/lattice_average.h"
#include "proc/interface/analysis_state.h"
#include "proc/interface/configuration.h"
#include "proc/spectra/cross_section.h"
#include "proc/spectra/mapping_extraction.h"
#include "proc/spectra/mapping_replay.h"
#include "proc/spectra/spectrum_analysis.h"
#include "proc/spectra/spectrum_measure.h"

namespace fs = vorlan::platform;

namespace {

char g_working_dir[260] = "";
char g_colour_dir[260] = "";

// "310" must read as 310, "18" as 18 and "3.10" as 310 (times 100).
bool RevisionTextsAgree(const char* revision, const char* sub, const char* shown, int value,
                        int sub_value) {
  // A product such as 3.10 * 100 can fall just short of a whole number in binary; without the
  // added 0.01 the cast would then cut 310 down to 309.
  return std::atoi(revision) == value && std::atoi(sub) == sub_value &&
         static_cast<int>(std::atof(shown) * 100.0 + 0.01) == value;
}

void CheckRevisionTexts() {
  // A mismatch is reported but does not stop the start-up, so a new revision means changing the
  // texts in the header and the numbers here together.
  if (!RevisionTextsAgree(kProcRevision, kProcSubRevision, kProcVersion, 310, 18))
    ReportError(kInternalError, "CHECK PROCESSING REVISION STRINGS");
  if (!RevisionTextsAgree(kScanRevision, kScanSubRevision, kScanVersion, 700, 42))
    ReportError(kInternalError, "CHECK SCANNING REVISION STRINGS");
}

void SetFolders() {
  // Without a c:\image folder the process stays in the directory the host started it in.
  if (fs::IsDirectory("c:\\image")) fs::SetCurrentDirectory("c:\\image");
  std::string working = fs::CurrentDirectory();
  // Taken off so that the join below does not double it: "c:\image\" gives "c:\image" and then
  // "c:\image\Col".
  if (!working.empty() && working.back() == '\\') working.pop_back();
  // A folder that does not fit stays empty (reported) rather than cut.
  if (BuildPath(g_working_dir, {working})) BuildPath(g_colour_dir, {g_working_dir, "\\Col"});
}

// Options are whole words: the upper-cased string with a blank appended is
// searched for "/MORE " and "/DBG ".
void SetOptions(const char* startUpString, char (&command_line)[1025]) {
  VerboseFlag = 0;
  DebugFlag = 0;
  // The limit of 1024 leaves at most 1023 characters and a terminator, so the blank appended below
  // still fits into the 1025 bytes.
  strncpy0(command_line, startUpString ? startUpString : "", 1024);
  // The cast to unsigned char matters for characters above 127, which could otherwise reach
  // toupper as negative values, where its behaviour is undefined.
  for (char* p = command_line; *p; ++p)
    *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  // The blank lets an option at the very end match: "/dbg" becomes "/DBG " and is found, while
  // "/dbgx" is not.
  std::strcat(command_line, " ");
  if (std::strstr(command_line, "/MORE ")) VerboseFlag = 1;
  if (std::strstr(command_line, "/DBG ")) {
    DebugFlag = 1;
    CheckHeap();
  }
}

void WriteLogHeader(const char* command_line) {
  DosDateType date{};
  DosTimeType time{};
  _dos_getdate(&date);
  _dos_gettime(&time);
  char line[600];
  std::snprintf(line, sizeof line, "\nSPM command log on %02d/%02d/%02d at %02d:%02d:%02d.\n",
                date.day, date.month, date.year, time.hour, time.minute, time.second);
  LogAppend(line);
  std::snprintf(line, sizeof line, "Vorlan Processing version - %s (%02d)\n", kProcRevision, 18);
  LogAppend(line);
  std::snprintf(line, sizeof line, "Vorlan Scanning version - %s (%s)\n", kScanVersion,
                kScanSubRevision);
  LogAppend(line);
  if (DebugFlag) {
    // snprintf cuts the text at the 600 bytes of line, so a long start-up string is logged in
    // part.
    std::snprintf(line, sizeof line, "Cmdline='%s'\n", command_line);
    LogAppend(line);
  }
}

}  // namespace

const char* GetWorkingDirectory() { return g_working_dir; }
const char* GetColourDirectory() { return g_colour_dir; }

i16 ProcessingInitialise(const char* startUpString) {
  CheckRevisionTexts();
  CheckImProcTable();
  CreateLogMutex();
  GetSystemLanguageCode();
  SetFolders();
  fs::RemoveStaleTempFiles({kProductFolder, g_working_dir});

  char command_line[1025];
  SetOptions(startUpString, command_line);
  WriteLogHeader(command_line);

  // Kept for the return value only; the remaining steps run whatever it is.
  const i16 status = ClearFSContents();

  SetDisplayFlag(0);
  SelectOutputLUT(0);
  InitialiseColourTables();
  CheckBoardStatus(ShowCursor(0));
  InstallImagePickOperations();
  InstallSpectrumPickOperations();
  InstallSpectrumMeasurePick();
  InstallMappingDisplayPick();
  InstallMappingExtractionPicks();
  InstallCrossSectionPick();
  InstallAreaPickOperations();
  ResetContrastAdjustments();
  InstallFftMaskPickOperations();
  ResetParticleAnalysis();
  ResetProfileDialogs();

  // A host that named no user gets the default one's settings.
  if (GetConfigurationSection()[0] == '\0') SetConfigurationSection();
  RetrieveConfigurationFromDisk();
  return status;
}

i16 ProcessingFinish() {
  const char* question =
      GetCurrentData() ? "All data will be lost.  Exit program ?  " : "Exit program ?  ";
  if (!AskOkCancel(question, false, false)) return 0;

  i16 result = 1;
  if (AskYesNo("Save program settings ?", false, true)) {
    StoreConfigurationToDisk();
    result = 2;
  }
  FreeMaskMem();
  // Every item goes; stop should an erase leave the same item current.
  for (ImageHeaderType* item = GetCurrentData(); item; item = GetCurrentData()) {
    EraseCurrent();
    if (GetCurrentData() == item) break;
  }
  if (DebugFlag) CheckHeap();
  CheckBoardStatus(ShowCursor(0));
  // The closing line goes out before the log mutex made at start-up is closed.
  LogAppend("\nProgram terminated normally.\n");
  CloseLogMutex();
  return result;
}
