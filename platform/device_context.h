// The software device context that stands in for the window system's drawing
// calls: an RGB surface with a clip rectangle, a solid pen, a brush, the
// fixed bitmap font, background and text colours, and a journal of every
// drawing operation, so tests compare what was asked for rather than pixels.
//
// Conventions follow the drawing calls the libraries were written for:
// colours are 0x00BBGGRR values; rectangles exclude their right and bottom
// edges; a line excludes its end pixel; a pen of width w > 1 paints a w x w
// square (centred, the extra pixel to the right and below) at every point of
// the line; a rectangle outline is drawn with the pen just inside its edges
// and its inside filled with the brush unless the brush is hollow (the
// default); text is drawn with the bitmap font (metric in bitmap_font.h).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bitmap_font.h"

namespace vorlan::platform {

using Colour = std::uint32_t;  // 0x00BBGGRR
inline constexpr Colour kInvalidColour = 0xFFFFFFFF;

inline constexpr Colour Rgb(unsigned r, unsigned g, unsigned b) {
  return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}

// right and bottom exclusive
struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return right <= left || bottom <= top; }
  bool operator==(const Rect&) const = default;
};

// The intersection of two rectangles; false (and an all-zero result) when
// it is empty.
bool IntersectRect(Rect* out, const Rect& a, const Rect& b);
// left <= right, top <= bottom.
Rect NormaliseRect(const Rect& r);

struct Pen {
  Colour colour = 0;
  int width = 1;
};

struct Brush {
  bool hollow = true;
  Colour colour = 0;
};

enum BkMode : int { kTransparent = 1, kOpaque = 2 };

// Text alignment flags, the values the window system uses.
enum : unsigned {
  kTaLeft = 0,
  kTaRight = 2,
  kTaCenter = 6,
  kTaTop = 0,
  kTaBottom = 8,
  kTaBaseline = 24,
};

// A device-independent bitmap in memory: top-down rows of red, green, blue
// bytes.
struct Bitmap {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  // The pixel at (x, y), which must lie inside.
  Colour Pixel(int x, int y) const;
};

// One journal entry.
struct DrawOp {
  enum Kind { kPixel, kLine, kRectangle, kFill, kText, kBlit, kStretch };
  Kind kind = kPixel;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // pixel: x0, y0; fill: the rectangle
  Colour colour = 0;                   // pen, fill or text colour
  int width = 0;                       // pen width of lines and outlines
  Colour background = 0;               // text: background colour
  bool opaque = false;                 // text: opaque background
  Rect clip;                           // text: clipping rectangle
  Rect source;                         // blit and stretch: the bitmap's rectangle
  std::string text;
  // "line 0 100 100 0 c=0000ff w=1", "fill 0 0 512 512 c=ffffff",
  // "blit 100 0 200 20 from 0 15 100 35", ...
  std::string ToString() const;
};

class DeviceContext {
 public:
  DeviceContext(int width, int height, Colour fill = 0);

  int Width() const { return width_; }
  int Height() const { return height_; }
  // The surface pixel, or kInvalidColour outside the surface.
  Colour GetPixel(int x, int y) const;
  // Top-down rows of red, green, blue bytes.
  const std::vector<std::uint8_t>& Surface() const { return rgb_; }
  // Replaces the surface with a window's bitmap of the same size (top-down
  // rows of red, green, blue bytes), as the window's own contents beneath
  // what is drawn: not journaled. False, and nothing changed, when the size
  // differs.
  bool LoadSurface(const std::vector<std::uint8_t>& rgb);

  // Default state: no clip, white 1-pixel pen, hollow brush, the design-size
  // font, white background, opaque background mode, black text, left-top
  // alignment, current position (0, 0). The surface and journal stay.
  void ResetState();
  // Pushes the state; returns the new depth. RestoreState(-1) pops the last
  // one, RestoreState(n) returns to the state saved at depth n.
  int SaveState();
  bool RestoreState(int level);

  // Clip rectangle in surface pixels; null removes it.
  void SetClip(const Rect* clip);
  // The clip rectangle, or the whole surface.
  Rect ClipBox() const;

