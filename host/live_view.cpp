/*
 * Keeps copies of the last scan line and status, and draws them from scratch on each Render. Later
 * drawing overwrites earlier drawing, so the graticule comes first, then the trace and its label,
 * then the gauges below. WriteRgbPng also serves the display windows, and always fails in a build
 * without PNG support.
 */
#include "host/live_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "platform/bitmap_font.h"
#include "platform/safe_file.h"

#if defined(VORLAN_HAVE_PNG)
#include <png.h>
#endif

namespace vorlan::host {
namespace {

constexpr int kTraceHeight = 256;  // the trace panel; the gauges below it
constexpr float kCountsPerScreen = 2048.0f;
constexpr int kStatusChannelBytes = 22;  // i32 state, i16 gauge, 16 unit bytes

// rgb must already hold kWidth x kHeight x 3 bytes. The drawing methods all write through Set,
// whose bounds check lets them pass coordinates outside the picture.
struct Canvas {
  std::vector<std::uint8_t> rgb;
  void Set(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    if (x < 0 || y < 0 || x >= LiveView::kWidth || y >= LiveView::kHeight) return;
    std::uint8_t* p = &rgb[(std::size_t(y) * LiveView::kWidth + x) * 3];
    p[0] = r;
    p[1] = g;
    p[2] = b;
  }
  void Fill(int x0, int y0, int x1, int y1, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) Set(x, y, r, g, b);
  }
  void Line(int x0, int y0, int x1, int y1) {
    // Stepping along the longer axis leaves no gaps: (0,0) to (4,2) takes four steps and passes
    // (3,1). Equal end points give zero steps, which the loop handles without dividing.
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= steps; ++i) {
      const int x = steps ? x0 + (x1 - x0) * i / steps : x0;
      const int y = steps ? y0 + (y1 - y0) * i / steps : y0;
      Set(x, y, 80, 255, 80);
    }
  }
  void Text(int x, int y, const std::string& text) {
    // Only the set pixels of a glyph are painted, so whatever lies behind the text stays visible.
    const platform::BitmapFont font{8};
    for (std::size_t k = 0; k < text.size(); ++k)
      for (int j = 0; j < font.height; ++j)
        for (int i = 0; i < font.Advance(); ++i)
          if (font.CellPixel(static_cast<unsigned char>(text[k]), i, j))
            Set(x + int(k) * font.Advance() + i, y + j, 255, 255, 255);
  }
};

// Screen units to a row of the trace panel (0 at its middle).
int TraceRow(float counts) {
  // 0 counts lands on row 128 and 1024 on row 0. -1024 gives 256, which is clamped to 255, so
  // values beyond the range run along the panel's edge.
  const float r = kTraceHeight / 2.0f - counts / kCountsPerScreen * kTraceHeight;
  return static_cast<int>(std::clamp(r, 0.0f, float(kTraceHeight - 1)));
}

}  // namespace

void LiveView::SetLine(const float* values, int count) {
  // Ignored input leaves the previous line and the line count as they were.
  if (!values || count <= 0) return;
  line_.assign(values, values + count);
  ++lines_;
}

void LiveView::SetStatus(const void* block) {
  if (!block) return;
  const auto* bytes = static_cast<const std::uint8_t*>(block);
  for (int c = 0; c < 2; ++c) {
    // Channel 1 starts at byte 22, with its gauge at 26 and its unit at 28. The numbers are copied
    // out with memcpy because these offsets need not be aligned for them.
    const std::uint8_t* ch = bytes + c * kStatusChannelBytes;
    std::int32_t state = 0;
    std::int16_t gauge = 0;
    std::memcpy(&state, ch, 4);
    std::memcpy(&gauge, ch + 4, 2);
    state_[c] = state;
    gauge_[c] = gauge;
    const char* unit = reinterpret_cast<const char*>(ch + 6);
    // A unit that fills all 16 bytes has no ending zero, so the length is bounded.
    unit_[c].assign(unit, strnlen(unit, 16));
  }
}

std::vector<std::uint8_t> LiveView::Render() const {
  Canvas c{std::vector<std::uint8_t>(std::size_t(kWidth) * kHeight * 3, 0)};
  // Graticule: eight divisions high, ten wide.
  for (int d = 0; d <= 8; ++d)
    c.Fill(0, d * (kTraceHeight - 1) / 8, kWidth - 1, d * (kTraceHeight - 1) / 8, 40, 60, 40);
  for (int d = 0; d <= 10; ++d)
    c.Fill(d * (kWidth - 1) / 10, 0, d * (kWidth - 1) / 10, kTraceHeight - 1, 40, 60, 40);
  // A single value has no segment to draw and would make the divisor n - 1 zero.
  if (line_.size() > 1) {
    const int n = static_cast<int>(line_.size());
    // The samples are spread over the full width: three values land on columns 0, 255 and 511.
    for (int i = 1; i < n; ++i)
      c.Line((i - 1) * (kWidth - 1) / (n - 1), TraceRow(line_[i - 1]), i * (kWidth - 1) / (n - 1),
             TraceRow(line_[i]));
  }
  c.Text(4, 4, "Line " + std::to_string(lines_));
  // The two gauges: a bar from the centre to the reading.
  for (int g = 0; g < 2; ++g) {
    // The bars start at rows 264 and 292, and the second ends at row 311, inside the 320 rows.
    const int top = kTraceHeight + 8 + g * 28;
    c.Fill(0, top, kWidth - 1, top + 19, 30, 30, 30);
    // State 3 is also the initial value, so both gauges show this text until a status arrives.
    if (state_[g] == 3) {
      c.Text(4, top + 6, "no signal");
      continue;
    }
    const int mid = kWidth / 2;
    // A reading of 512 ends at column 383 and -1024 at column 1. Negative readings end left of the
    // centre, hence the min and max below, as Fill draws nothing when its ends are reversed.
    const int end = mid + gauge_[g] * (kWidth / 2 - 1) / 1024;
    c.Fill(std::min(mid, end), top + 2, std::max(mid, end), top + 17, 230, 160, 40);
    c.Fill(mid, top, mid, top + 19, 255, 255, 255);
    c.Text(4, top + 6, unit_[g]);
  }
  return c.rgb;
}

bool LiveView::SavePng(const std::string& path) const {
  return WriteRgbPng(path, kWidth, kHeight, Render());
}

#if defined(VORLAN_HAVE_PNG)
bool WriteRgbPng(const std::string& path, int width, int height,
                 const std::vector<std::uint8_t>& rgb) {
  // Refused before the file is touched, since the row loop would read past a short buffer.
  if (rgb.size() < std::size_t(width) * height * 3) return false;
  // Replaced only when written whole; the path is the host's, as given.
  platform::SafeFile file(std::filesystem::absolute(path).string());
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Set again after libpng's error jump returns here, so it must not live in
  // a register the jump restores.
  volatile bool ok = png && info;
  // An error in the libpng calls below jumps back here with a nonzero result, so writing is
  // skipped and the cleanup still runs.
  if (ok && setjmp(png_jmpbuf(png))) ok = false;
  if (ok) {
    png_init_io(png, file.get());
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, rgb.data() + std::size_t(y) * width * 3);
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  // Commit is reached only after a complete write.
  return ok && file.Commit();
}
#else
bool WriteRgbPng(const std::string&, int, int, const std::vector<std::uint8_t>&) { return false; }
#endif

}  // namespace vorlan::host
