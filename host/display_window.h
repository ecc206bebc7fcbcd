// A display window of the stand-in host: an 8-bit frame of palette indices
// (512 x 512 unless the library asks for another size), addressed with row 0
// at the top, with the overlay texts drawn into it and the rectangles the
// library asked to refresh. Output outside the frame is clipped.
//
// The frame is kept bottom-up, as the libraries' frame stores lay out the
// host's pixel memory: a 512 x 512 window lends its frame to a library's
// frame store (OpenFrameStore below), so what the library draws in memory
// and what the host draws for it land in the same pixels. The host's
// repaint then lays the frame store's display list (lines and texts) over
// the pixels.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/device_context.h"

namespace vorlan::host {

class Session;
class Library;
enum class Flavour;

// The colour table of a library's display windows: 256 entries per plane,
// each 0 to 255 (only the low byte is shown). A grey ramp until the library
// sends its own.
struct Palette {
  std::uint16_t red[256];
  std::uint16_t green[256];
  std::uint16_t blue[256];
  Palette();
};

struct OverlayText {
  int x, y;
  std::string text;
};

class DisplayWindow {
 public:
  static constexpr int kSize = 512;
  static constexpr int kMaxSize = 4096;

  // A width or height outside 1..kMaxSize becomes kSize.
  DisplayWindow(std::uint32_t id, int width = kSize, int height = kSize, std::string title = {});
  ~DisplayWindow();
  DisplayWindow(const DisplayWindow&) = delete;
  DisplayWindow& operator=(const DisplayWindow&) = delete;

  std::uint32_t Id() const { return id_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  const std::string& Title() const { return title_; }

  void PutLine(const std::uint8_t* pixels, int count, int x, int y);
  void FillLine(std::uint8_t value, int count, int x, int y);
  void PutPixel(std::uint8_t value, int x, int y);
  // Reads count pixels from (x, y); pixels outside the frame read as 0.
  void GetLine(std::uint8_t* pixels, int count, int x, int y) const;
  // The index at (x, y), 0 outside the frame.
  std::uint8_t Pixel(int x, int y) const;
  // The frame, bottom row first.
  const std::vector<std::uint8_t>& Pixels() const { return pixels_; }
  void Clear();

  // The pixel memory a library's frame store draws into: the frame itself,
  // and a 24-bit buffer (blue, green, red, bottom-up) made on first use. A
  // window of another size (a graph window with room for legends right of
  // the plot) lends a 512 x 512 frame of its own, shown in its top left
  // corner.
  std::uint8_t* IndexBuffer();
  std::uint8_t* RgbBuffer();
  // The window as the libraries' drawing sees it: its client size and a
  // scratch surface for immediate drawing, registered under `handle` in the
  // platform's window registry while the window lives.
  platform::SurfaceWindow& Surface() { return *surface_; }
  void Register(std::uint32_t handle);
  std::uint32_t Handle() const { return handle_; }
  bool Registered() const { return registered_; }

  void DrawText(int x, int y, std::string text) { overlay_.push_back({x, y, std::move(text)}); }
  void ClearOverlay() { overlay_.clear(); }
  const std::vector<OverlayText>& Overlay() const { return overlay_; }

  void Refresh() { ++refreshes_; }
  int Refreshes() const { return refreshes_; }

  bool Shown() const { return shown_; }
  void Show(bool shown) { shown_ = shown; }

  // The frame in colour: three bytes (red, green, blue) per pixel, top row
  // first.
  std::vector<std::uint8_t> Rgb(const Palette& palette) const;
  // Writes the frame in colour as a PNG file; false when it cannot be written
  // or the host was built without PNG support.
  bool SavePng(const std::string& path, const Palette& palette) const;

 private:
  std::uint32_t id_;
  int width_, height_;
  std::string title_;
  std::size_t Offset(int x, int y) const {
    return std::size_t(height_ - 1 - y) * std::size_t(width_) + std::size_t(x);
  }

  std::vector<std::uint8_t> pixels_;
  std::vector<std::uint8_t> frame_;  // the lent frame of a window not 512 x 512
  std::vector<std::uint8_t> rgb_;
  std::unique_ptr<platform::SurfaceWindow> surface_;
  std::uint32_t handle_ = 0;
  bool registered_ = false;
  std::vector<OverlayText> overlay_;
  int refreshes_ = 0;
  bool shown_ = false;
};

// The window handle a library gets for window `id` of a session: the two
// libraries' windows never share a handle.
std::uint32_t WindowHandle(Flavour flavour, std::uint32_t id);

// Frame stores on the host's windows, through the library's exports. The
// frame-store number is the window id (at most 32767).
//
// Opens window `id` (512 x 512 made when missing; a window 512 high and
// wider takes the frame in its left part; another is refused) as a frame
// store of the session's library and makes it the
// library's current frame store. The window's frame and, in true colour, its
// 24-bit buffer are lent to the library until CloseFrameStore. Returns the
// export's answer (0 opened), or -1 when the window or the exports are
// missing.
int OpenFrameStore(Session& session, const Library& library, std::uint32_t id, bool true_colour);
// Makes the frame store of window `id` the library's current one.
bool SelectFrameStore(const Library& library, std::uint32_t id);
// Closes the frame store, then the window.
void CloseFrameStore(Session& session, const Library& library, std::uint32_t id);
// The host's repaint of window `id`: its pixels in the session's colours
// with the frame store's display list replayed over them (dl_RedrawVFS), in
// a context of the window's size; null when the window or the export is
// missing.
std::unique_ptr<platform::DeviceContext> RepaintWindow(Session& session, const Library& library,
                                                       std::uint32_t id);
// The repainted window as a PNG file.
bool SaveRepaintedPng(Session& session, const Library& library, std::uint32_t id,
                      const std::string& path);

}  // namespace vorlan::host