  Pen SelectPen(const Pen& pen);
  const Pen& CurrentPen() const { return state_.pen; }
  Brush SelectBrush(const Brush& brush);
  BitmapFont SelectFont(const BitmapFont& font);
  const BitmapFont& CurrentFont() const { return state_.font; }
  Colour SetBkColour(Colour colour);
  Colour BkColour() const { return state_.background; }
  int SetBkMode(int mode);
  Colour SetTextColour(Colour colour);
  unsigned SetTextAlign(unsigned flags);

  void MoveTo(int x, int y);
  // Line from the current position to (x, y) without its end pixel; the end
  // becomes the current position.
  void LineTo(int x, int y);
  void SetPixel(int x, int y, Colour colour);
  // Outline with the pen inside (left, top)-(right, bottom), right and bottom
  // exclusive; inside filled with the brush.
  void Rectangle(int left, int top, int right, int bottom);
  // Fills w x h pixels at (x, y) in the colour; like the framework's call it
  // leaves the colour as the background colour.
  void FillSolidRect(int x, int y, int w, int h, Colour colour);
  void GetTextExtent(std::string_view text, int* w, int* h) const;
  // Draws the text at (x, y) by the alignment flags, clipped to `clip`; with
  // the opaque background mode the character cells get the background colour.
  void TextOutClipped(int x, int y, const Rect& clip, std::string_view text);

  // Copies w x h pixels of `bitmap` from (sx, sy) to (x, y); the parts
  // outside the bitmap or the surface are left out.
  void BitBlt(int x, int y, int w, int h, const Bitmap& bitmap, int sx, int sy);
  // The whole bitmap stretched onto w x h pixels at (x, y), each pixel the
  // mean of the bitmap pixels it covers (halftone).
  void StretchBlt(int x, int y, int w, int h, const Bitmap& bitmap);

  const std::vector<DrawOp>& Journal() const { return journal_; }
  std::vector<std::string> JournalText() const;
  void ClearJournal() { journal_.clear(); }

  // Writes the surface as an 8-bit RGB PNG (stored, uncompressed deflate).
  bool SavePng(const std::string& path) const;

 private:
  struct State {
    Rect clip;
    bool clipped = false;
    Pen pen{0xFFFFFF, 1};
    Brush brush;
    BitmapFont font;
    Colour background = 0xFFFFFF;
    int bk_mode = kOpaque;
    Colour text_colour = 0;
    unsigned align = kTaLeft | kTaTop;
    int cur_x = 0, cur_y = 0;
  };
  void Plot(int x, int y, Colour colour);
  void Stamp(int x, int y, int w, Colour colour);
  void Span(int x0, int x1, int y, Colour colour);

  int width_, height_;
  std::vector<std::uint8_t> rgb_;
  State state_;
  std::vector<State> saved_;
  std::vector<DrawOp> journal_;
};

// A window of the host as the libraries see it: a client size and a device
// context to draw on between GetDC and ReleaseDC.
class Window {
 public:
  virtual ~Window() = default;
  virtual int ClientWidth() const = 0;
  virtual int ClientHeight() const = 0;
  // A context in its default state; null when none can be had.
  virtual DeviceContext* GetDC() = 0;
  virtual void ReleaseDC(DeviceContext* dc) = 0;
};

// A window whose client area is one software surface.
class SurfaceWindow final : public Window {
 public:
  SurfaceWindow(int width, int height) : surface_(width, height) {}
  int ClientWidth() const override { return surface_.Width(); }
  int ClientHeight() const override { return surface_.Height(); }
  DeviceContext* GetDC() override;
  void ReleaseDC(DeviceContext* dc) override;
  DeviceContext& Surface() { return surface_; }
  int OutstandingContexts() const { return outstanding_; }

 private:
  DeviceContext surface_;
  int outstanding_ = 0;
};

// Window handles cross the host boundary as 32-bit ids issued by the host;
// the host registers each window here and the libraries look them up.
void RegisterWindow(std::uint32_t id, Window* window);
void UnregisterWindow(std::uint32_t id);
Window* FindWindow(std::uint32_t id);

}  // namespace vorlan::platform
