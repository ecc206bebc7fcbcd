/*
 * Paints lines, rectangles, fills, text and bitmaps in software into an array of red, green, blue
 * bytes and records each request as a journal entry. A drawing call first appends its DrawOp, then
 * paints pixel by pixel through Plot, which alone applies the surface bounds and the clip
 * rectangle, so the journal also holds requests that leave no visible pixel. Pen, brush, font,
 * colours, clip and current position live in one State value, which makes saving and restoring a
 * plain copy. The same bytes can be written out as a PNG. A mutex-guarded map ties 32-bit ids to
 * the windows that hand out these contexts.
 */
#include "platform/device_context.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/safe_file.h"

namespace vorlan::platform {

// Rectangles that only touch do not intersect: 0..10 and 10..20 give left = right = 10, which is
// empty. The empty result is zeroed so that callers never see inverted edges. `out` may be null
// when only the answer matters.
bool IntersectRect(Rect* out, const Rect& a, const Rect& b) {
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (r.Empty()) r = Rect{};
  if (out) *out = r;
  return !r.Empty();
}

Rect NormaliseRect(const Rect& r) {
  return Rect{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
              std::max(r.top, r.bottom)};
}

// The numbers are printed as journaled, so a 5 x 5 fill at (10, 20) reads "fill 10 20 15 25": the
// second pair is the exclusive corner, not a size.
std::string DrawOp::ToString() const {
  char buf[160];
  switch (kind) {
    case kPixel: std::snprintf(buf, sizeof buf, "pixel %d %d c=%06x", x0, y0, colour); return buf;
    case kLine:
      std::snprintf(buf, sizeof buf, "line %d %d %d %d c=%06x w=%d", x0, y0, x1, y1, colour, width);
      return buf;
    case kRectangle:
      std::snprintf(buf, sizeof buf, "rect %d %d %d %d c=%06x w=%d", x0, y0, x1, y1, colour, width);
      return buf;
    case kFill:
      std::snprintf(buf, sizeof buf, "fill %d %d %d %d c=%06x", x0, y0, x1, y1, colour);
      return buf;
    case kText:
      std::snprintf(buf, sizeof buf, "text %d %d clip %d %d %d %d c=%06x bk=%06x %s \"", x0, y0,
                    clip.left, clip.top, clip.right, clip.bottom, colour, background,
                    opaque ? "opaque" : "transparent");
      // The text is joined outside the fixed buffer because its length has no limit. Quotes inside
      // it are not escaped.
      return buf + text + "\"";
    case kBlit:
    case kStretch:
      std::snprintf(buf, sizeof buf, "%s %d %d %d %d from %d %d %d %d",
                    kind == kBlit ? "blit" : "stretch", x0, y0, x1, y1, source.left, source.top,
                    source.right, source.bottom);
      return buf;
  }
  return "?";
}

// Negative sizes become 0, which leaves an empty surface on which Plot rejects every point.
// Widening to size_t before multiplying keeps large surfaces from overflowing int.
DeviceContext::DeviceContext(int width, int height, Colour fill)
    : width_(std::max(0, width)), height_(std::max(0, height)) {
  rgb_.resize(std::size_t(width_) * height_ * 3);
  for (std::size_t i = 0; i < rgb_.size(); i += 3) {
    rgb_[i] = fill & 0xFF;
    rgb_[i + 1] = (fill >> 8) & 0xFF;
    rgb_[i + 2] = (fill >> 16) & 0xFF;
  }
}

Colour DeviceContext::GetPixel(int x, int y) const {
  // Rgb leaves the top byte zero, so kInvalidColour cannot be mistaken for a real pixel.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return kInvalidColour;
  const std::size_t i = (std::size_t(y) * width_ + x) * 3;
  return Rgb(rgb_[i], rgb_[i + 1], rgb_[i + 2]);
}

bool DeviceContext::LoadSurface(const std::vector<std::uint8_t>& rgb) {
  // Pixel offsets are computed from width_ and height_, so the byte count must stay exactly what
  // they imply.
  if (rgb.size() != rgb_.size()) return false;
  rgb_ = rgb;
  return true;
}

// The saved states go too, so a RestoreState after this fails until SaveState is called again.
void DeviceContext::ResetState() {
  state_ = State{};
  saved_.clear();
}

int DeviceContext::SaveState() {
  saved_.push_back(state_);
  return int(saved_.size());
}

bool DeviceContext::RestoreState(int level) {
  if (saved_.empty()) return false;
  // Negative levels count back from the newest: with three states saved, -1 becomes 3 and -3
  // becomes 1. Level 0 is refused by the range check below.
  if (level < 0) level = int(saved_.size()) + 1 + level;
  if (level < 1 || level > int(saved_.size())) return false;
  state_ = saved_[level - 1];
  // The restored state and those saved after it are dropped: restoring level 1 of three empties
  // the stack.
  saved_.resize(level - 1);
  return true;
}

// The corners may come in either order; they are sorted because Plot tests left <= x < right. A
// non-null but empty rectangle still counts as a clip and blocks all painting.
void DeviceContext::SetClip(const Rect* clip) {
  state_.clipped = clip != nullptr;
  state_.clip = clip ? NormaliseRect(*clip) : Rect{};
}

// The stored clip may reach past the surface, so it is cut to the surface here. A clip wholly
// outside gives an all-zero rectangle.
Rect DeviceContext::ClipBox() const {
  const Rect all{0, 0, width_, height_};
  if (!state_.clipped) return all;
  Rect r;
  IntersectRect(&r, all, state_.clip);
  return r;
}

Pen DeviceContext::SelectPen(const Pen& pen) {
  Pen old = state_.pen;
  state_.pen = pen;
  return old;
}

Brush DeviceContext::SelectBrush(const Brush& brush) {
  Brush old = state_.brush;
  state_.brush = brush;
  return old;
}

BitmapFont DeviceContext::SelectFont(const BitmapFont& font) {
  BitmapFont old = state_.font;
  state_.font = font;
  return old;
}

Colour DeviceContext::SetBkColour(Colour colour) {
  Colour old = state_.background;
  state_.background = colour & 0xFFFFFF;
  return old;
}

int DeviceContext::SetBkMode(int mode) {
  int old = state_.bk_mode;
  // Values other than kTransparent select the opaque mode.
  state_.bk_mode = mode == kTransparent ? kTransparent : kOpaque;
  return old;
}

Colour DeviceContext::SetTextColour(Colour colour) {
  Colour old = state_.text_colour;
  state_.text_colour = colour & 0xFFFFFF;
  return old;
}

unsigned DeviceContext::SetTextAlign(unsigned flags) {
  unsigned old = state_.align;
  // The flags are kept as given; TextOutClipped splits them into horizontal and vertical parts
  // when it draws.
  state_.align = flags;
  return old;
}

// Points outside the surface or the clip are dropped silently, so callers may pass any coordinates
// without clipping first.
void DeviceContext::Plot(int x, int y, Colour colour) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  if (state_.clipped && (x < state_.clip.left || x >= state_.clip.right || y < state_.clip.top ||
                         y >= state_.clip.bottom))
    return;
  const std::size_t i = (std::size_t(y) * width_ + x) * 3;
  rgb_[i] = colour & 0xFF;
  rgb_[i + 1] = (colour >> 8) & 0xFF;
  rgb_[i + 2] = (colour >> 16) & 0xFF;
}

