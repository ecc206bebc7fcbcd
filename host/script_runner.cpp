/*
 * Turns script text into a list of checked steps and runs them in order through one ScriptContext.
 * RunFile loads the whole file and hands it to RunText; there ParseScript splits it into lines,
 * and ParseLine looks up the step and has its words checked before anything runs. The first
 * failure leaves its message in error_ and stops the script, with the effects of earlier steps
 * kept. FinishStarted comes afterwards: it learns from the shared context what was started and
 * left open, and closes it by sending one-line scripts through the same RunText.
 */
#include "host/script_runner.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace vorlan::host {
namespace {

// A script is a page of steps: longer lines and larger files are refused
// whole rather than cut.
constexpr std::size_t kMaxLine = 4096;
// 1 << 20 is 1048576 bytes; a file of exactly that size still passes, as RunFile refuses only a
// larger one.
constexpr std::uintmax_t kMaxScriptBytes = 1 << 20;

// The line as an error shows it: control bytes written as \xNN, so that a
// hostile script cannot drive the terminal.
std::string Shown(const std::string& text) {
  constexpr std::size_t kShownChars = 200;
  std::string out;
  for (unsigned char c : text.substr(0, kShownChars)) {
    if (c >= 0x20 && c != 0x7F) {
      out += static_cast<char>(c);
      continue;
    }
    // Room for a backslash, an x, two hex digits and the closing zero: the byte 0x1B becomes \x1B.
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    out += hex;
  }
  if (text.size() > kShownChars) out += "...";
  return out;
}

bool HasControl(const std::string& text) {
  for (unsigned char c : text)
    if ((c < 0x20 && c != '\t') || c == 0x7F) return true;
  return false;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The words of a line: blank-separated, or a double-quoted run.
bool SplitWords(const std::string& line, Words& words, std::string& why) {
  // The text: box ok when "Exit program" gives the four words box, ok, when and Exit program. Two
  // quotes with nothing between them give an empty word, which still counts as one.
  std::size_t i = 0;
  while (true) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) return true;
    if (line[i] == '"') {
      const std::size_t close = line.find('"', i + 1);
      if (close == std::string::npos) {
        why = "a quoted word is not closed";
        return false;
      }
      if (close + 1 < line.size() && !IsBlank(line[close + 1])) {
        why = "a quoted word runs into the next";
        return false;
      }
      words.push_back(line.substr(i + 1, close - i - 1));
      i = close + 1;
      continue;
    }
    const std::size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) {
      if (line[i] == '"') {
        why = "a quote inside a word";
        return false;
      }
      ++i;
    }
    words.push_back(line.substr(start, i - start));
  }
}

// The step of one line, with its arguments checked.
bool ParseLine(const std::string& line, std::optional<StepAction>& action, std::string& why) {
  if (line.size() > kMaxLine) {
    why = "the line is longer than " + std::to_string(kMaxLine) + " characters";
    return false;
  }
  if (HasControl(line)) {
    why = "the line holds a control character";
    return false;
  }
  std::size_t first = 0;
  while (first < line.size() && IsBlank(line[first])) ++first;
  // Success with action left empty is how a line without a step is reported; ParseScript then adds
  // nothing to its list.
  if (first == line.size() || line[first] == '#') return true;
  std::size_t end = first;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  const std::string name = line.substr(first, end - first);
  const ScriptStep* step = FindScriptStep(name);
  if (!step) {
    why = "no step \"" + name + "\" (steps:";
    for (const ScriptStep& s : ScriptSteps()) why += " " + std::string(s.name);
    why += ")";
    return false;
  }
  Words words;
  // A whole-line step gets the rest of the line as one word, quotes and trailing blanks kept, or
  // no word when nothing follows.
  if (step->whole_line) {
    while (end < line.size() && IsBlank(line[end])) ++end;
    if (end < line.size()) words.push_back(line.substr(end));
  } else if (!SplitWords(line.substr(end), words, why)) {
    return false;
  }
  action = step->prepare(words, why);
  if (!action) why += "; usage: " + std::string(step->usage);
  return action.has_value();
}

