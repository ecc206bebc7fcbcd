#include "host/display_window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#if defined(VORLAN_HAVE_PNG)
#include <png.h>
#endif

namespace vorlan::host {

Palette::Palette() {
  for (int i = 0; i < 256; ++i) red[i] = green[i] = blue[i] = static_cast<std::uint16_t>(i);
}

DisplayWindow::DisplayWindow(std::uint32_t id, int width, int height, std::string title)
    : id_(id),
      width_(width >= 1 && width <= kMaxSize ? width : kSize),
      height_(height >= 1 && height <= kMaxSize ? height : kSize),
      title_(std::move(title)),
      pixels_(std::size_t(width_) * height_, 0) {}

void DisplayWindow::PutLine(const std::uint8_t* pixels, int count, int x, int y) {
  if (!pixels || y < 0 || y >= height_) return;
  const int first = std::max(x, 0), last = std::min(x + count, width_);
  if (first >= last) return;
  std::memcpy(&pixels_[std::size_t(y) * width_ + first], pixels + (first - x),
              std::size_t(last - first));
}

void DisplayWindow::FillLine(std::uint8_t value, int count, int x, int y) {
  if (y < 0 || y >= height_) return;
  const int first = std::max(x, 0), last = std::min(x + count, width_);
  if (first >= last) return;
  std::memset(&pixels_[std::size_t(y) * width_ + first], value, std::size_t(last - first));
}

void DisplayWindow::PutPixel(std::uint8_t value, int x, int y) { FillLine(value, 1, x, y); }

void DisplayWindow::GetLine(std::uint8_t* pixels, int count, int x, int y) const {
  if (!pixels) return;
  for (int i = 0; i < count; ++i) pixels[i] = Pixel(x + i, y);
}

std::uint8_t DisplayWindow::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return pixels_[std::size_t(y) * width_ + x];
}

void DisplayWindow::Clear() {
  std::fill(pixels_.begin(), pixels_.end(), 0);
  overlay_.clear();
}

std::vector<std::uint8_t> DisplayWindow::Rgb(const Palette& palette) const {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(pixels_.size() * 3);
  for (std::uint8_t index : pixels_) {
    rgb.push_back(static_cast<std::uint8_t>(palette.red[index]));
    rgb.push_back(static_cast<std::uint8_t>(palette.green[index]));
    rgb.push_back(static_cast<std::uint8_t>(palette.blue[index]));
  }
  return rgb;
}

#if defined(VORLAN_HAVE_PNG)
bool DisplayWindow::SavePng(const std::string& path, const Palette& palette) const {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  const std::vector<std::uint8_t> rgb = Rgb(palette);
  bool ok = png && info;
  if (ok && setjmp(png_jmpbuf(png))) ok = false;
  if (ok) {
    png_init_io(png, file);
    png_set_IHDR(png, info, width_, height_, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height_; ++y)
      png_write_row(png, rgb.data() + std::size_t(y) * width_ * 3);
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  return std::fclose(file) == 0 && ok;
}
#else
bool DisplayWindow::SavePng(const std::string&, const Palette&) const { return false; }
#endif

}  // namespace vorlan::host