// The square starts (w - 1) / 2 left of and above the point: width 3 covers x - 1 to x + 1, width
// 4 covers x - 1 to x + 2. Widths of 1 and below paint one pixel.
void DeviceContext::Stamp(int x, int y, int w, Colour colour) {
  if (w <= 1) {
    Plot(x, y, colour);
    return;
  }
  const int x0 = x - (w - 1) / 2, y0 = y - (w - 1) / 2;
  for (int j = 0; j < w; ++j)
    for (int i = 0; i < w; ++i) Plot(x0 + i, y0 + j, colour);
}

// x1 is exclusive, and nothing is painted when x1 <= x0.
void DeviceContext::Span(int x0, int x1, int y, Colour colour) {
  for (int x = x0; x < x1; ++x) Plot(x, y, colour);
}

void DeviceContext::MoveTo(int x, int y) {
  state_.cur_x = x;
  state_.cur_y = y;
}

// Works in all directions with integer steps. From (0, 0) to (3, 1), err starts at 3 - 1 = 2 and
// the points are (0, 0), (1, 0) and (2, 1). Joined lines therefore paint a shared corner once, as
// the start of the next line. A line of no length is journaled but paints nothing.
void DeviceContext::LineTo(int x1, int y1) {
  const int x0 = state_.cur_x, y0 = state_.cur_y;
  const Pen& pen = state_.pen;
  DrawOp op;
  op.kind = DrawOp::kLine;
  op.x0 = x0, op.y0 = y0, op.x1 = x1, op.y1 = y1;
  op.colour = pen.colour;
  op.width = pen.width;
  journal_.push_back(op);
  // Bresenham, end pixel excluded.
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy, x = x0, y = y0;
  while (x != x1 || y != y1) {
    Stamp(x, y, pen.width, pen.colour);
    // Both tests below must use this one value, taken before err changes; when both hold, the step
    // is diagonal.
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
  MoveTo(x1, y1);
}

void DeviceContext::SetPixel(int x, int y, Colour colour) {
  DrawOp op;
  op.kind = DrawOp::kPixel;
  op.x0 = x, op.y0 = y;
  op.colour = colour & 0xFFFFFF;
  journal_.push_back(op);
  Plot(x, y, colour);
}

void DeviceContext::Rectangle(int left, int top, int right, int bottom) {
  const Rect r = NormaliseRect(Rect{left, top, right, bottom});
  const Pen& pen = state_.pen;
  DrawOp op;
  op.kind = DrawOp::kRectangle;
  op.x0 = r.left, op.y0 = r.top, op.x1 = r.right, op.y1 = r.bottom;
  op.colour = pen.colour;
  op.width = pen.width;
  journal_.push_back(op);
  // The empty rectangle is already in the journal at this point; only the painting is skipped.
  if (r.Empty()) return;
  const int w = std::max(1, pen.width);
  // The fill stays clear of the outline: for 0..10 with a pen of width 2 it covers 2 to 7, and the
  // outline takes 0, 1, 8 and 9.
  if (!state_.brush.hollow)
    for (int y = r.top + w; y < r.bottom - w; ++y)
      Span(r.left + w, r.right - w, y, state_.brush.colour);
  for (int k = 0; k < w; ++k) {
    Span(r.left, r.right, r.top + k, pen.colour);
    Span(r.left, r.right, r.bottom - 1 - k, pen.colour);
    for (int y = r.top; y < r.bottom; ++y) {
      Plot(r.left + k, y, pen.colour);
      Plot(r.right - 1 - k, y, pen.colour);
    }
  }
}

void DeviceContext::FillSolidRect(int x, int y, int w, int h, Colour colour) {
  colour &= 0xFFFFFF;
  // This lasts beyond the call: later opaque text gets this colour behind it until SetBkColour,
  // another fill or a state change replaces it.
  state_.background = colour;
  DrawOp op;
  op.kind = DrawOp::kFill;
  op.x0 = x, op.y0 = y, op.x1 = x + w, op.y1 = y + h;
  op.colour = colour;
  journal_.push_back(op);
  for (int j = y; j < y + h; ++j) Span(x, x + w, j, colour);
}

Colour Bitmap::Pixel(int x, int y) const {
  const std::size_t i = (std::size_t(y) * width + x) * 3;
  return Rgb(rgb[i], rgb[i + 1], rgb[i + 2]);
}

void DeviceContext::BitBlt(int x, int y, int w, int h, const Bitmap& bitmap, int sx, int sy) {
  DrawOp op;
  op.kind = DrawOp::kBlit;
  op.x0 = x, op.y0 = y, op.x1 = x + w, op.y1 = y + h;
  op.source = {sx, sy, sx + w, sy + h};
  journal_.push_back(op);
  for (int j = 0; j < h; ++j) {
    const int by = sy + j;
    // Bitmap::Pixel checks nothing itself, so rows are tested here and columns below before it is
    // called. Target pixels without a source pixel keep their old colour.
    if (by < 0 || by >= bitmap.height) continue;
    for (int i = 0; i < w; ++i) {
      const int bx = sx + i;
      if (bx >= 0 && bx < bitmap.width) Plot(x + i, y + j, bitmap.Pixel(bx, by));
    }
  }
}

void DeviceContext::StretchBlt(int x, int y, int w, int h, const Bitmap& bitmap) {
  DrawOp op;
  op.kind = DrawOp::kStretch;
  op.x0 = x, op.y0 = y, op.x1 = x + w, op.y1 = y + h;
  op.source = {0, 0, bitmap.width, bitmap.height};
  journal_.push_back(op);
  // Keeps zero out of the divisions in span and empty bitmaps out of the averaging.
  if (w <= 0 || h <= 0 || bitmap.width <= 0 || bitmap.height <= 0) return;
  // The bitmap span [first, end) that target pixel i of n covers: at least
  // one pixel.
  auto span = [](int i, int n, int size, int* first, int* end) {
    *first = int(std::int64_t(i) * size / n);
    *end = std::max(*first + 1, int(std::int64_t(i + 1) * size / n));
  };
  for (int j = 0; j < h; ++j) {
    int y0, y1;
    // Ten rows onto four give the spans 0-2, 2-5, 5-7 and 7-10, end excluded, so each row is used
    // once. Two rows onto four repeat each row twice.
    span(j, h, bitmap.height, &y0, &y1);
    for (int i = 0; i < w; ++i) {
      int x0, x1;
      span(i, w, bitmap.width, &x0, &x1);
      std::uint64_t sum[3] = {0, 0, 0};
      for (int by = y0; by < y1; ++by)
        for (int bx = x0; bx < x1; ++bx) {
          const std::size_t k = (std::size_t(by) * bitmap.width + bx) * 3;
          for (int c = 0; c < 3; ++c) sum[c] += bitmap.rgb[k + c];
        }
      const std::uint64_t n = std::uint64_t(y1 - y0) * (x1 - x0);
      Plot(x + i, y + j, Rgb(unsigned(sum[0] / n), unsigned(sum[1] / n), unsigned(sum[2] / n)));
    }
  }
}

// Either pointer may be null. The height is at least 1 whatever the font says.
void DeviceContext::GetTextExtent(std::string_view text, int* w, int* h) const {
  if (w) *w = state_.font.TextWidth(text);
  if (h) *h = std::max(1, state_.font.height);
}

void DeviceContext::TextOutClipped(int x, int y, const Rect& clip, std::string_view text) {
  const BitmapFont& font = state_.font;
  int w = 0, h = 0;
  GetTextExtent(text, &w, &h);
  int left = x, top = y;
  // Masks 6 and 24 isolate the two alignment fields. With x = 100 and a text 30 wide, right
  // alignment starts at 70 and centred at 85.
  switch (state_.align & 6) {
    case kTaRight: left = x - w; break;
    case kTaCenter: left = x - w / 2; break;
    default: break;
  }
  switch (state_.align & 24) {
    case kTaBottom: top = y - h; break;
    // The baseline lies an eighth of the height above the bottom: for h = 16, the top is y - 14.
    case kTaBaseline: top = y - (h - h / 8); break;
    default: break;
  }
  DrawOp op;
  op.kind = DrawOp::kText;
  op.x0 = x, op.y0 = y;
  op.colour = state_.text_colour;
  op.background = state_.background;
  op.opaque = state_.bk_mode == kOpaque;
  op.clip = NormaliseRect(clip);
  op.text = std::string(text);
  journal_.push_back(op);

  // Plot reads its clip from state_, so the clip is narrowed for the duration of the text and the
  // whole state put back at the end. The text is thus held to both the context's own clip and the
  // one passed in.
  const State saved = state_;
  Rect limit;
  IntersectRect(&limit, ClipBox(), op.clip);
  state_.clipped = true;
  state_.clip = limit;
  const int a = font.Advance();
  for (std::size_t n = 0; n < text.size(); ++n) {
    const int cx = left + int(n) * a;
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < a; ++i) {
        // Without the cast, characters above 127 would become negative codes where char is signed.
        if (font.CellPixel(static_cast<unsigned char>(text[n]), i, j))
          Plot(cx + i, top + j, saved.text_colour);
        else if (op.opaque)
          Plot(cx + i, top + j, saved.background);
      }
  }
  state_ = saved;
}