// The most ticks an aborted scan is given to end (10 s).
constexpr int kAbortTicks = 1000;
constexpr auto kTickPeriod = std::chrono::milliseconds(10);

bool Scanning(Host& host) {
  const std::string status = host.Scan().ScanStatusText();
  return status.rfind("Scan in progress.", 0) == 0 ||
         status.rfind("Scan finished. Displaying.", 0) == 0;
}

// Aborts a scan that is still running and ticks until it has ended.
void AbortScan(ScriptContext& context) {
  Host& host = context.GetHost();
  if (!Scanning(host)) return;
  std::string why;
  auto abort = context.Bind<void (*)()>(Flavour::kScan, "dl_pb_Abort", why);
  if (!abort) return;
  abort();
  // The status is read again after each tick, so the loop leaves once the scan has ended, or gives
  // up silently after the last tick and lets FinishStarted go on to close the window.
  for (int i = 0; i < kAbortTicks && Scanning(host); ++i) {
    context.Tick().Tick();
    std::this_thread::sleep_for(kTickPeriod);
  }
}

}  // namespace

ScriptRunner::ScriptRunner(Host& host, std::FILE* terminal, std::filesystem::path folder)
    : context_(host, terminal, std::move(folder)) {}

bool ScriptRunner::RunFile(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) {
    error_ = path + ": cannot read the script: " + error.message();
    return false;
  }
  if (size > kMaxScriptBytes) {
    error_ = path + ": the script is larger than " + std::to_string(kMaxScriptBytes) + " bytes";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // A length other than the size read before means a short read or a file that changed meanwhile.
  // An empty file passes: inserting nothing marks only the output stream as failed, not in.
  if (!in || text.str().size() != size) {
    error_ = path + ": cannot read the script: " + std::strerror(errno);
    return false;
  }
  return RunText(path, text.str());
}

bool ParseScript(const std::string& name, const std::string& text, std::vector<ScriptLine>& lines,
                 std::string& error) {
  lines.clear();
  std::istringstream in(text);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::optional<StepAction> action;
    std::string why;
    if (!ParseLine(line, action, why)) {
      error = name + ":" + std::to_string(number) + ": \"" + Shown(line) + "\": " + why;
      return false;
    }
    if (action) lines.push_back({number, line, std::move(*action)});
  }
  return true;
}

bool ScriptRunner::RunText(const std::string& name, const std::string& text) {
  std::vector<ScriptLine> lines;
  if (!ParseScript(name, text, lines, error_)) return false;
  for (ScriptLine& step : lines) {
    std::string why;
    if (!step.action(context_, why)) {
      error_ = name + ":" + std::to_string(step.number) + ": \"" + Shown(step.text) + "\": " + why;
      return false;
    }
  }
  return true;
}

bool ScriptRunner::FinishStarted() {
  // Both flags are read before the steps below run, because a finish that succeeds clears its
  // flag.
  const bool scan = context_.Started(Flavour::kScan), proc = context_.Started(Flavour::kProc);
  if (!scan && !proc) return true;
  context_.GetHost().Ui().SetRule("Exit program", platform::kIdOk);
  std::vector<std::string> steps;
  if (scan && context_.ScanWindowOpen()) {
    AbortScan(context_);
    steps.push_back("scan-window close");
  }
  if (scan) steps.push_back("finish scanlib");
  if (proc) steps.push_back("finish proclib");
  // Each step is tried even when one before it fails: proclib is finished
  // whatever scanlib answers.
  std::string errors;
  // RunText overwrites error_ at each failure, so the messages are gathered here, one to a line.
  for (const std::string& step : steps)
    if (!RunText("ending the run", step + "\n")) errors += (errors.empty() ? "" : "\n") + error_;
  // This also replaces the error of the run that failed, with an empty text on success, so a
  // caller that wants that error must read it first.
  error_ = errors;
  return errors.empty();
}

}  // namespace vorlan::host
