// A display window of the stand-in host: an 8-bit frame of palette indices
// (512 x 512 unless the library asks for another size), row 0 at the top,
// with the overlay texts drawn into it and the rectangles the library asked
// to refresh. Output outside the frame is clipped.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vorlan::host {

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
  DisplayWindow(std::uint32_t id, int width = kSize, int height = kSize,
                std::string title = {});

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
  const std::vector<std::uint8_t>& Pixels() const { return pixels_; }
  void Clear();

  void DrawText(int x, int y, std::string text) {
    overlay_.push_back({x, y, std::move(text)});
  }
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
  std::vector<std::uint8_t> pixels_;
  std::vector<OverlayText> overlay_;
  int refreshes_ = 0;
  bool shown_ = false;
};

}  // namespace vorlan::host
