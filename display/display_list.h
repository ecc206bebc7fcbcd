// Display lists: every frame store keeps the vector drawing laid over its
// pixels (lines, points, texts, rectangles, filled rectangles) in drawing
// order, so the host's window can be repainted at any time and at any size
// by replaying it. Each drawing operation records an item in frame
// coordinates and, unless the frame is being drawn in memory
// (FrameDrawingCount above 0), draws at once on the window's device context.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/types.h"
#include "platform/device_context.h"

// The window system's font description as the display stores it.
#pragma pack(push, 1)
struct LogFontRecord {
  i32 lfHeight;  // tenths of a point
  i32 lfWidth;
  i32 lfEscapement;
  i32 lfOrientation;
  i32 lfWeight;
  u8 lfItalic;
  u8 lfUnderline;
  u8 lfStrikeOut;
  u8 lfCharSet;
  u8 lfOutPrecision;
  u8 lfClipPrecision;
  u8 lfQuality;
  u8 lfPitchAndFamily;
  char lfFaceName[32];
};

// A display font; also the record format of the "Fonts" settings block.
struct DisplayFontType {
  LogFontRecord logFont;
  u32 textColour;      // 0x00BBGGRR, used when useGivenColour is 0
  u32 useGivenColour;  // non-zero: texts take the colour passed to the drawing
};
#pragma pack(pop)
static_assert(sizeof(LogFontRecord) == 60);
static_assert(offsetof(LogFontRecord, lfWeight) == 16);
static_assert(offsetof(LogFontRecord, lfItalic) == 20);
static_assert(offsetof(LogFontRecord, lfUnderline) == 21);
static_assert(offsetof(LogFontRecord, lfCharSet) == 23);
static_assert(offsetof(LogFontRecord, lfPitchAndFamily) == 27);
static_assert(offsetof(LogFontRecord, lfFaceName) == 28);
static_assert(sizeof(DisplayFontType) == 68);
static_assert(offsetof(DisplayFontType, textColour) == 60);
static_assert(offsetof(DisplayFontType, useGivenColour) == 64);

// The 8 fonts of the "Fonts" settings block followed by the graphics
// library's current text style.
inline constexpr int kDisplayFontCount = 9;
extern DisplayFontType DisplayFonts[kDisplayFontCount];
// Puts every font back to its default.
void InitialiseDisplayFonts();
// The host's dialogs carry a font as its 60-byte logical-font record with
// the height in points, and the colour kept with it; the display keeps the
// height multiplied by 6 (a height past the 32-bit range stays at its end)
// and a face name that always ends within its field.
void TakeHostFont(DisplayFontType& font, const std::uint8_t (&record)[60], std::uint32_t value);
void GiveHostFont(const DisplayFontType& font, std::uint8_t (&record)[60], std::uint32_t* value);

enum DrawItemKind : u32 {
  kItemNone = 1,
  kItemLine = 2,
  kItemPoint = 4,
  kItemText = 8,
  kItemRect = 16,
  kItemFilledRect = 32,
  kItemClip = 64,
};

// One recorded operation, in frame coordinates.
struct DrawItem {
  i32 left = 0, top = 0, right = 0, bottom = 0;  // normalised bounding rectangle
  u32 kind = kItemNone;
  std::string text;
  f64 x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  i32 penWidth = 0;  // -1: one window pixel at any scale
  u32 colour = 0xFFFFFF;
  u32 background = 0xFFFFFF;
  u8 hAlign = 0xFF;  // 0 left, 2 right, other centred
  u8 vAlign = 0xFF;  // 0 bottom, 2 top, other centred
  u8 bkMode = 0xFF;  // 2 opaque, other transparent
  DisplayFontType font{};

  void SetFilledRect(f64 ax0, f64 ay0, f64 ax1, f64 ay1, u32 c);
  void SetRect(f64 ax0, f64 ay0, f64 ax1, f64 ay1, u32 c);
  void SetLine(f64 ax0, f64 ay0, f64 ax1, f64 ay1, u32 c, i32 width);
  void SetPoint(f64 x, f64 y, u32 c);
  void SetText(f64 x, f64 y, const DisplayFontType& f, const vorlan::platform::Rect& rect,
               const char* t, const u8 align[3], u32 c, u32 bk);
};