std::vector<std::string> DeviceContext::JournalText() const {
  std::vector<std::string> out;
  out.reserve(journal_.size());
  for (const DrawOp& op : journal_) out.push_back(op.ToString());
  return out;
}

namespace {

// The value is inverted on entry and on exit, so a result passed back as `crc` continues the sum
// over further data.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t n, std::uint32_t crc = 0) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void PutBe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(v >> 24);
  out.push_back(v >> 16);
  out.push_back(v >> 8);
  out.push_back(v);
}

// The length counts the data alone, while the checksum covers the type and the data, hence the
// joined body. `type` must have at least four characters.
void Chunk(std::vector<std::uint8_t>& png, const char* type,
           const std::vector<std::uint8_t>& data) {
  PutBe32(png, std::uint32_t(data.size()));
  std::vector<std::uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  png.insert(png.end(), body.begin(), body.end());
  PutBe32(png, Crc32(body.data(), body.size()));
}

}  // namespace

bool DeviceContext::SavePng(const std::string& path) const {
  if (width_ <= 0 || height_ <= 0) return false;
  std::vector<std::uint8_t> raw;
  raw.reserve(std::size_t(height_) * (width_ * 3 + 1));
  for (int y = 0; y < height_; ++y) {
    raw.push_back(0);  // no filter
    const auto* row = rgb_.data() + std::size_t(y) * width_ * 3;
    raw.insert(raw.end(), row, row + std::size_t(width_) * 3);
  }
  // The zlib header, followed by stored blocks. A stored block holds at most 65535 bytes, so a 512
  // x 512 surface, 786944 bytes with its filter bytes, takes 13 blocks.
  std::vector<std::uint8_t> z{0x78, 0x01};
  std::size_t pos = 0;
  do {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
    // Only the last block carries the final flag. Its length follows low byte first, then the
    // complement of that length, which decoders check.
    z.push_back(pos + n == raw.size() ? 1 : 0);
    z.push_back(n & 0xFF);
    z.push_back(n >> 8);
    z.push_back(~n & 0xFF);
    z.push_back((~n >> 8) & 0xFF);
    z.insert(z.end(), raw.begin() + pos, raw.begin() + pos + n);
    pos += n;
  } while (pos < raw.size());
  // The Adler-32 checksum covers the uncompressed rows, filter bytes included, not the block
  // headers. Unlike the block lengths, it is stored high byte first.
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t v : raw) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  PutBe32(z, (b << 16) | a);

  std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<std::uint8_t> ihdr;
  PutBe32(ihdr, width_);
  PutBe32(ihdr, height_);
  // Eight bits per sample, colour type 2 (RGB), then the standard compression and filter methods
  // and no interlacing.
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  Chunk(png, "IHDR", ihdr);
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", {});
  // A snapshot names a file of the host's: as given, relative to the
  // process's own folder, and replaced only when written whole.
  SafeFile file(std::filesystem::absolute(path).string());
  return file && std::fwrite(png.data(), 1, png.size(), file.get()) == png.size() && file.Commit();
}

