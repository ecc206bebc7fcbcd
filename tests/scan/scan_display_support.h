// A fixture for the live display, the scan information and the end of a
// scan: the controller fixture with a host table that records what scanlib
// sent (information and status blocks, image lines, markers, trace lines),
// a scan state back at rest and a small scan item.
#pragma once
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/image_header.h"
#include "controller_settings_support.h"
#include "display/frame_store.h"
#include "scan/engine/live_display.h"
#include "scan/engine/scan_info.h"
#include "scan/engine/scan_state.h"
#include "scan/engine/scan_variables.h"
#include "scan/engine/start_scan.h"
#include "scan/hardware/ap_slots.h"
#include "scan/hardware/ap_wrappers.h"

// Takes the host's place in display tests. SetUp installs a callback table whose functions append
// what scanlib sends to g_host, and puts the scan state, the links and the display size back to
// fixed values. A test then sets the state it needs, calls scanlib and reads g_host. The callbacks
// are plain function pointers without a context argument, which is why the record is a global.
struct HostRecord {
  std::vector<ScanInfoBlock> info;
  std::vector<ScanStatusBlock> status;
  struct Line {
    std::vector<u8> pixels;
    int x, y, window;
  };
  std::vector<Line> lines;
  struct Marker {
    int kind, x, y, z, k;
  };
  std::vector<Marker> markers;
  std::vector<int> traces;  // point count of every trace line
  // The four arguments of a fill joined by blanks: c 7, n 512, x 0, y 3 is kept as "7 512 0 3".
  std::vector<std::string> fills;
  // Assigning a fresh record also empties fields added later.
  void Clear() { *this = HostRecord{}; }
};
inline HostRecord g_host;

class ScanDisplayTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    g_host.Clear();
    InstallHost();
    SetScanObjectLinks({});
    SetLiveDisplayLinks({});
    SetGaugeReadingLinks({});
    ScanCondition = SPMCondition{};
    ScanCondition.adc.Init();
    ScanEngine.Reset();
    ResetRawValueTrackers();
    DisplayState.displayedWidth = 512;
    DisplayState.displayedHeight = 512;
    // Maps each value to itself, so translation through this table leaves pixel values unchanged.
    for (int k = 0; k < 256; ++k) DisplayState.translationTable[k] = static_cast<u8>(k);
    // After -1 a refresh with 0 sends nothing until a call with 1, so no test inherits the
    // previous one's block.
    ShowScanInfo(-1, nullptr, nullptr, nullptr);
    // Cleared a second time to drop whatever the resets above sent.
    g_host.Clear();
  }
  // The links may point at functions of the test that just ran, so they are emptied before the
  // base fixture is torn down.
  void TearDown() override {
    ShowScanInfo(-1, nullptr, nullptr, nullptr);
    SetScanObjectLinks({});
    SetLiveDisplayLinks({});
    SetGaugeReadingLinks({});
    ScanEngine.Reset();
    ControllerTest::TearDown();
  }

  template <typename Fn>
  static void Set(ApCallbackFunctionTableType& table, int offset, Fn fn) {
    // The cast removes the function's type, so the compiler cannot check it: fn must have exactly
    // the signature scanlib calls this slot with.
    table.slot[ApSlot(offset)] = reinterpret_cast<ApCallbackSlot>(fn);
  }
  static void Unused() {}
  static void InstallHost() {
    namespace ap = vorlan::scan::ap;
    ApCallbackFunctionTableType table{};
    // Filled first, so that a slot no recorder takes over still holds a function and not null.
    for (auto& slot : table.slot) slot = &Unused;
    Set(
        table, ap::kShowScanInfo, +[](const void* b) {
          ScanInfoBlock info;
          // Copied whole, so the record does not depend on the sender's block after the call.
          std::memcpy(&info, b, sizeof info);
          g_host.info.push_back(info);
        });
    Set(
        table, ap::kShowScanStatus, +[](const void* b) {
          ScanStatusBlock s;
          std::memcpy(&s, b, sizeof s);
          g_host.status.push_back(s);
        });
    Set(
        table, ap::kDisplayImageLine, +[](const u8* p, u16 n, u16 x, u16 y, u16 w) {
          g_host.lines.push_back({std::vector<u8>(p, p + n), x, y, w});
        });
    Set(
        table, ap::kDrawScanLineMarker, +[](u16 kind, u16 x, u16 y, u16 z, u16 k) {
          g_host.markers.push_back({kind, x, y, z, k});
        });
    Set(
        table, ap::kNewScanLine, +[](const void*, u16 n, i32, f64) { g_host.traces.push_back(n); });
    Set(
        table, ap::kFillLine, +[](u16 c, u16 n, u16 x, u16 y) {
          g_host.fills.push_back(std::to_string(c) + " " + std::to_string(n) + " " +
                                 std::to_string(x) + " " + std::to_string(y));
        });
    ApCopyCallbackTable(&table);
  }

  // A scan item of nx x ny signed pixels.
  ImageHeaderType* Item(i16 nx, i16 ny) {
    item_.reset(new ImageHeaderType{});
    pixels_.assign(static_cast<size_t>(nx) * ny, 0);
    // The item only borrows this buffer. The next Item() call refills the buffer and deletes the
    // old item, so pointers from an earlier call must not be used after it.
    item_->pixelData = pixels_.data();
    item_->nx = nx;
    item_->ny = ny;
    scan_nx = nx;
    scan_ny = ny;
    return item_.get();
  }
  // Needs Item() first, because scan_nx gives the line's start, and at most scan_nx values.
  // Negative values are stored as their 16-bit pattern, -1 as 0xFFFF.
  void SetLine(int line, const std::vector<i16>& values) {
    for (size_t k = 0; k < values.size(); ++k)
      pixels_[static_cast<size_t>(line) * scan_nx + k] = static_cast<u16>(values[k]);
  }

  std::unique_ptr<ImageHeaderType> item_;
  std::vector<u16> pixels_;
};
