/*
 * Records vector drawing as DrawItems and repaints a window from them. The Draw methods take frame
 * coordinates; outside a replay they record an item through Record, which picks the current frame
 * store's list, and draw at once unless FrameDrawingCount is raised. RedrawVFS walks the list and
 * calls the same Draw methods with replaying_ set, which turns recording off and switches on the
 * scale and offset. PrepareForDrawing and FinishDrawing nest around the shared device context dc_,
 * so they must be paired; during a replay they do nothing, because RedrawVFS holds the context.
 */
#include "display/display_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/errors.h"
#include "base/flavour.h"
#include "base/messages.h"
#include "display/frame_store.h"
#include "display/primitives.h"

using vorlan::platform::BitmapFont;
using vorlan::platform::DeviceContext;
using vorlan::platform::Rect;
using vorlan::platform::Window;

DisplayFontType DisplayFonts[kDisplayFontCount];

namespace {

DisplayFontType DefaultFont(i32 tenths, u32 colour, u32 useGiven, bool underline) {
  DisplayFontType f{};
  f.logFont.lfHeight = tenths;
  f.logFont.lfWeight = 400;
  f.logFont.lfUnderline = underline ? 1 : 0;
  f.logFont.lfCharSet = 1;
  f.logFont.lfPitchAndFamily = 0x30;
  std::strncpy(f.logFont.lfFaceName, "MS Shell Dlg", sizeof f.logFont.lfFaceName - 1);
  f.textColour = colour;
  f.useGivenColour = useGiven;
  return f;
}

int Trunc(f64 v) { return static_cast<int>(v); }

Rect Normalised(int l, int t, int r, int b) {
  return Rect{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
}

// Only height, weight and underline are passed to the bitmap font; the face name and the other
// fields are not used here.
BitmapFont PointFont(const DisplayFontType& font) {
  return BitmapFont::FromPointHeight(font.logFont.lfHeight, font.logFont.lfWeight,
                                     font.logFont.lfUnderline != 0);
}

}  // namespace

void InitialiseDisplayFonts() {
  DisplayFonts[0] = DefaultFont(70, 0xFFFFFFFF, 1, false);
  for (int i = 1; i <= 3; ++i) DisplayFonts[i] = DefaultFont(90, 0, 0, false);
  DisplayFonts[4] = DefaultFont(110, 0xFFFFFF, 0, true);
  DisplayFonts[5] = DefaultFont(110, 0xFFFFFF, 0, false);
  DisplayFonts[6] = DefaultFont(70, 0xFFFFFF, 0, false);
  DisplayFonts[7] = DefaultFont(70, 0xFFFFFF, 0, false);
  // Copied after font 0 is set, so the two differ only in height.
  DisplayFonts[8] = DisplayFonts[0];
  DisplayFonts[8].logFont.lfHeight = 0;
}

void TakeHostFont(DisplayFontType& font, const std::uint8_t (&record)[60], std::uint32_t value) {
  static_assert(sizeof record == sizeof font.logFont);
  std::memcpy(&font.logFont, record, sizeof font.logFont);
  // The product is formed in 64 bits and then clamped, since a large host height times 6 would
  // overflow 32 bits. A height of 12 is stored as 72.
  font.logFont.lfHeight =
      static_cast<i32>(std::clamp<i64>(i64{font.logFont.lfHeight} * 6, INT32_MIN, INT32_MAX));
  font.logFont.lfFaceName[sizeof font.logFont.lfFaceName - 1] = '\0';
  font.textColour = value;
}

void GiveHostFont(const DisplayFontType& font, std::uint8_t (&record)[60], std::uint32_t* value) {
  LogFontRecord copy = font.logFont;
  // Works on a copy so the display's font keeps its height. The division truncates: 90 goes out as
  // 15, 70 as 11.
  copy.lfHeight /= 6;
  std::memcpy(record, &copy, sizeof copy);
  if (value) *value = font.textColour;
}

namespace {
// The fonts hold their defaults from load.
const bool g_fontsReady = (InitialiseDisplayFonts(), true);
}  // namespace

void DrawItem::SetFilledRect(f64 ax0, f64 ay0, f64 ax1, f64 ay1, u32 c) {
  kind = kItemFilledRect;
  x0 = ax0, y0 = ay0, x1 = ax1, y1 = ay1;
  colour = c;
  const Rect r = Normalised(Trunc(ax0), Trunc(ay0), Trunc(ax1), Trunc(ay1));
  left = r.left, top = r.top, right = r.right, bottom = r.bottom;
}

void DrawItem::SetRect(f64 ax0, f64 ay0, f64 ax1, f64 ay1, u32 c) {
  SetFilledRect(ax0, ay0, ax1, ay1, c);
  kind = kItemRect;
}

// Leaves the bounding rectangle untouched, because Intersect tests a line by its end points.
void DrawItem::SetLine(f64 ax0, f64 ay0, f64 ax1, f64 ay1, u32 c, i32 width) {
  kind = kItemLine;
  x0 = ax0, y0 = ay0, x1 = ax1, y1 = ay1;
  colour = c;
  penWidth = width;
}

void DrawItem::SetPoint(f64 x, f64 y, u32 c) {
  kind = kItemPoint;
  x0 = x, y0 = y;
  colour = c;
  left = right = Trunc(x);
  top = bottom = Trunc(y);
}

void DrawItem::SetText(f64 x, f64 y, const DisplayFontType& f, const Rect& rect, const char* t,
                       const u8 align[3], u32 c, u32 bk) {
  kind = kItemText;
  x0 = x, y0 = y;
  font = f;
  const Rect r = Normalised(rect.left, rect.top, rect.right, rect.bottom);
  left = r.left, top = r.top, right = r.right, bottom = r.bottom;
  text = t ? t : "";
  hAlign = align[0], vAlign = align[1], bkMode = align[2];
  colour = c;
  background = bk;
}

CVfs::CVfs(Window* window, int frameWidth, int frameHeight, int windowWidth, int windowHeight)
    : window_(window),
      frameWidth_(frameWidth),
      frameHeight_(frameHeight),
      windowWidth_(windowWidth),
      windowHeight_(windowHeight) {}

// Gives the context back if the object dies between PrepareForDrawing and FinishDrawing.
CVfs::~CVfs() {
  if (dc_ && windowInUse_) windowInUse_->ReleaseDC(dc_);
}

void CVfs::AddItem(const DrawItem& item) {
  // Room grows in blocks of 1500 as soon as fewer than 10 places are free, so long drawings seldom
  // reallocate.
  if (items_.capacity() - items_.size() < 10) items_.reserve(items_.capacity() + 1500);
  // A clip directly after another clip replaces it, as nothing was recorded between the two.
  if (!items_.empty() && item.kind == kItemClip && items_.back().kind == kItemClip) {
    items_.back() = item;
    return;
  }
  items_.push_back(item);
}

void CVfs::Record(const DrawItem& item) {
  VFSType* current = CurrentVFS();
  (current ? current->displayList : this)->AddItem(item);
}

// Returns non-zero when the item may touch the rectangle. A line is ruled out only when both ends
// lie beyond the same edge, so the test errs towards meeting: a line from (0, 10) to (10, 0)
// counts as meeting (0, 0, 3, 3) although it passes outside. For lines and points the edges count
// as inside.
i32 CVfs::Intersect(const DrawItem& item, const Rect& rect) const {
  switch (item.kind) {
    case kItemNone:
    case kItemClip: return 0;
    case kItemLine: {
      if (item.x0 < rect.left && item.x1 < rect.left) return 0;
      if (item.x0 > rect.right && item.x1 > rect.right) return 0;
      if (item.y0 < rect.top && item.y1 < rect.top) return 0;
      if (item.y0 > rect.bottom && item.y1 > rect.bottom) return 0;
      return 1;
    }
    case kItemPoint:
      return rect.left <= item.x0 && item.x0 <= rect.right && rect.top <= item.y0 &&
             item.y0 <= rect.bottom;
    case kItemText:
    case kItemRect:
    case kItemFilledRect:
      return vorlan::platform::IntersectRect(
          nullptr, Rect{item.left, item.top, item.right, item.bottom}, rect);
    default: ReportError(kInternalError, "CVfs::Intersect type=%d", int(item.kind)); return 0;
  }
}

i32 CVfs::EraseRect(i32 left, i32 top, i32 right, i32 bottom) {
  const Rect r = Normalised(left, top, right, bottom);
  // Removing every run of meeting items is the same as removing every
  // meeting item; clip rectangles never meet.
  std::erase_if(items_, [&](const DrawItem& item) { return Intersect(item, r) != 0; });
  return i32(items_.size());
}

i32 CVfs::EraseLine(f64 x0, f64 y0, f64 x1, f64 y1) {
  // The ends are compared exactly and in order, so the same line recorded from its other end
  // stays. Colour and width play no part.
  std::erase_if(items_, [&](const DrawItem& item) {
    return item.kind == kItemLine && item.x0 == x0 && item.y0 == y0 && item.x1 == x1 &&
           item.y1 == y1;
  });
  return i32(items_.size());
}

// Works only on rows whose y is a multiple of 32; for others it removes nothing and returns the
// remainder, 8 for y = 40. With x = 0, y = 64 and width 100 it clears (0, 64) to (99, 79).
i32 CVfs::EraseTextRow(i32 x, i32 y, i32 width) {
  if (y % 32 != 0) return y % 32;
  return EraseRect(x, y, x + width - 1, y + 15);
}

// The column counterpart: x must be a multiple of 32, and x = 32 clears a strip from 32 to 47.
i32 CVfs::EraseTextColumn(i32 x, i32 y, i32 height) {
  if (x % 32 != 0) return x % 32;
  return EraseRect(x, y, x + 15, y + height - 1);
}

// Only the outermost call fetches a context; inner calls just raise the count and share it. dc_
// can still be null afterwards, so drawing code tests it before use.
void CVfs::PrepareForDrawing(Window* window) {
  if (replaying_) return;
  if (++nesting_ != 1) return;
  if (!window && !window_) return;
  windowInUse_ = window ? window : window_;
  if (dc_) ReportError(kInternalError, "PrepareForDrawing windc");
  dc_ = windowInUse_->GetDC();
}

void CVfs::FinishDrawing() {
  if (replaying_) return;
  // Testing before the decrement keeps an unmatched call from taking the count below zero.
  if (nesting_ == 0) {
    ReportError(kInternalError, "FinishDrawing %d", nesting_);
    return;
  }
  if (--nesting_ != 0) return;
  if (windowInUse_ && dc_) {
    windowInUse_->ReleaseDC(dc_);
    windowInUse_ = nullptr;
    dc_ = nullptr;
  } else {
    ReportError(kInternalError, "FinishDrawing %p %p", static_cast<void*>(windowInUse_),
                static_cast<void*>(dc_));
  }
}

// True obliges the caller to call ImmediateEnd, even when no context was had. False means the
// frame is being drawn in memory and nothing may go to the window.
bool CVfs::ImmediateBegin() {
  if (FrameDrawingCount.Value() != 0) return false;
  PrepareForDrawing();
  return true;
}

void CVfs::ImmediateEnd() { FinishDrawing(); }

void CVfs::SetPen(u32 colour, i32 penWidth) {
  if (colour == penColour_) return;
  // The pen colour always names the pen object's colour: while the frame is
  // drawn in memory no pen is made, so nothing changes.
  if (FrameDrawingCount.Value() != 0) return;
  int width = 1;
  // The width follows the smaller scale: 3 at scales 2 and 1.5 gives 4.5, cut to 4.
  if (penWidth != -1) width = Trunc(penWidth * std::min(scaleX_, scaleY_));
  pen_ = vorlan::platform::Pen{colour & 0xFFFFFF, width};
  penColour_ = colour;
}

void CVfs::SetBackColour(u32 colour) {
  if (FrameDrawingCount.Value() == 0 && dc_) dc_->SetBkColour(colour);
}

i32 CVfs::DrawLine(f64 x0, f64 y0, f64 x1, f64 y1, u32 colour, i32 penWidth) {
  // On replay the item's frame coordinates are mapped to the window, x = 10 at scale 2 and offset
  // 5 giving 25, and nothing is recorded, since that would grow the list being walked. A direct
  // call draws at the frame coordinates unscaled.
  if (replaying_) {
    x0 = ToWindowX(x0), x1 = ToWindowX(x1);
    y0 = ToWindowY(y0), y1 = ToWindowY(y1);
  } else {
    DrawItem item;
    item.SetLine(x0, y0, x1, y1, colour, penWidth);
    Record(item);
  }
  if (ImmediateBegin()) {
    if (dc_) {
      SetPen(colour, penWidth);
      const auto old = dc_->SelectPen(pen_);
      dc_->MoveTo(Trunc(x0), Trunc(y0));
      dc_->LineTo(Trunc(x1), Trunc(y1));
      dc_->SelectPen(old);
    }
    ImmediateEnd();
  }
  return 0;
}

void CVfs::DrawPoint(f64 x, f64 y, u32 colour) {
  if (replaying_) {
    x = ToWindowX(x);
    y = ToWindowY(y);
  } else {
    DrawItem item;
    item.SetPoint(x, y, colour);
    Record(item);
  }
  if (ImmediateBegin()) {
    if (dc_) dc_->SetPixel(Trunc(x), Trunc(y), colour & 0xFFFFFF);
    ImmediateEnd();
  }
}

void CVfs::DrawRectOutline(f64 x0, f64 y0, f64 x1, f64 y1, u32 colour) {
  if (replaying_) {
    x0 = ToWindowX(x0), x1 = ToWindowX(x1);
    y0 = ToWindowY(y0), y1 = ToWindowY(y1);
  } else {
    DrawItem item;
    item.SetRect(x0, y0, x1, y1, colour);
    Record(item);
  }
  if (ImmediateBegin()) {
    if (dc_) {
      SetPen(colour, 1);
      const auto old = dc_->SelectPen(pen_);
      dc_->Rectangle(Trunc(x0), Trunc(y0), Trunc(x1), Trunc(y1));
      dc_->SelectPen(old);
    }
    ImmediateEnd();
  }
}

// Erasing beneath a black fill happens only on a direct call; during a replay it would remove
// items from the list RedrawVFS is walking.
void CVfs::DrawRect(f64 x0, f64 y0, f64 x1, f64 y1, u32 colour) {
  if (replaying_) {
    x0 = ToWindowX(x0), x1 = ToWindowX(x1);
    y0 = ToWindowY(y0), y1 = ToWindowY(y1);
  } else {
    // A black fill also takes away the items beneath it.
    if (colour == 0) EraseRect(Trunc(x0), Trunc(y0), Trunc(x1), Trunc(y1));
    DrawItem item;
    item.SetFilledRect(x0, y0, x1, y1, colour);
    Record(item);
  }
  if (ImmediateBegin()) {
    if (dc_) {
      const auto background = dc_->BkColour();
      const int left = Trunc(x0), top = Trunc(y0);
      // Both corners belong to the rectangle, hence the + 1: x from 2 to 5 is 4 pixels wide.
      dc_->FillSolidRect(left, top, Trunc(x1) - left + 1, Trunc(y1) - top + 1, colour & 0xFFFFFF);
      dc_->SetBkColour(background);
    }
    ImmediateEnd();
  }
}

// Measures the text, works out its box from the alignment codes, cuts the box to the clip or
// viewport and prints inside it. The measuring goes on even when the frame is drawn in memory,
// because the returned height and the recorded box depend on it.
i32 CVfs::DrawText(f64 x, f64 y, const DisplayFontType& font, const Rect* clip, const char* text,
                   const u8 align[3], u32 colour, u32 background) {
  const f64 frameX = x, frameY = y;
  if (replaying_) {
    x = ToWindowX(x);
    y = ToWindowY(y);
  }
  PrepareForDrawing();
  if (!dc_) return 0;
  if (!text) text = "";
  SetBackColour(background);
  const BitmapFont oldFont = dc_->SelectFont(PointFont(font));
  int w = 0, h = 0;
  dc_->GetTextExtent(text, &w, &h);
  dc_->SetTextColour(font.useGivenColour ? colour : font.textColour);

  Rect box;
  unsigned flags = 0;
  f64 drawY = y;
  switch (align[0]) {
    case 0:
      box.left = Trunc(x), box.right = Trunc(x + w + 1), flags |= vorlan::platform::kTaLeft;
      break;
    case 2:
      box.left = Trunc(x - w), box.right = Trunc(x), flags |= vorlan::platform::kTaRight;
      break;
    default:
      box.left = Trunc(x - w / 2 - 1), box.right = Trunc(x + w / 2);
      flags |= vorlan::platform::kTaCenter;
      break;
  }
  switch (align[1]) {
    case 0:
      box.top = Trunc(y - h), box.bottom = Trunc(y), flags |= vorlan::platform::kTaBottom;
      break;
    case 2: box.top = Trunc(y), box.bottom = Trunc(y + h), flags |= vorlan::platform::kTaTop; break;
    default:
      // Vertical centring moves the top up by half the height and aligns to the top: y = 50 and h
      // = 12 draw from 44.
      drawY = y - h / 2;
      box.top = Trunc(drawY), box.bottom = Trunc(drawY + h), flags |= vorlan::platform::kTaTop;
      break;
  }
  Rect limit;
  if (clip) {
    limit = *clip;
  } else {
    GetViewportRect(&limit);
  }
  // During a replay the box is already in window pixels while the limit is in frame coordinates,
  // so the limit is mapped before the two are intersected. The text size itself is not scaled.
  if (replaying_) {
    limit = Rect{Trunc(ToWindowX(limit.left)), Trunc(ToWindowY(limit.top)),
                 Trunc(ToWindowX(limit.right)), Trunc(ToWindowY(limit.bottom))};
  }
  vorlan::platform::IntersectRect(&box, box, limit);

  if (FrameDrawingCount.Value() == 0) {
    dc_->SetBkMode(align[2] == 2 ? vorlan::platform::kOpaque : vorlan::platform::kTransparent);
    dc_->SetTextAlign(flags);
    dc_->TextOutClipped(Trunc(x), Trunc(drawY), box, text);
  }
  dc_->SelectFont(oldFont);
  FinishDrawing();
  // Recorded last because the item keeps the clipped box, which a replay passes back as its clip.
  if (!replaying_) {
    DrawItem item;
    item.SetText(frameX, frameY, font, box, text, align, colour, background);
    Record(item);
  }
  return h;
}

void CVfs::GetTextRect(Rect* out, f64 x, f64 y, const DisplayFontType& font, const char* text,
                       const u8 align[3]) {
  Rect r{};
  PrepareForDrawing();
  if (dc_) {
    const BitmapFont oldFont = dc_->SelectFont(PointFont(font));
    int w = 0, h = 0;
    dc_->GetTextExtent(text ? text : "", &w, &h);
    // The size less 1 gives inclusive corners: x = 100 and w = 20 span 100 to 119, or 80 to 99
    // when right-aligned. Without a context the result stays an all-zero rectangle.
    r = Normalised(Trunc(x), Trunc(y), Trunc(x + w - 1), Trunc(y + h - 1));
    if (align[0] == 2) r.left -= w, r.right -= w;
    if (align[0] == 1) r.left -= w / 2, r.right -= w / 2;
    if (align[1] == 0) r.top -= h, r.bottom -= h;
    if (align[1] == 4) r.top -= h / 2, r.bottom -= h / 2;
    dc_->SelectFont(oldFont);
  }
  FinishDrawing();
  if (out) *out = r;
}

void CVfs::RedrawVFS(const Rect& destination, const Rect& area, DeviceContext* dc) {
  if (FrameDrawingCount.Value() > 0) return;
  // Remembers where the context came from, so that the end of the method undoes exactly that: a
  // held one stays, a given one is let go, a prepared one is released.
  enum { kHeld, kGiven, kPrepared } how;
  if (dc_) {
    how = kHeld;
  } else if (dc) {
    dc_ = dc;
    how = kGiven;
  } else {
    PrepareForDrawing();
    how = kPrepared;
  }
  // Set after PrepareForDrawing and cleared before FinishDrawing, as both return at once while it
  // is set.
  replaying_ = 1;
  const f64 oldScaleX = scaleX_, oldScaleY = scaleY_, oldOffsetX = offsetX_, oldOffsetY = offsetY_;
  // Corners are inclusive: a destination from 0 to 1023 for a frame 512 wide gives 1024 / 512 = 2.
  scaleX_ = f64(destination.right - destination.left + 1) / frameWidth_;
  scaleY_ = f64(destination.bottom - destination.top + 1) / frameHeight_;
  offsetX_ = destination.left;
  offsetY_ = destination.top;

  Rect replay;
  // At scale 1 only the area to refresh is replayed; at other scales the area is ignored and the
  // whole window rectangle is tested.
  if (scaleX_ == 1.0 && scaleY_ == 1.0) {
    vorlan::platform::IntersectRect(&replay, area, destination);
    if constexpr (vorlan::flavour::kReplaysBesideNarrowFrames) {
      // Where the frame and window widths differ, the replay reaches to the window's right edge,
      // so items beside the frame are drawn too.
      if (frameWidth_ != windowWidth_) replay.right = windowWidth_ - 1;
    }
  } else {
    replay = Rect{0, 0, windowWidth_, windowHeight_};
  }

  if (dc_) {
    const int level = dc_->SaveState();
    for (std::size_t i = 0; i < items_.size(); ++i) {
      const DrawItem item = items_[i];
      if (!Intersect(item, replay)) continue;
      switch (item.kind) {
        case kItemLine:
          DrawLine(item.x0, item.y0, item.x1, item.y1, item.colour, item.penWidth);
          break;
        case kItemPoint: DrawPoint(item.x0, item.y0, item.colour); break;
        case kItemText: {
          const Rect clip{item.left, item.top, item.right, item.bottom};
          const u8 align[3] = {item.hAlign, item.vAlign, item.bkMode};
          DrawText(item.x0, item.y0, item.font, &clip, item.text.c_str(), align, item.colour,
                   item.background);
          break;
        }
        case kItemRect: DrawRectOutline(item.x0, item.y0, item.x1, item.y1, item.colour); break;
        case kItemFilledRect: {
          Rect r;
          vorlan::platform::IntersectRect(&r, Rect{item.left, item.top, item.right, item.bottom},
                                          replay);
          DrawRect(r.left, r.top, r.right, r.bottom, item.colour);
          break;
        }
        default: break;
      }
    }
    dc_->RestoreState(level);
  }

  scaleX_ = oldScaleX, scaleY_ = oldScaleY, offsetX_ = oldOffsetX, offsetY_ = oldOffsetY;
  replaying_ = 0;
  switch (how) {
    case kHeld: break;
    case kGiven: dc_ = nullptr; break;
    case kPrepared: FinishDrawing(); break;
  }
}

// Writes bounding rectangles in list order; lines, points, texts and outlines give no trace line.
void CVfs::DumpItems(const char* prefix) const {
  for (const DrawItem& item : items_) {
    if (item.kind == kItemFilledRect)
      TracePrintf("%s fill_rect %4d %4d %4d %4d col=%3d", prefix, item.left, item.top, item.right,
                  item.bottom, int(item.colour));
    else if (item.kind == kItemClip)
      TracePrintf("%s clip_rect %4d %4d %4d %4d", prefix, item.left, item.top, item.right,
                  item.bottom);
  }
}
