/*
 * Keeps each window's picture as 8-bit palette indices, turns it into colour only when it is read,
 * and connects windows to a library's frame-store exports. The host's line writes go to pixels_,
 * while a library draws directly into the memory lent by IndexBuffer and RgbBuffer. Pixel picks
 * between the two index buffers, and Rgb, SavePng and RepaintWindow build on it. OpenFrameStore
 * comes first because it registers the handle and lends the buffers; CloseFrameStore tells the
 * library before the window goes.
 */
#include "host/display_window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/library.h"
#include "host/live_view.h"
#include "host/session.h"
#include "vorlan/proclib_display.h"

namespace vorlan::host {

Palette::Palette() {
  for (int i = 0; i < 256; ++i) red[i] = green[i] = blue[i] = static_cast<std::uint16_t>(i);
}

// Each dimension is checked by itself, so 0 x 300 becomes 512 x 300. pixels_ and surface_ are
// sized from the corrected members, so width_ and height_ must stay declared before them.
DisplayWindow::DisplayWindow(std::uint32_t id, int width, int height, std::string title)
    : id_(id),
      width_(width >= 1 && width <= kMaxSize ? width : kSize),
      height_(height >= 1 && height <= kMaxSize ? height : kSize),
      title_(std::move(title)),
      pixels_(std::size_t(width_) * height_, 0),
      surface_(std::make_unique<platform::SurfaceWindow>(width_, height_)) {}

DisplayWindow::~DisplayWindow() {
  // The registry was given a raw pointer to surface_, so the entry must go before the members are
  // destroyed.
  if (registered_) platform::UnregisterWindow(handle_);
}

void DisplayWindow::Register(std::uint32_t handle) {
  // Only handle_ remembers the old entry, so it is removed before being overwritten.
  if (registered_) platform::UnregisterWindow(handle_);
  handle_ = handle;
  registered_ = true;
  platform::RegisterWindow(handle_, surface_.get());
}

// The returned pointer stays valid for the window's life, since neither vector is resized once it
// has been lent.
std::uint8_t* DisplayWindow::IndexBuffer() {
  if (width_ == kSize && height_ == kSize) return pixels_.data();
  if (frame_.empty()) frame_.assign(std::size_t(kSize) * kSize, 0);
  return frame_.data();
}

std::uint8_t* DisplayWindow::RgbBuffer() {
  if (rgb_.empty()) rgb_.assign(std::size_t(kSize) * kSize * 3, 0);
  return rgb_.data();
}

void DisplayWindow::PutLine(const std::uint8_t* pixels, int count, int x, int y) {
  if (!pixels || y < 0 || y >= height_) return;
  // Clips both ends to the row. With x = -3 and count = 10, first is 0 and last is 7, so seven
  // bytes are copied starting at pixels + 3. A zero or negative count leaves nothing to copy.
  const int first = std::max(x, 0), last = std::min(x + count, width_);
  if (first >= last) return;
  std::memcpy(&pixels_[Offset(first, y)], pixels + (first - x), std::size_t(last - first));
}

void DisplayWindow::FillLine(std::uint8_t value, int count, int x, int y) {
  if (y < 0 || y >= height_) return;
  const int first = std::max(x, 0), last = std::min(x + count, width_);
  if (first >= last) return;
  std::memset(&pixels_[Offset(first, y)], value, std::size_t(last - first));
}

void DisplayWindow::PutPixel(std::uint8_t value, int x, int y) { FillLine(value, 1, x, y); }

void DisplayWindow::GetLine(std::uint8_t* pixels, int count, int x, int y) const {
  if (!pixels) return;
  // Reading through Pixel includes what a library drew into a lent frame.
  for (int i = 0; i < count; ++i) pixels[i] = Pixel(x + i, y);
}

std::uint8_t DisplayWindow::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  // Once a frame is lent, it supplies the top left 512 x 512 in place of pixels_. Its rows are
  // bottom-up, so y = 0 reads row 511. In a 700 x 512 window, x = 600 still comes from pixels_.
  if (!frame_.empty() && x < kSize && y < kSize)
    return frame_[std::size_t(kSize - 1 - y) * kSize + std::size_t(x)];
  return pixels_[Offset(x, y)];
}

void DisplayWindow::Clear() {
  // Filling in place keeps the storage where it is, so pointers already lent to a library still
  // hold.
  std::fill(pixels_.begin(), pixels_.end(), 0);
  std::fill(frame_.begin(), frame_.end(), 0);
  overlay_.clear();
}

