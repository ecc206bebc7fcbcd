// What the stand-in host keeps for one loaded library: the callback table it
// hands that library, the journal of the library's calls, its display
// windows and colour table, and the texts it showed (message window, status
// line, information windows, progress). The host's callbacks run on its
// user-interface thread; only the journal may be read from other threads.
#pragma once
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/display_window.h"
#include "host/journal.h"
#include "host/live_view.h"
#include "host/script.h"
#include "vorlan/callbacks.h"

namespace vorlan::host {

enum class Flavour { kScan, kProc };

const char* LibraryName(Flavour flavour);

// A text window of the host: rows of text, written at a row and column.
struct InfoWindow {
  int rows = 0, columns = 0;
  std::string title;
  std::vector<std::string> lines;
  // Writes `text` at (row, column), growing the row as needed.
  void Write(int row, int column, const std::string& text);
  void Clear();
};

// The pick a library asked for (ap_SelectPointInVFS): a frame rectangle of
// the current window and the pick type to echo, until the library answers
// an event with non-zero.
struct PickRequest {
  bool open = false;
  int left = 0, top = 0, right = 0, bottom = 0;
  int type = 0, code = 0;
  int serial = 0;              // counts the picks asked for
  int last_x = 0, last_y = 0;  // window position of the last event sent
};

struct Progress {
  bool open = false;
  std::string text;
  int percent = 0;
};

class Session {
 public:
  // The frame number of scanlib's thumbnail strip.
  static constexpr std::uint32_t kBrowserFrame = 0xFFFFFFFF;

  Session(Flavour flavour, Script& script);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Flavour GetFlavour() const { return flavour_; }
  // The table to hand to the library's dl_Initialise: all 65 slots set.
  const ApCallbackFunctionTableType& Table() const { return table_; }
  Journal& GetJournal() { return journal_; }
  Script& GetScript() { return script_; }

  // Display windows.
  DisplayWindow* Window(std::uint32_t id);
  // Opens (or reopens, cleared) a window and makes it current.
  DisplayWindow& OpenWindow(std::uint32_t id, int width, int height, std::string title);
  // The window, opened at 512 x 512 when it is not open; the current window
  // stays as it was.
  DisplayWindow& EnsureWindow(std::uint32_t id);
  // Makes a window current, opening a 512 x 512 one when it is not open.
  DisplayWindow& SelectWindow(std::uint32_t id);
  void CloseWindow(std::uint32_t id);
  void CloseAllWindows();
  DisplayWindow* Current();
  std::vector<std::uint32_t> WindowIds() const;
  // A window number not yet open (for windows the library opens by title).
  std::uint32_t NextWindowId() const;
  Palette& GetPalette() { return palette_; }
  // Saves a window as PNG; false when it is not open or cannot be written.
  bool SaveWindowPng(std::uint32_t id, const std::string& path) const;

  // Texts shown by the library.
  void AddMessage(const std::string& text);
  const std::vector<std::string>& Messages() const { return messages_; }
  void SetStatus(const std::string& text);
  const std::string& Status() const { return status_; }
  std::uint32_t OpenInfoWindow(int rows, int columns, std::string title);
  InfoWindow* Info(std::uint32_t handle);
  void CloseInfoWindow(std::uint32_t handle);
  Progress& GetProgress() { return progress_; }
  void ShowProgress(const std::string& text, int percent);
  void CloseProgress();

  // Echo of the shown texts to a terminal stream (nullptr: silent).
  void SetEcho(std::FILE* stream) { echo_ = stream; }
  void Echo(const char* kind, const std::string& text) const;

  void Record(int offset, std::string args) { journal_.Add(offset, std::move(args)); }

  // The pick in progress.
  void BeginPick(int left, int top, int right, int bottom, int type, int code);
  PickRequest& Pick() { return pick_; }

  // scanlib's scan information block (464 bytes, kept as last sent) and the
  // texts the host's status area shows from it.
  void SetScanInfo(const void* block);
  std::string ScanStatusText() const;    // "Scan in progress." ...
  std::string ScanReceivedText() const;  // the received-points counter
  // scanlib's live line view and gauges.
  LiveView& Live() { return live_; }

 private:
  Flavour flavour_;
  Script& script_;
  ApCallbackFunctionTableType table_{};
  Journal journal_;
  std::map<std::uint32_t, std::unique_ptr<DisplayWindow>> windows_;
  std::uint32_t current_ = 0;
  bool has_current_ = false;
  Palette palette_;
  std::vector<std::string> messages_;
  std::string status_;
  std::map<std::uint32_t, InfoWindow> info_windows_;
  std::uint32_t next_info_handle_ = 1;
  Progress progress_;
  std::vector<std::uint8_t> scan_info_;
  LiveView live_;
  PickRequest pick_;
  std::FILE* echo_ = nullptr;
};

// The session whose callbacks a library of this flavour reaches; nullptr
// when no host is running (the callbacks then do nothing).
Session* ActiveSession(Flavour flavour);

// The callback tables: every slot set, each recording into the active
// session of its flavour.
ApCallbackFunctionTableType MakeScanCallbackTable();
ApCallbackFunctionTableType MakeProcCallbackTable();

}  // namespace vorlan::host
