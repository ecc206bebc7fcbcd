/*
 * Keeps one library's host-side state and finds it again when that library calls back.
 * Constructing a Session puts it in a slot for its flavour, ActiveSession reads that slot, and
 * destruction empties it. Window calls share a map and a current-window mark, while messages,
 * status and progress are stored first and then echoed to the terminal if a stream is set.
 */
#include "host/session.h"

#include <cstring>

#include <atomic>

namespace vorlan::host {

namespace {

// One slot per flavour, indexed by Index. The pointers are not owned; each Session sets and clears
// its own.
std::atomic<Session*> g_active[2] = {nullptr, nullptr};

int Index(Flavour flavour) { return flavour == Flavour::kScan ? 0 : 1; }

// The host's texts are in the Windows code page; the terminal wants UTF-8.
// The characters the libraries send all lie in the Latin-1 range.
std::string ToUtf8(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // Two-byte UTF-8: the top two bits go in the lead byte, the low six in the next. 0xE9
      // becomes 0xC3 0xA9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

const char* LibraryName(Flavour flavour) {
  return flavour == Flavour::kScan ? "scanlib" : "proclib";
}

void InfoWindow::Write(int row, int column, const std::string& text) {
  // Bounds both indexes before they size anything, so a wild position is dropped instead of
  // growing the text without limit.
  if (row < 0 || column < 0 || row > 4096 || column > 4096) return;
  if (lines.size() <= std::size_t(row)) lines.resize(row + 1);
  std::string& line = lines[row];
  // Pads with spaces so the replace below stays inside the row: "ab" at column 3 of an empty row
  // gives length 5. Text already to the right of the written span survives.
  if (line.size() < column + text.size()) line.resize(column + text.size(), ' ');
  line.replace(column, text.size(), text);
}

void InfoWindow::Clear() { lines.clear(); }

Session::Session(Flavour flavour, Script& script)
    : flavour_(flavour),
      script_(script),
      table_(flavour == Flavour::kScan ? MakeScanCallbackTable() : MakeProcCallbackTable()) {
  g_active[Index(flavour)].store(this);
}

Session::~Session() {
  Session* self = this;
  // Clears the slot only if it still holds this session; a later session of the same flavour may
  // have taken it and must stay registered.
  g_active[Index(flavour_)].compare_exchange_strong(self, nullptr);
}

Session* ActiveSession(Flavour flavour) { return g_active[Index(flavour)].load(); }

DisplayWindow* Session::Window(std::uint32_t id) {
  auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : it->second.get();
}

DisplayWindow& Session::OpenWindow(std::uint32_t id, int width, int height, std::string title) {
  auto& window = windows_[id];
  // Replacing the pointer destroys any earlier window with this id, so pointers and references to
  // that one become invalid.
  window = std::make_unique<DisplayWindow>(id, width, height, std::move(title));
  current_ = id;
  has_current_ = true;
  return *window;
}

DisplayWindow& Session::EnsureWindow(std::uint32_t id) {
  auto& window = windows_[id];
  if (!window) window = std::make_unique<DisplayWindow>(id);
  return *window;
}

DisplayWindow& Session::SelectWindow(std::uint32_t id) {
  DisplayWindow& window = EnsureWindow(id);
  current_ = id;
  has_current_ = true;
  return window;
}

void Session::CloseWindow(std::uint32_t id) {
  windows_.erase(id);
  // Window 0 is a valid id, so a separate flag, not a zero id, says that nothing is current.
  if (has_current_ && current_ == id) has_current_ = false;
}

void Session::CloseAllWindows() {
  windows_.clear();
  has_current_ = false;
}

DisplayWindow* Session::Current() { return has_current_ ? Window(current_) : nullptr; }

std::vector<std::uint32_t> Session::WindowIds() const {
  std::vector<std::uint32_t> ids;
  for (const auto& [id, window] : windows_) ids.push_back(id);
  return ids;
}

// Returns the lowest free id, for example 2 when 0, 1 and 3 are open. Nothing is reserved: the
// answer repeats until a window is opened under it.
std::uint32_t Session::NextWindowId() const {
  std::uint32_t id = 0;
  while (windows_.count(id)) ++id;
  return id;
}

bool Session::SaveWindowPng(std::uint32_t id, const std::string& path) const {
  auto it = windows_.find(id);
  return it != windows_.end() && it->second->SavePng(path, palette_);
}

void Session::AddMessage(const std::string& text) {
  messages_.push_back(text);
  Echo("message", text);
}

namespace {
// Places in scanlib's scan information block.
constexpr std::size_t kScanInfoBytes = 464;
constexpr std::size_t kStatusTextAt = 0, kReceivedTextAt = 324, kInfoTextLength = 40;

std::string InfoText(const std::vector<std::uint8_t>& block, std::size_t at) {
  // Before the first SetScanInfo the block is empty, and the text is then empty too.
  if (block.size() < at + kInfoTextLength) return {};
  const char* text = reinterpret_cast<const char*>(block.data() + at);
  // The field may fill all 40 bytes with no terminator, so the length search is bounded.
  return std::string(text, strnlen(text, kInfoTextLength));
}
}  // namespace

void Session::SetScanInfo(const void* block) {
  if (!block) return;
  const auto* bytes = static_cast<const std::uint8_t*>(block);
  // Copies the block, so the texts can be read after the call returns. The caller must supply at
  // least 464 readable bytes.
  scan_info_.assign(bytes, bytes + kScanInfoBytes);
}

std::string Session::ScanStatusText() const { return InfoText(scan_info_, kStatusTextAt); }
std::string Session::ScanReceivedText() const { return InfoText(scan_info_, kReceivedTextAt); }

void Session::SetStatus(const std::string& text) {
  status_ = text;
  if (!text.empty()) Echo("status", text);
}

std::uint32_t Session::OpenInfoWindow(int rows, int columns, std::string title) {
  // Handles start at 1 and are not reused after a close, so a stale handle finds nothing.
  const std::uint32_t handle = next_info_handle_++;
  InfoWindow& window = info_windows_[handle];
  window.rows = rows;
  window.columns = columns;
  window.title = std::move(title);
  return handle;
}

InfoWindow* Session::Info(std::uint32_t handle) {
  auto it = info_windows_.find(handle);
  return it == info_windows_.end() ? nullptr : &it->second;
}

void Session::CloseInfoWindow(std::uint32_t handle) { info_windows_.erase(handle); }

void Session::BeginPick(int left, int top, int right, int bottom, int type, int code) {
  // Replaces the whole request but carries the serial on, so a new pick can be told from the
  // previous one even with the same rectangle. The last event position starts at the top left
  // corner.
  pick_ = PickRequest{true, left, top, right, bottom, type, code, pick_.serial + 1, left, top};
}

void Session::ShowProgress(const std::string& text, int percent) {
  // Compared before the old state is overwritten. A change of percent alone is stored without an
  // echo, which keeps the terminal from filling.
  const bool changed = !progress_.open || progress_.text != text;
  progress_ = {true, text, percent};
  if (changed) Echo("progress", text);
}

// The text stays, but the next ShowProgress echoes even the same text because the window was
// closed.
void Session::CloseProgress() { progress_.open = false; }

void Session::Echo(const char* kind, const std::string& text) const {
  if (!echo_) return;
  std::fprintf(echo_, "[%s %s] %s\n", LibraryName(flavour_), kind, ToUtf8(text).c_str());
  // Flushed per line so the text appears at once, even when the stream is buffered.
  std::fflush(echo_);
}

}  // namespace vorlan::host