std::vector<std::uint8_t> DisplayWindow::Rgb(const Palette& palette) const {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(pixels_.size() * 3);
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      const std::uint8_t v = Pixel(x, y);
      rgb.push_back(static_cast<std::uint8_t>(palette.red[v]));
      rgb.push_back(static_cast<std::uint8_t>(palette.green[v]));
      rgb.push_back(static_cast<std::uint8_t>(palette.blue[v]));
    }
  }
  return rgb;
}

bool DisplayWindow::SavePng(const std::string& path, const Palette& palette) const {
  return WriteRgbPng(path, width_, height_, Rgb(palette));
}

std::uint32_t WindowHandle(Flavour flavour, std::uint32_t id) {
  // Id 5 gives 0x10005 for scanlib and 0x20005 for proclib. The mask stops a large id from running
  // into the other library's range.
  return (flavour == Flavour::kScan ? 0x10000u : 0x20000u) + (id & 0xFFFFu);
}

namespace {

using OpenFn = std::int16_t (*)(const VFSBufferPairType*, std::int16_t, std::uint32_t);
using NumberFn = void (*)(std::int16_t);
using RedrawFn = void (*)(const VFSRectType*, platform::DeviceContext*, int);

// The exports take the number as a signed 16-bit value, so a larger id would not survive the cast.
constexpr std::uint32_t kMaxFrameStoreNumber = 32767;

}  // namespace

int OpenFrameStore(Session& session, const Library& library, std::uint32_t id, bool true_colour) {
  const auto open = library.Bind<OpenFn>("dl_VFS_open_vfs");
  const auto select = library.Bind<NumberFn>("dl_VFS_set_current_vfs");
  // Checked before EnsureWindow, so a missing export or an id out of range creates no window.
  if (!open || !select || id > kMaxFrameStoreNumber) return -1;
  DisplayWindow& window = session.EnsureWindow(id);
  // 700 x 512 passes; 400 x 512 and 512 x 600 are refused.
  if (window.Width() < DisplayWindow::kSize || window.Height() != DisplayWindow::kSize) return -1;
  // The handle must be in the registry by the time the library receives it.
  window.Register(WindowHandle(session.GetFlavour(), id));
  // Both pointers lead into vectors the window owns, so the window must outlive the open frame
  // store.
  const VFSBufferPairType buffers{window.IndexBuffer(), true_colour ? window.RgbBuffer() : nullptr};
  const int answer = open(&buffers, static_cast<std::int16_t>(id), window.Handle());
  if (answer == 0) {
    select(static_cast<std::int16_t>(id));
    session.SelectWindow(id).Show(true);
  }
  return answer;
}

bool SelectFrameStore(const Library& library, std::uint32_t id) {
  const auto select = library.Bind<NumberFn>("dl_VFS_set_current_vfs");
  // The export returns nothing, so true means only that the call was made.
  if (!select || id > kMaxFrameStoreNumber) return false;
  select(static_cast<std::int16_t>(id));
  return true;
}

void CloseFrameStore(Session& session, const Library& library, std::uint32_t id) {
  const auto close = library.Bind<NumberFn>("dl_VFS_close_vfs");
  // The library is told first because it draws into the window's memory. The window is closed even
  // when the export is missing.
  if (close && id <= kMaxFrameStoreNumber) close(static_cast<std::int16_t>(id));
  session.CloseWindow(id);
}

std::unique_ptr<platform::DeviceContext> RepaintWindow(Session& session, const Library& library,
                                                       std::uint32_t id) {
  const auto redraw = library.Bind<RedrawFn>("dl_RedrawVFS");
  DisplayWindow* window = session.Window(id);
  if (!redraw || !window || id > kMaxFrameStoreNumber) return nullptr;
  auto dc = std::make_unique<platform::DeviceContext>(window->Width(), window->Height());
  // Loaded before the redraw, which would otherwise be painted over by the pixels.
  dc->LoadSurface(window->Rgb(session.GetPalette()));
  // The frame is replayed at its own size; a wider window shows what the
  // library drew beside it (legends) unscaled.
  const VFSRectType rect{0, 0, std::min(window->Width(), DisplayWindow::kSize) - 1,
                         std::min(window->Height(), DisplayWindow::kSize) - 1};
  redraw(&rect, dc.get(), static_cast<int>(id));
  return dc;
}

bool SaveRepaintedPng(Session& session, const Library& library, std::uint32_t id,
                      const std::string& path) {
  const auto dc = RepaintWindow(session, library, id);
  return dc && dc->SavePng(path);
}

}  // namespace vorlan::host
