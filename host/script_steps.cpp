/*
 * Supplies the steps a script line can name and the context they run in. A step here is a struct
 * of arguments, a parse function that fills it from the line's words without calling a library,
 * and a run function that does the work through the host or through library exports bound by name;
 * MakeStep joins the three and MakeSteps lists them. The steps share the ScriptContext: its
 * started and window flags, one ScanTick made on demand, and a record of saved scans, opened data
 * and written files. Order in a script therefore matters: open last-scan, for example, needs an
 * earlier tick step that saw a scan saved.
 */
#include "host/script_steps.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

#include "base/image_header.h"
#include "host/display_window.h"
#include "host/script_records.h"
#include "platform/daq_board.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "vorlan/proclib_files.h"
#include "vorlan/proclib_levelling.h"
#include "vorlan/scanlib.h"

namespace vorlan::host {

namespace fs = std::filesystem;

ScriptContext::ScriptContext(Host& host, std::FILE* terminal, fs::path folder)
    : host_(host), terminal_(terminal), folder_(std::move(folder)) {}

ScriptContext::~ScriptContext() = default;

std::string ScriptContext::PathOf(const std::string& given) const {
  // A library's own form ("C:\Vorlan\...") and absolute paths stay as given.
  const bool drive = given.size() >= 2 && given[1] == ':';
  // A drive path has to be tested apart, since a POSIX path counts as absolute only when it begins
  // with a slash. With the folder runs/a, the word scan.png becomes runs/a/scan.png.
  if (folder_.empty() || drive || fs::path(given).is_absolute()) return given;
  return (folder_ / given).string();
}

void ScriptContext::Say(const std::string& text) const {
  if (!terminal_) return;
  std::fputs(text.c_str(), terminal_);
  // Flushed at once, because the progress line of TickUntilIdle ends without a newline and could
  // otherwise stay in the buffer.
  std::fflush(terminal_);
}

// Made at the first call and then kept, so that the ticking steps work on the same ScanTick until
// DropTick. It is built on the scanlib library, which is why Press asks whether that is open
// before calling this.
ScanTick& ScriptContext::Tick() {
  if (!tick_) tick_ = std::make_unique<ScanTick>(host_.GetLibrary(Flavour::kScan));
  return *tick_;
}

void ScriptContext::DropTick() { tick_.reset(); }

bool ParseFlavour(const std::string& word, Flavour& flavour, std::string& why) {
  for (Flavour f : {Flavour::kScan, Flavour::kProc})
    if (word == LibraryName(f)) {
      flavour = f;
      return true;
    }
  why = "\"" + word + "\" is not a library (scanlib or proclib)";
  return false;
}

bool ParseWhole(const std::string& word, long long low, long long high, long long& value,
                std::string& why) {
  const std::optional<long long> parsed = ParseInteger(word);
  // A quoted word may begin or end with a space, and such a word is refused here whatever
  // ParseInteger makes of it. Further down both bounds are allowed, and value is written only on
  // success.
  if (!parsed || word.empty() || word.front() == ' ' || word.back() == ' ') {
    why = "\"" + word + "\" is not a whole number";
    return false;
  }
  if (*parsed < low || *parsed > high) {
    why = word + " is outside " + std::to_string(low) + " to " + std::to_string(high);
    return false;
  }
  value = *parsed;
  return true;
}

bool ParseNumber(const std::string& word, double& value, std::string& why) {
  const std::optional<double> parsed = ParseDouble(word);
  if (!parsed || word.empty() || word.front() == ' ' || word.back() == ' ') {
    why = "\"" + word + "\" is not a finite number";
    return false;
  }
  value = *parsed;
  return true;
}

bool ExpectCount(const Words& words, std::size_t low, std::size_t high, std::string& why) {
  if (words.size() >= low && words.size() <= high) return true;
  why = words.size() < low ? "too few words" : "too many words";
  return false;
}

// The log is a run of records, each a 32-bit length in the machine's byte order and then that many
// bytes of path. Only the number of records and the last path are kept. A log that cannot be
// opened gives zero records, so the waits below can compare the count before and after even for
// the first measurement.
LogTail ReadMeasurementLog() {
  constexpr std::uint32_t kMaxPath = 4096;
  LogTail tail;
  std::FILE* log = std::fopen(platform::MapPath("C:\\Vorlan\\vorlan_datalist.dat").c_str(), "rb");
  if (!log) return tail;
  std::uint32_t length = 0;
  // A length of 4096 or more ends the reading before a string is allocated for it.
  while (std::fread(&length, sizeof length, 1, log) == 1 && length < kMaxPath) {
    std::string path(length, '\0');
    // A record cut short, as when it is still being written, is not counted; tail keeps the last
    // whole one.
    if (std::fread(path.data(), 1, length, log) != length) break;
    tail.last = path;
    ++tail.records;
  }
  std::fclose(log);
  return tail;
}

namespace {

// The host's timer period while it waits for the scan engine.
constexpr auto kTickPeriod = std::chrono::milliseconds(10);
// A scan that has not begun after this many ticks was refused; one that has
// not ended after the most ticks is stuck.
constexpr int kStartTicks = 300;
// At 10 ms of sleep a tick, 300 start ticks are about 3 s and 120000 ticks about 20 minutes, plus
// the time the ticks themselves take. ParseTick also uses this as the highest COUNT.
constexpr int kMaxTicks = 120000;
// One less than the array, to leave room for the closing zero; ParseStart refuses a longer text
// while the script is still being checked.
constexpr std::size_t kMaxStartUpOptions = sizeof(wint_DLLInitialiseType::startUpString) - 1;
constexpr long long kMaxWindow = 32767;

bool OneOf(const std::string& word, std::initializer_list<const char*> choices, std::string& why) {
  for (const char* choice : choices)
    if (word == choice) return true;
  why = "\"" + word + "\" is not one of";
  for (const char* choice : choices) why += std::string(" ") + choice;
  return false;
}

// start LIB [options "TEXT"] [user NAME] [true-colour]
struct StartArgs {
  Flavour flavour;
  std::string options, user;
  bool true_colour;
};

bool ParseStart(const Words& w, StartArgs& a, std::string& why) {
  if (!ExpectCount(w, 1, 6, why) || !ParseFlavour(w[0], a.flavour, why)) return false;
  // The optional parts may come in any order, and a repeated one overwrites the earlier. For
  // scanlib user lab true-colour, i stands on user, takes lab and steps over it, then meets
  // true-colour. A last word options or user with nothing after it ends in the error.
  for (std::size_t i = 1; i < w.size(); ++i) {
    if (w[i] == "true-colour") {
      a.true_colour = true;
    } else if ((w[i] == "options" || w[i] == "user") && i + 1 < w.size()) {
      (w[i] == "options" ? a.options : a.user) = w[i + 1];
      ++i;
    } else {
      why = "\"" + w[i] + "\" is not options \"TEXT\", user NAME or true-colour";
      return false;
    }
  }
  if (a.options.size() > kMaxStartUpOptions) {
    why = "the options are longer than " + std::to_string(kMaxStartUpOptions) + " characters";
    return false;
  }
  return true;
}

bool Start(ScriptContext& c, const StartArgs& a, std::string& why) {
  const int answer = c.GetHost().Start(a.flavour, a.options, a.true_colour, a.user);
  if (answer == 0) {
    c.SetStarted(a.flavour, true);
    return true;
  }
  // A negative answer is a failure for which the host has its own message; a positive one is
  // reported as the library's refusal. In both cases the library is not marked as started, so
  // FinishStarted will leave it alone.
  why =
      answer < 0 ? c.GetHost().Error() : std::string(LibraryName(a.flavour)) + " refused to start";
  return false;
}

// set LIB RECORD Field=value ...
struct SetArgs {
  const ParamRecord* record;
  std::vector<FieldValue> values;
};

bool ParseSet(const Words& w, SetArgs& a, std::string& why) {
  Flavour flavour;
  if (!ExpectCount(w, 3, 64, why) || !ParseFlavour(w[0], flavour, why)) return false;
  a.record = FindParamRecord(flavour, w[1]);
  if (!a.record) {
    why = w[0] + " has no parameter record \"" + w[1] + "\" a script may set";
    return false;
  }
  for (std::size_t i = 2; i < w.size(); ++i) {
    FieldValue value;
    if (!ParseFieldValue(*a.record, w[i], value, why)) return false;
    a.values.push_back(value);
  }
  return true;
}

bool Set(ScriptContext& c, const SetArgs& a, std::string& why) {
  // Read, change, write: the record is fetched first so that fields the script does not name keep
  // the library's present values. The values are stored in the order written, so the later of two
  // for the same field stands.
  std::vector<std::uint8_t> bytes(a.record->size);
  if (!a.record->get(c, bytes.data(), why)) return false;
  for (const FieldValue& value : a.values) StoreField(bytes.data(), value);
  return a.record->set(c, bytes.data(), why);
}

// press LIB BUTTON [TEXT]: the host's push buttons, each a dl_pb_ export.
enum class ButtonArg { kNone, kName, kPath };
// What a button without an argument returns (the host does not look at it,
// but calls the export as it is declared).
enum class ButtonAnswer { kNothing, kI16, kBool, kInt };
struct Button {
  const char* name;
  Flavour flavour;
  ButtonArg arg;
  ButtonAnswer answer = ButtonAnswer::kNothing;
};
// Press puts dl_pb_ before the name, so Pause calls dl_pb_Pause. A new row must give the export's
// true form, because the call goes through a function type built from it. A button with an
// argument is called as returning nothing, and its answer column is not looked at.
constexpr Button kButtons[] = {
    {"SingleScan", Flavour::kScan, ButtonArg::kNone},
    {"RepeatScan", Flavour::kScan, ButtonArg::kNone},
    {"GrabAndRepeat", Flavour::kScan, ButtonArg::kName},
    {"Pause", Flavour::kScan, ButtonArg::kNone},
    {"Abort", Flavour::kScan, ButtonArg::kNone},
    {"Grab", Flavour::kScan, ButtonArg::kNone},
    {"NoiseAnalysis", Flavour::kScan, ButtonArg::kNone},
    // The LM-cantilever measurement of the LMCantilever record.
    {"LMCantilever_Start", Flavour::kScan, ButtonArg::kNone, ButtonAnswer::kInt},
    {"SaveConfig", Flavour::kScan, ButtonArg::kPath},
    {"LoadConfig", Flavour::kScan, ButtonArg::kPath},
    {"DisplayImage", Flavour::kProc, ButtonArg::kNone},
    {"ColourNew", Flavour::kProc, ButtonArg::kNone, ButtonAnswer::kI16},
    {"ColourEdit", Flavour::kProc, ButtonArg::kNone},
    {"FindFileBuild", Flavour::kProc, ButtonArg::kNone},
    {"FindFileNext", Flavour::kProc, ButtonArg::kNone, ButtonAnswer::kBool},
    {"FindFilePrev", Flavour::kProc, ButtonArg::kNone, ButtonAnswer::kInt},
};

struct PressArgs {
  const Button* button;
  std::string text;
};

bool ParsePress(const Words& w, PressArgs& a, std::string& why) {
  Flavour flavour;
  if (!ExpectCount(w, 2, 3, why) || !ParseFlavour(w[0], flavour, why)) return false;
  a.button = nullptr;
  for (const Button& button : kButtons)
    if (button.flavour == flavour && w[1] == button.name) a.button = &button;
  if (!a.button) {
    why = w[0] + " has no button \"" + w[1] + "\"";
    return false;
  }
  // The count includes the library and the button: Pause needs exactly 2 words, SaveConfig exactly
  // 3.
  const std::size_t wanted = a.button->arg == ButtonArg::kNone ? 2 : 3;
  if (w.size() != wanted) {
    why = w[1] + (wanted == 2 ? " takes nothing more" : " needs a name or path");
    return false;
  }
  if (wanted == 3) a.text = w[2];
  return true;
}

// Answer is the export's return type, so that the call goes through a matching function type; the
// result itself is dropped. False means that Bind gave no function.
template <typename Answer>
bool PressWithout(ScriptContext& c, const Button& button, const std::string& symbol,
                  std::string& why) {
  auto press = c.Bind<Answer (*)()>(button.flavour, symbol.c_str(), why);
  if (press) (void)press();
  return press != nullptr;
}

bool Press(ScriptContext& c, const PressArgs& a, std::string& why) {
  const std::string symbol = std::string("dl_pb_") + a.button->name;
  // The board's messages reach the host's queue from the moment a scan
  // button is pressed.
  if (a.button->flavour == Flavour::kScan && c.GetHost().GetLibrary(Flavour::kScan).IsOpen())
    c.Tick();
  if (a.button->arg == ButtonArg::kNone) {
    switch (a.button->answer) {
      case ButtonAnswer::kNothing: return PressWithout<void>(c, *a.button, symbol, why);
      case ButtonAnswer::kI16: return PressWithout<std::int16_t>(c, *a.button, symbol, why);
      case ButtonAnswer::kBool: return PressWithout<bool>(c, *a.button, symbol, why);
      case ButtonAnswer::kInt: return PressWithout<int>(c, *a.button, symbol, why);
    }
  }
  auto press = c.Bind<void (*)(const char*)>(a.button->flavour, symbol.c_str(), why);
  // Only a path is resolved against the script's folder; a name, as for GrabAndRepeat, goes to the
  // library as written.
  const std::string text = a.button->arg == ButtonArg::kPath ? c.PathOf(a.text) : a.text;
  if (press) press(text.c_str());
  return press != nullptr;
}

// tick COUNT | tick until-idle | tick until-saved
constexpr long long kUntilIdle = 0;
// Both waits share the count field with real counts. ParseTick accepts numbers from 1 only, so 0
// and -1 cannot come from a number in the script.
constexpr long long kUntilSaved = -1;
struct TickArgs {
  long long count;  // or kUntilIdle, kUntilSaved
};

bool ParseTick(const Words& w, TickArgs& a, std::string& why) {
  if (!ExpectCount(w, 1, 1, why)) return false;
  if (w[0] == "until-idle" || w[0] == "until-saved") {
    a.count = w[0] == "until-idle" ? kUntilIdle : kUntilSaved;
    return true;
  }
  return ParseWhole(w[0], 1, kMaxTicks, a.count, why);
}

// Only the start of the status is compared, so the text after the phrase may vary. A finished scan
// that is still being displayed counts as running, which keeps the wait going past that stage.
bool IsScanning(const std::string& status) {
  return status.rfind("Scan in progress.", 0) == 0 ||
         status.rfind("Scan finished. Displaying.", 0) == 0;
}

// The measurement log names what was saved last: one record more is one
// measurement saved.
void RecordSaved(ScriptContext& c, const LogTail& log) {
  // scan_path keeps the name as the log gives it, which a later open hands back to proclib;
  // scan_file is the mapped path under which the host finds the same file.
  ScriptRecord& record = c.Record();
  record.scan_path = log.last;
  record.scans.push_back(log.last);
  record.scan_file = platform::MapPath(log.last);
  record.written.push_back(record.scan_file);
  c.Say("saved " + record.scan_path + " (" + record.scan_file + ")\n");
}

// The processor time this thread has used (ms): a tick's own work, which a
// busy machine does not stretch.
double ThreadCpuMs() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Ticks while a scan starts and runs, with its progress line in the
// terminal; then names the file it saved.
bool TickUntilIdle(ScriptContext& c, std::string& why) {
  ScanTick& tick = c.Tick();
  Session& scan = c.GetHost().Scan();
  // Counted before the first tick, so that only a record added during this wait is taken as this
  // scan's.
  const std::size_t logged = ReadMeasurementLog().records;
  int& ticks = c.Record().ticks;
  // Set once the status has shown a scan, and then kept. Without it the idle status before the
  // scan begins would look like its end.
  bool started = false;
  std::string shown;
  double& longest = c.Record().longest_tick_ms;
  longest = 0;
  bool in_progress = false;
  for (ticks = 0; ticks < kMaxTicks; ++ticks) {
    // The simulated board converts what is due first, as a real board does
    // on its own: the tick's time is then the library's.
    platform::DaqService();
    const double before = ThreadCpuMs();
    tick.Tick();
    const double ms = ThreadCpuMs() - before;
    const std::string status = scan.ScanStatusText();
    const bool scanning = IsScanning(status);
    // The budget holds for the ticks that take in lines; the one that ends
    // the scan also saves it.
    const bool was_in_progress = in_progress;
    in_progress = status.rfind("Scan in progress.", 0) == 0;
    // A tick counts only when the scan was in progress both before and after it, so the tick that
    // first shows progress stays out as well as the one that ends it.
    if (was_in_progress && in_progress) longest = std::max(longest, ms);
    started = started || scanning;
    const std::string progress = status + "  " + scan.ScanReceivedText();
    // Written only when the text changes. The carriage return goes back to the start of the line,
    // and padding to 78 characters covers a longer text left there: 60 characters get 18 spaces.
    if (progress != shown) {
      shown = progress;
      c.Say("\r  " + progress + std::string(progress.size() < 78 ? 78 - progress.size() : 0, ' '));
    }
    if (started && !scanning) break;
    // Counted from 0, so the wait gives up after its 301st tick. started is still false then,
    // which the check after the loop turns into the error.
    if (!started && ticks >= kStartTicks) break;
    std::this_thread::sleep_for(kTickPeriod);
  }
  c.Say("\n");
  if (!started || ticks >= kMaxTicks) {
    why = started ? "the scan did not end" : "the scan did not start";
    return false;
  }
  const LogTail log = ReadMeasurementLog();
  // A scan that ended without a new log record is still a success, but nothing is recorded for it:
  // a following open last-scan then takes an earlier scan, or fails if there is none.
  if (log.records > logged) RecordSaved(c, log);
  return true;
}

// Ticks until a measurement that saves without a scan status (the LMC
// maps) is in the measurement log.
bool TickUntilSaved(ScriptContext& c, std::string& why) {
  const std::size_t logged = ReadMeasurementLog().records;
  // This counter is local, so ticks and longest_tick_ms in the record stay as they were. If
  // nothing is saved the wait lasts all 120000 ticks, since no status is there to end it sooner.
  for (int ticks = 0; ticks < kMaxTicks; ++ticks) {
    c.Tick().Tick();
    const LogTail log = ReadMeasurementLog();
    if (log.records > logged) {
      RecordSaved(c, log);
      return true;
    }
    std::this_thread::sleep_for(kTickPeriod);
  }
  why = "nothing was saved";
  return false;
}

bool Tick(ScriptContext& c, const TickArgs& a, std::string& why) {
  // The export is only looked up here, not called, so that a library without it fails the step
  // before the first tick.
  if (!c.Bind<void*>(Flavour::kScan, "dl_MainScanFunction1", why)) return false;
  if (a.count == kUntilIdle) return TickUntilIdle(c, why);
  if (a.count == kUntilSaved) return TickUntilSaved(c, why);
  for (long long i = 0; i < a.count; ++i) {
    c.Tick().Tick();
    std::this_thread::sleep_for(kTickPeriod);
  }
  return true;
}

// answer box BUTTON [when "TEXT"] | answer prompt TEXT | answer prompt cancel
struct AnswerArgs {
  bool box;
  int button;
  std::string text;  // the box text to match, or the prompt's answer
};

constexpr std::pair<const char*, int> kBoxButtons[] = {
    {"ok", platform::kIdOk},       {"cancel", platform::kIdCancel}, {"abort", platform::kIdAbort},
    {"retry", platform::kIdRetry}, {"ignore", platform::kIdIgnore}, {"yes", platform::kIdYes},
    {"no", platform::kIdNo},
};

bool ParseAnswer(const Words& w, AnswerArgs& a, std::string& why) {
  if (!ExpectCount(w, 2, 4, why) || !OneOf(w[0], {"box", "prompt"}, why)) return false;
  a.box = w[0] == "box";
  if (!a.box) {
    // The answer is a single word, so one with blanks must be quoted; cancel is passed on as that
    // text like any other.
    a.text = w[1];
    return ExpectCount(w, 2, 2, why);
  }
  // 0 marks a word that matched no button, so no row of kBoxButtons may have the id 0. OneOf is
  // then called for its message, which lists the choices.
  a.button = 0;
  for (const auto& [name, id] : kBoxButtons)
    if (w[1] == name) a.button = id;
  if (a.button == 0)
    return OneOf(w[1], {"ok", "cancel", "abort", "retry", "ignore", "yes", "no"}, why);
  if (w.size() == 2) return true;
  // An empty text after when is refused, because Answer reads an empty text as a box answer
  // without a condition.
  if (w.size() != 4 || w[2] != "when" || w[3].empty()) {
    why = "a box answer is followed by nothing or by when \"TEXT\"";
    return false;
  }
  a.text = w[3];
  return true;
}

bool Answer(ScriptContext& c, const AnswerArgs& a, std::string&) {
  // These calls only lay answers ready, so the step has to stand before the one that raises the
  // question. A plain box answer joins a queue, while one with when becomes a rule tied to the box
  // text.
  if (!a.box)
    c.GetHost().GetScript().QueueAnswer(a.text);
  else if (a.text.empty())
    c.GetHost().Ui().QueueAnswer(a.button);
  else
    c.GetHost().Ui().SetRule(a.text, a.button);
  return true;
}

// scan-window open|close: the host's scan window, which opens scanlib's
// scan module on its data folder.
struct ScanWindowArgs {
  bool open;
};

bool ParseScanWindow(const Words& w, ScanWindowArgs& a, std::string& why) {
  if (!ExpectCount(w, 1, 1, why) || !OneOf(w[0], {"open", "close"}, why)) return false;
  a.open = w[0] == "open";
  return true;
}

bool ScanWindow(ScriptContext& c, const ScanWindowArgs& a, std::string& why) {
  if (!a.open) {
    auto close = c.Bind<std::int16_t (*)()>(Flavour::kScan, "dl_SPMParamFinish", why);
    if (!close) return false;
    // The ScanTick goes before the module closes. If the close is then refused, the window still
    // counts as open and the next step that ticks makes a new ScanTick.
    c.DropTick();
    if (close() == 0) {
      c.SetScanWindowOpen(false);
      return true;
    }
    why = "dl_SPMParamFinish refused";
    return false;
  }
  auto data_dir = c.Bind<void (*)(char*)>(Flavour::kScan, "dl_InitializeDataDirectoryName", why);
  auto open = c.Bind<std::int16_t (*)(wint_SPMParamInitType*)>(Flavour::kScan,
                                                               "dl_SPMParamInitialise", why);
  if (!data_dir || !open) return false;
  char directory[260] = {};
  data_dir(directory);
  wint_SPMParamInitType opened{};
  // Zero is success here, the reverse of dl_Finish. The flag set on success is what FinishStarted
  // reads to decide whether to abort a running scan and close the window.
  if (open(&opened) == 0) {
    c.SetScanWindowOpen(true);
    return true;
  }
  why = "dl_SPMParamInitialise refused";
  return false;
}

// window LIB open N [WIDTH] | window LIB close N: host window N as a frame
// store of the library; WIDTH (512 to 4096 pixels) for a plot whose legend
// stands beside it.
struct WindowArgs {
  Flavour flavour;
  bool open;
  long long id;
  long long width = DisplayWindow::kSize;
};

bool ParseWindow(const Words& w, WindowArgs& a, std::string& why) {
  if (!ExpectCount(w, 3, 4, why) || !ParseFlavour(w[0], a.flavour, why) ||
      !OneOf(w[1], {"open", "close"}, why))
    return false;
  a.open = w[1] == "open";
  if (w.size() == 4 && !a.open) {
    why = "close takes no width";
    return false;
  }
  return ParseWhole(w[2], 0, kMaxWindow, a.id, why) &&
         (w.size() == 3 ||
          ParseWhole(w[3], DisplayWindow::kSize, DisplayWindow::kMaxSize, a.width, why));
}

bool Window(ScriptContext& c, const WindowArgs& a, std::string& why) {
  Library& library = c.GetHost().GetLibrary(a.flavour);
  Session& session = c.GetHost().For(a.flavour);
  const auto id = static_cast<std::uint32_t>(a.id);
  // The lookup result is only tested, so that a library without the export fails the step before a
  // window is opened or closed.
  if (!c.Bind<void*>(a.flavour, a.open ? "dl_VFS_open_vfs" : "dl_VFS_close_vfs", why)) return false;
  if (!a.open) {
    CloseFrameStore(session, library, id);
    return true;
  }
  // Only a width other than the default opens the host window beforehand, with the height left at
  // kSize; the frame store is then opened on the same id.
  if (a.width != DisplayWindow::kSize)
    session.OpenWindow(id, static_cast<int>(a.width), DisplayWindow::kSize, "");
  if (OpenFrameStore(session, library, id, false) == 0) return true;
  why = std::string(LibraryName(a.flavour)) + " did not take window " + std::to_string(id);
  return false;
}

// open FILE | open last-scan | open scan N: proclib opens a data file and
// makes it current; scan N is the N-th scan this run saved (from 1).
struct OpenArgs {
  std::string path;    // empty: a scan this run saved
  long long scan = 0;  // which; 0 the last
};

bool ParseOpen(const Words& w, OpenArgs& a, std::string& why) {
  if (!ExpectCount(w, 1, 2, why)) return false;
  if (w.size() == 2) {
    if (w[0] != "scan") {
      why = "open takes FILE, last-scan or scan N";
      return false;
    }
    return ParseWhole(w[1], 1, kMaxTicks, a.scan, why);
  }
  // An empty path with scan left at 0 stands for last-scan. The word scan alone is taken as a file
  // of that name, since only a second word makes it the numbered form.
  if (w[0] != "last-scan") a.path = w[0];
  return true;
}

// Size and physical height range of an image.
void Measure(ScriptRecord& record, const ImageHeaderType& image) {
  record.opened = true;
  record.nx = image.nx;
  record.ny = image.ny;
  // The size is recorded even for an image without pixels, but the height range is left as it was:
  // for an empty run minmax_element gives end iterators, which must not be read.
  if (!image.pixelData || image.nx <= 0 || image.ny <= 0) return;
  const auto [lo, hi] =
      std::minmax_element(image.pixelData, image.pixelData + std::size_t(image.nx) * image.ny);
  // Raw 0 and raw 65535 stand for the heights dataAtRaw0 and dataAtRaw65535, with a straight line
  // between. For -10 and 10, per_raw is 20 / 65535, and raw 32768 comes to about 0.00015.
  const double per_raw = (double(image.dataAtRaw65535) - image.dataAtRaw0) / 65535.0;
  record.height_min = image.dataAtRaw0 + per_raw * *lo;
  record.height_max = image.dataAtRaw0 + per_raw * *hi;
}

bool Open(ScriptContext& c, const OpenArgs& a, std::string& why) {
  auto open = c.Bind<decltype(&dl_OpenSTMData)>(Flavour::kProc, "dl_OpenSTMData", why);
  auto current =
      c.Bind<decltype(&dl_GetCurrentImagePtr)>(Flavour::kProc, "dl_GetCurrentImagePtr", why);
  if (!open || !current) return false;
  const std::vector<std::string>& scans = c.Record().scans;
  // This can be checked only when the step runs, since the steps before it decide how many scans
  // there are.
  if (a.path.empty() && (scans.empty() || a.scan > static_cast<long long>(scans.size()))) {
    why = scans.empty() ? "no scan was saved in this run"
                        : "this run saved " + std::to_string(scans.size()) + " scans";
    return false;
  }
  // N counts from 1 and the vector from 0, so open scan 2 takes scans[1]. Saved scans skip PathOf
  // and go to proclib as the log named them.
  const std::string path = !a.path.empty() ? c.PathOf(a.path)
                           : a.scan > 0    ? scans[static_cast<std::size_t>(a.scan - 1)]
                                           : c.Record().scan_path;
  // current() is asked only after a successful open; otherwise the item that was current before
  // could pass for the new one.
  const ImageHeaderType* image = open(2, path.c_str()) == 0 ? current() : nullptr;
  if (!image) {
    why = "proclib could not open " + path;
    return false;
  }
  const std::string named = a.path.empty() ? path : a.path;
  // A spectrum, or the frequency sweep an autotune kept.
  if ((image->kind == kKindCurve || image->kind == kKindFrequencySweep) && image->specData &&
      image->nx > 0) {
    // Y of every point, then X.
    const std::size_t n = static_cast<std::size_t>(image->nx);
    // For n = 3 the first vector takes values 3 to 5 of specData and the second takes 0 to 2, so
    // the library must hold 2 * n values there.
    c.Record().curves.push_back({std::vector<double>(image->specData + n, image->specData + 2 * n),
                                 std::vector<double>(image->specData, image->specData + n), named});
    return true;
  }
  // Only the first image gives the record its size and height range, until the record is cleared;
  // later ones are just added to images. Curves have returned above and do not count as that first
  // image.
  if (!c.Record().opened) Measure(c.Record(), *image);
  if (image->pixelData && image->nx > 0 && image->ny > 0) {
    OpenedImage opened{named, image->nx, image->ny, image->scanSizeX, image->scanSizeY, {}};
    const double per_raw = (double(image->dataAtRaw65535) - image->dataAtRaw0) / 65535.0;
    const std::size_t n = std::size_t(image->nx) * std::size_t(image->ny);
    opened.z.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
      opened.z.push_back(image->dataAtRaw0 + per_raw * image->pixelData[i]);
    c.Record().images.push_back(std::move(opened));
  }
  return true;
}

// process OPERATION: proclib's operations on the current item that ask
// nothing more.
struct Operation {
  const char* name;
  const char* symbol;
  int shape = -1;  // the pick shape an extraction starts with; -1: none
};
// SubtractBackground must stay the first row, because Process knows it by its address,
// &kOperations[0], and calls it with a record and an action code. The other exports are called
// with nothing, or with one 16-bit shape where shape is 0 or more, so an operation of another form
// needs its own branch in Process.
constexpr Operation kOperations[] = {
    {"SubtractBackground", "dl_GetSubtBckgrndParam"},
    {"RotateImage90", "dl_RotateImage90"},
    {"RotateImage180", "dl_RotateImage180"},
    {"RotateImage270", "dl_RotateImage270"},
    {"ImageMirrorX", "dl_ImageMirrorX"},
    {"ImageMirrorY", "dl_ImageMirrorY"},
    {"TransposeImage", "dl_TransposeImage"},
    {"Interpolate128", "dl_Interpolate128"},
    {"Interpolate256", "dl_Interpolate256"},
    {"Interpolate512", "dl_Interpolate512"},
    {"PadTo256Points", "dl_PadTo256Points"},
    {"PadTo512Points", "dl_PadTo512Points"},
    {"FullDisplay", "dl_FullDisplay"},
    {"ForwardFFT", "dl_ForwardFFT"},
    // With a mask, the mask is applied first.
    {"InverseFFT", "dl_InverseFFT"},
    // The FFT mask from the ring of the FFTWin record.
    {"FFTWin_New", "dl_pb_FFTWin_New"},
    {"FFTWin_Add", "dl_pb_FFTWin_Add"},
    {"FFTWin_Apply", "dl_pb_FFTWin_Apply"},
    {"ImageMedianFilter5", "dl_ImageMedianFilter5"},
    {"ImageMedianFilter9", "dl_ImageMedianFilter9"},
    // The kept spectrum becomes the current item.
    {"CITSExtractSpectrum", "dl_Display_CITSExtractSpectrum"},
    // Opens the group plot's graph window and item dialog; `item-dialog`
    // selects and applies.
    {"GroupSpecPlot", "dl_GroupSpecPlot"},
    // These two start a pick; the `pick` steps finish them.
    {"RotateImageA", "dl_RotateImageA"},
    {"ImageTranslate", "dl_ImageTranslate"},
    // A mapping's spectra: a point or rectangle picked twice, then Escape.
    {"CITSExtractSelect", "dl_pb_CITSExtractSelect", 2},
};

struct ProcessArgs {
  const Operation* operation;
};

bool ParseProcess(const Words& w, ProcessArgs& a, std::string& why) {
  if (!ExpectCount(w, 1, 1, why)) return false;
  a.operation = nullptr;
  for (const Operation& operation : kOperations)
    if (w[0] == operation.name) a.operation = &operation;
  if (a.operation) return true;
  why = "proclib has no operation \"" + w[0] + "\" a script may run";
  return false;
}

bool Process(ScriptContext& c, const ProcessArgs& a, std::string& why) {
  if (a.operation == &kOperations[0]) {
    // The subtraction as the record last set it: applying makes the
    // levelled item.
    constexpr std::int32_t kApplySubtraction = 3;
    auto apply =
        c.Bind<decltype(&dl_GetSubtBckgrndParam)>(Flavour::kProc, a.operation->symbol, why);
    if (!apply) return false;
    wint_SubtBckgrndParamType unused{};
    apply(&unused, kApplySubtraction);
    return true;
  }
  if (a.operation->shape >= 0) {
    auto select = c.Bind<void (*)(std::int16_t)>(Flavour::kProc, a.operation->symbol, why);
    if (select) select(static_cast<std::int16_t>(a.operation->shape));
    return select != nullptr;
  }
  auto run = c.Bind<void (*)()>(Flavour::kProc, a.operation->symbol, why);
  if (run) run();
  return run != nullptr;
}

// save FILE [type N]: proclib saves the current item.
struct SaveArgs {
  std::string path;
  long long type;
};

bool ParseSave(const Words& w, SaveArgs& a, std::string& why) {
  // Two words lie within 1 to 3 but fit neither form: save a.dat type lacks its number.
  // ExpectCount has no complaint about them, so the message is set here.
  if (!ExpectCount(w, 1, 3, why) || w.size() == 2) {
    if (w.size() == 2) why = "save FILE is followed by nothing or by type N";
    return false;
  }
  a.path = w[0];
  a.type = 1;
  if (w.size() == 1) return true;
  return OneOf(w[1], {"type"}, why) && ParseWhole(w[2], 1, 9, a.type, why);
}

bool Save(ScriptContext& c, const SaveArgs& a, std::string& why) {
  auto save = c.Bind<decltype(&dl_SaveData)>(Flavour::kProc, "dl_SaveData", why);
  if (!save) return false;
  const std::string path = c.PathOf(a.path);
  if (save(static_cast<int>(a.type), path.c_str(), 0, false) != 0) {
    why = "proclib could not save " + path;
    return false;
  }
  c.Record().saved_file = platform::MapPath(path);
  c.Record().written.push_back(c.Record().saved_file);
  return true;
}

// snapshot LIB N FILE | snapshot LIB all PREFIX: host windows as PNG
// files; a frame store as the host repaints it, any other window as its
// frame. "all" writes each open window to PREFIX<N>.png.
struct SnapshotArgs {
  Flavour flavour;
  long long id;  // -1: all, -2: scanlib's live view
  std::string path;
};

// Negative, so that they cannot meet a window number, which ParseSnapshot takes from 0 to 32767.
// Snapshot must test kLiveView first, because it treats any other negative id as all.
constexpr long long kAllWindows = -1;
constexpr long long kLiveView = -2;

bool ParseSnapshot(const Words& w, SnapshotArgs& a, std::string& why) {
  if (!ExpectCount(w, 3, 3, why) || !ParseFlavour(w[0], a.flavour, why)) return false;
  a.path = w[2];
  if (w[1] == "all") {
    a.id = kAllWindows;
    return true;
  }
  if (w[1] == "live") {
    a.id = kLiveView;
    if (a.flavour == Flavour::kScan) return true;
    why = "only scanlib has a live view";
    return false;
  }
  return ParseWhole(w[1], 0, kMaxWindow, a.id, why);
}

bool SaveSnapshot(ScriptContext& c, Flavour flavour, std::uint32_t id, const std::string& path,
                  std::string& why) {
  Session& session = c.GetHost().For(flavour);
  const DisplayWindow* window = session.Window(id);
  if (!window) {
    why = "window " + std::to_string(id) + " is not open";
    return false;
  }
  const bool saved = window->Registered()
                         ? SaveRepaintedPng(session, c.GetHost().GetLibrary(flavour), id, path)
                         : session.SaveWindowPng(id, path);
  if (!saved) {
    why = "cannot write " + path;
    return false;
  }
  c.Record().written.push_back(path);
  return true;
}

bool Snapshot(ScriptContext& c, const SnapshotArgs& a, std::string& why) {
  const std::string path = c.PathOf(a.path);
  if (a.id == kLiveView) {
    if (!c.GetHost().For(a.flavour).Live().SavePng(path)) {
      why = "cannot write " + path;
      return false;
    }
    c.Record().written.push_back(path);
    return true;
  }
  if (a.id >= 0) return SaveSnapshot(c, a.flavour, static_cast<std::uint32_t>(a.id), path, why);
  // With the prefix out/w, window 3 goes to out/w3.png. The first window that fails ends the step,
  // and the files written before it stay in the record.
  for (std::uint32_t id : c.GetHost().For(a.flavour).WindowIds())
    if (!SaveSnapshot(c, a.flavour, id, path + std::to_string(id) + ".png", why)) return false;
  return true;
}

// finish LIB: the library closes down (dl_Finish).
struct FinishArgs {
  Flavour flavour;
};

bool ParseFinish(const Words& w, FinishArgs& a, std::string& why) {
  return ExpectCount(w, 1, 1, why) && ParseFlavour(w[0], a.flavour, why);
}

bool Finish(ScriptContext& c, const FinishArgs& a, std::string& why) {
  auto finish = c.Bind<std::int16_t (*)()>(a.flavour, "dl_Finish", why);
  if (!finish) return false;
  // The ScanTick is built on scanlib, so it is dropped before that library closes down.
  if (a.flavour == Flavour::kScan) c.DropTick();
  // Nonzero is success for dl_Finish. After a refusal the started flag stays set, so FinishStarted
  // will try this library again.
  if (finish() != 0) {
    c.SetStarted(a.flavour, false);
    return true;
  }
  why = std::string(LibraryName(a.flavour)) + " did not finish";
  return false;
}

// say TEXT: a line to the terminal, as written.
struct SayArgs {
  std::string text;
};

bool ParseSay(const Words& w, SayArgs& a, std::string& why) {
  // No word is allowed too: say alone writes an empty line. As a whole-line step it gets at most
  // one word from ParseLine, however many blanks the text holds.
  if (!ExpectCount(w, 0, 1, why)) return false;
  if (!w.empty()) a.text = w[0];
  return true;
}

bool Say(ScriptContext& c, const SayArgs& a, std::string&) {
  c.Say(a.text + "\n");
  return true;
}

std::vector<ScriptStep> MakeSteps() {
  std::vector<ScriptStep> steps = {
      MakeStep<StartArgs>("start", "start LIB [options \"TEXT\"] [user NAME] [true-colour]",
                          &ParseStart, &Start),
      MakeStep<SetArgs>("set", "set LIB RECORD Field=value ...", &ParseSet, &Set),
      MakeStep<PressArgs>("press", "press LIB BUTTON [NAME or PATH]", &ParsePress, &Press),
      MakeStep<TickArgs>("tick", "tick COUNT | tick until-idle | tick until-saved", &ParseTick,
                         &Tick),
      MakeStep<AnswerArgs>("answer",
                           "answer box BUTTON [when \"TEXT\"] | answer prompt TEXT|cancel",
                           &ParseAnswer, &Answer),
      MakeStep<ScanWindowArgs>("scan-window", "scan-window open|close", &ParseScanWindow,
                               &ScanWindow),
      MakeStep<WindowArgs>("window", "window LIB open N [WIDTH] | window LIB close N", &ParseWindow,
                           &Window),
      MakeStep<OpenArgs>("open", "open FILE | open last-scan | open scan N", &ParseOpen, &Open),
      MakeStep<ProcessArgs>("process", "process OPERATION", &ParseProcess, &Process),
      MakeStep<SaveArgs>("save", "save FILE [type N]", &ParseSave, &Save),
      MakeStep<SnapshotArgs>("snapshot",
                             "snapshot LIB N FILE | snapshot LIB all PREFIX | "
                             "snapshot scanlib live FILE",
                             &ParseSnapshot, &Snapshot),
      MakeStep<FinishArgs>("finish", "finish LIB", &ParseFinish, &Finish),
  };
  // The temporary vector lives until its loop ends, so its steps can be moved out. FindScriptStep
  // takes the first match, so a name already used above would hide a step added here.
  for (ScriptStep& step : PointerSteps()) steps.push_back(std::move(step));
  for (ScriptStep& step : ScanPanelSteps()) steps.push_back(std::move(step));
  for (ScriptStep& step : MacroSteps()) steps.push_back(std::move(step));
  for (ScriptStep& step : ItemDialogSteps()) steps.push_back(std::move(step));
  for (ScriptStep& step : MultiSpecSteps()) steps.push_back(std::move(step));
  for (ScriptStep& step : AnalysisSteps()) steps.push_back(std::move(step));
  for (ScriptStep& step : ProbeSteps()) steps.push_back(std::move(step));
  ScriptStep say = MakeStep<SayArgs>("say", "say TEXT", &ParseSay, &Say);
  say.whole_line = true;
  steps.push_back(say);
  return steps;
}

}  // namespace

const std::vector<ScriptStep>& ScriptSteps() {
  // Built once, at the first call, and not changed afterwards, so the pointers FindScriptStep
  // hands out stay valid while scripts are parsed and run.
  static const std::vector<ScriptStep> steps = MakeSteps();
  return steps;
}

const ScriptStep* FindScriptStep(std::string_view name) {
  for (const ScriptStep& step : ScriptSteps())
    if (step.name == name) return &step;
  return nullptr;
}

}  // namespace vorlan::host
