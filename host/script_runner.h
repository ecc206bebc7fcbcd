// Runs a host script: a plain-text file of host actions, one a line (see
// host/script_steps.h for the steps). Blank lines and lines whose first
// non-blank character is '#' are skipped. Words are separated by blanks; a
// word in double quotes may hold blanks (it has no escapes and ends at the
// next quote). Every line is checked before the first step runs, so a
// mistyped line stops the script before it touches the instrument; a step
// that fails stops it where it stands. Either way the error names the file,
// the line and its text: `demo.vhs:7: "press scanlib Foo": scanlib has no
// button "Foo"`.
#pragma once
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/script_steps.h"

namespace vorlan::host {

// One step of a script, checked and ready to run.
struct ScriptLine {
  int number;
  std::string text;
  StepAction action;
};

// Checks every line of `text` (the script called `name`): its steps in
// order, or false with `error` naming the first bad line.
[[nodiscard]] bool ParseScript(const std::string& name, const std::string& text,
                               std::vector<ScriptLine>& lines, std::string& error);

class ScriptRunner {
 public:
  // `folder`: where relative paths of the script lead (empty: the working
  // folder). `terminal`: where `say` and the scan's progress go (nullptr:
  // silent).
  ScriptRunner(Host& host, std::FILE* terminal, std::filesystem::path folder = {});

  // Reads and runs the script file; false with Error() set.
  [[nodiscard]] bool RunFile(const std::string& path);
  // Runs `text` as the script called `name`; false with Error() set.
  [[nodiscard]] bool RunText(const std::string& name, const std::string& text);

  // Ends what the run started and left open, as a finished run does: a
  // scan still running is aborted, scanlib's scan window closed and each
  // library the run started finished (dl_Finish), the person answering OK
  // to "Exit program", so that the libraries free what they hold. For a
  // run whose step failed. False with Error() set when a library refuses.
  [[nodiscard]] bool FinishStarted();
  const std::string& Error() const { return error_; }
  const ScriptRecord& Record() { return context_.Record(); }
  // Forgets what the steps have recorded (the images and curves they read),
  // so that a long run in one runner keeps no more than its last steps'.
  void ClearRecord() { context_.Record() = ScriptRecord{}; }

 private:
  ScriptContext context_;
  std::string error_;
};

}  // namespace vorlan::host