// Every caller gets the same context, so a nested GetDC also resets what an earlier holder had
// selected. Pixels and journal are kept.
DeviceContext* SurfaceWindow::GetDC() {
  ++outstanding_;
  surface_.ResetState();
  return &surface_;
}

void SurfaceWindow::ReleaseDC(DeviceContext* dc) {
  // Foreign pointers and surplus releases are ignored, so the count never goes below zero.
  if (dc == &surface_ && outstanding_ > 0) --outstanding_;
}

namespace {
std::mutex& RegistryMutex() {
  static std::mutex m;
  return m;
}
// Callers must hold RegistryMutex. The map is created on first use, so windows can register during
// static initialisation.
std::map<std::uint32_t, Window*>& Registry() {
  static std::map<std::uint32_t, Window*> windows;
  return windows;
}
}  // namespace

// An id already present is rebound to the new window. The map does not own its windows: a window
// must be unregistered before it is destroyed.
void RegisterWindow(std::uint32_t id, Window* window) {
  std::lock_guard lock(RegistryMutex());
  if (window)
    Registry()[id] = window;
  else
    Registry().erase(id);
}

void UnregisterWindow(std::uint32_t id) { RegisterWindow(id, nullptr); }

// The lock covers the lookup only, not later use of the returned window. Unknown ids give null.
Window* FindWindow(std::uint32_t id) {
  std::lock_guard lock(RegistryMutex());
  auto it = Registry().find(id);
  return it == Registry().end() ? nullptr : it->second;
}

}  // namespace vorlan::platform