class CVfs {
 public:
  CVfs(vorlan::platform::Window* window, int frameWidth, int frameHeight, int windowWidth,
       int windowHeight);
  ~CVfs();
  CVfs(const CVfs&) = delete;
  CVfs& operator=(const CVfs&) = delete;

  void AddItem(const DrawItem& item);
  // Removes every item that meets the rectangle; returns the items left.
  i32 EraseRect(i32 left, i32 top, i32 right, i32 bottom);
  // Removes the lines drawn from (x0, y0) to (x1, y1); returns the items left.
  i32 EraseLine(f64 x0, f64 y0, f64 x1, f64 y1);
  i32 EraseTextRow(i32 x, i32 y, i32 width);
  i32 EraseTextColumn(i32 x, i32 y, i32 height);
  i32 Intersect(const DrawItem& item, const vorlan::platform::Rect& rect) const;

  // Replays the list: destination is the window rectangle the frame maps to
  // (inclusive corners), area the part to refresh; into `dc` when given,
  // else into the held context or the window's.
  void RedrawVFS(const vorlan::platform::Rect& destination, const vorlan::platform::Rect& area,
                 vorlan::platform::DeviceContext* dc);

  void PrepareForDrawing(vorlan::platform::Window* window = nullptr);
  void FinishDrawing();

  i32 DrawLine(f64 x0, f64 y0, f64 x1, f64 y1, u32 colour, i32 penWidth);
  void DrawPoint(f64 x, f64 y, u32 colour);
  void DrawRectOutline(f64 x0, f64 y0, f64 x1, f64 y1, u32 colour);
  void DrawRect(f64 x0, f64 y0, f64 x1, f64 y1, u32 colour);
  // Returns the text's height in pixels, 0 when no device context could be had.
  i32 DrawText(f64 x, f64 y, const DisplayFontType& font, const vorlan::platform::Rect* clip,
               const char* text, const u8 align[3], u32 colour, u32 background);
  void GetTextRect(vorlan::platform::Rect* out, f64 x, f64 y, const DisplayFontType& font,
                   const char* text, const u8 align[3]);

  void SetPen(u32 colour, i32 penWidth);
  void SetBackColour(u32 colour);
  f64 ToWindowX(f64 x) const { return x * scaleX_ + offsetX_; }
  f64 ToWindowY(f64 y) const { return y * scaleY_ + offsetY_; }

  // One trace line per filled rectangle and clip rectangle.
  void DumpItems(const char* prefix) const;

  const std::vector<DrawItem>& Items() const { return items_; }
  int FrameWidth() const { return frameWidth_; }
  int FrameHeight() const { return frameHeight_; }
  int WindowWidth() const { return windowWidth_; }
  int WindowHeight() const { return windowHeight_; }
  vorlan::platform::Window* HostWindow() const { return window_; }
  vorlan::platform::DeviceContext* HeldContext() const { return dc_; }
  bool Replaying() const { return replaying_ != 0; }
  i32 Nesting() const { return nesting_; }

 private:
  // Appends to the display list of the current frame store (this one when
  // there is none).
  void Record(const DrawItem& item);
  bool ImmediateBegin();
  void ImmediateEnd();

  vorlan::platform::Window* window_;
  std::vector<DrawItem> items_;
  vorlan::platform::DeviceContext* dc_ = nullptr;
  vorlan::platform::Pen pen_{0xFFFFFF, 1};
  int frameWidth_, frameHeight_;
  int windowWidth_, windowHeight_;
  i32 replaying_ = 0;
  f64 scaleX_ = 1.0, scaleY_ = 1.0;
  f64 offsetX_ = 0.0, offsetY_ = 0.0;
  u32 penColour_ = 0xFFFFFF;
  vorlan::platform::Window* windowInUse_ = nullptr;
  i32 nesting_ = 0;
};
