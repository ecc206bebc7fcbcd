#include "display/frame_memory.h"

#include <algorithm>
#include <cstring>

#include "base/flavour.h"
#include "base/host_services.h"
#include "display/display_list.h"
#include "display/frame_store.h"

namespace {

// Low bytes of the last palette handed to the host.
u8 g_lutRed[256], g_lutGreen[256], g_lutBlue[256];

struct Target {
  u8* index;
  u8* rgb;  // null unless true colour
  int width, height;
};

bool MemoryTarget(Target* t) {
  if (FrameDrawingCount.Value() == 0 || !CurrentIndexBuffer() || !CurrentVFS()) return false;
  t->index = CurrentIndexBuffer();
  t->rgb = GetTrueColourFlag() ? CurrentRgbBuffer() : nullptr;
  t->width = CurrentFrameWidth();
  t->height = CurrentFrameHeight();
  return true;
}

// Clips the run x .. x + count - 1 on line y to the frame; false when
// nothing of it is inside. `skip` is how many leading pixels fell off.
bool ClipRun(const Target& t, int* x, int* count, int y, int* skip) {
  *skip = 0;
  if (y < 0 || y >= t.height || *count <= 0) return false;
  if (*x < 0) {
    *skip = -*x;
    *count += *x;
    *x = 0;
  }
  *count = std::min(*count, t.width - *x);
  return *count > 0;
}

std::size_t Offset(const Target& t, int x, int y) {
  return std::size_t(t.height - 1 - y) * std::size_t(t.width) + std::size_t(x);
}

void MirrorRun(const Target& t, std::size_t offset, int count) {
  if (!t.rgb) return;
  for (int i = 0; i < count; ++i) {
    const u8 v = t.index[offset + i];
    u8* p = t.rgb + 3 * (offset + i);
    p[0] = g_lutBlue[v];
    p[1] = g_lutGreen[v];
    p[2] = g_lutRed[v];
  }
}

u8 AddThird(u8 present, u8 colour) { return u8(std::min(255, present + colour / 3)); }

// Each FrameMemory* writer returns true when it wrote into the frame store's
// buffers; false means the caller sends the output to the host instead.
bool FrameMemoryPutLine(const u8* pixels, int count, int x, int y) {
  Target t;
  if (!MemoryTarget(&t)) return false;
  int skip = 0;
  if (!pixels || !ClipRun(t, &x, &count, y, &skip)) return true;
  const std::size_t offset = Offset(t, x, y);
  std::memcpy(t.index + offset, pixels + skip, std::size_t(count));
  MirrorRun(t, offset, count);
  return true;
}

bool FrameMemoryFillLine(int value, int count, int x, int y) {
  Target t;
  if (!MemoryTarget(&t)) return false;
  int skip = 0;
  if (!ClipRun(t, &x, &count, y, &skip)) return true;
  const std::size_t offset = Offset(t, x, y);
  std::memset(t.index + offset, u8(value), std::size_t(count));
  MirrorRun(t, offset, count);
  return true;
}

// blend non-zero: each 24-bit component gets a third of the colour added,
// saturating at 255.
bool FrameMemoryPutPixel(int value, int blend, int x, int y) {
  Target t;
  if (!MemoryTarget(&t)) return false;
  if (x < 0 || y < 0 || x >= t.width || y >= t.height) return true;
  const std::size_t offset = Offset(t, x, y);
  const u8 v = u8(value);
  t.index[offset] = v;
  if (t.rgb) {
    u8* p = t.rgb + 3 * offset;
    if (blend) {
      p[0] = AddThird(p[0], g_lutBlue[v]);
      p[1] = AddThird(p[1], g_lutGreen[v]);
      p[2] = AddThird(p[2], g_lutRed[v]);
    } else {
      p[0] = g_lutBlue[v];
      p[1] = g_lutGreen[v];
      p[2] = g_lutRed[v];
    }
  }
  return true;
}

// Keeps the low byte of every entry as the memory look-up tables.
void FrameMemorySetPalette(const u16* red, const u16* green, const u16* blue) {
  for (int i = 0; i < 256; ++i) {
    if (red) g_lutRed[i] = u8(red[i]);
    if (green) g_lutGreen[i] = u8(green[i]);
    if (blue) g_lutBlue[i] = u8(blue[i]);
  }
}

// After the host refreshed a rectangle: while the counter is 0, replays the
// current frame store's display list over it.
void FrameMemoryUpdateRect(int x0, int y0, int x1, int y1) {
  if (FrameDrawingCount.Value() != 0) return;
  VFSType* current = CurrentVFS();
  if (!current || !current->displayList) return;
  CVfs& list = *current->displayList;
  list.RedrawVFS(vorlan::platform::Rect{0, 0, list.FrameWidth() - 1, list.FrameHeight() - 1},
                 vorlan::platform::Rect{x0, y0, x1, y1}, nullptr);
}

// A number as the library's host receives it.
int AsHostWord(int v) {
  return vorlan::flavour::kFrameWordsUnsigned ? int(static_cast<u16>(v)) : int(static_cast<i16>(v));
}

}  // namespace

bool CurrentFrameIsBrowser() {
  VFSType* current = CurrentVFS();
  return current && current->number == -1;
}

void ap_GetPixel(u16* value, i16 x, i16 y) {
  u8* index = CurrentIndexBuffer();
  if (!value || !index || !CurrentVFS()) return;
  const int w = CurrentFrameWidth(), h = CurrentFrameHeight();
  if (x < 0 || y < 0 || x >= w || y >= h) return;
  *value = index[std::size_t(h - 1 - y) * std::size_t(w) + std::size_t(x)];
}

void PutPixelRGB(u32 colour, u8 blend, i16 x, i16 y) {
  Target t;
  if (!MemoryTarget(&t)) return;
  if (x < 0 || y < 0 || x >= t.width || y >= t.height) return;
  const std::size_t offset = Offset(t, x, y);
  const u8 red = u8(colour), green = u8(colour >> 8), blue = u8(colour >> 16);
  t.index[offset] = red;
  if (!t.rgb) return;
  u8* p = t.rgb + 3 * offset;
  if (blend) {
    p[0] = AddThird(p[0], blue);
    p[1] = AddThird(p[1], green);
    p[2] = AddThird(p[2], red);
  } else {
    p[0] = blue;
    p[1] = green;
    p[2] = red;
  }
}

void FramePutLine(const u8* pixels, int count, int x, int y) {
  count = AsHostWord(count), x = AsHostWord(x), y = AsHostWord(y);
  if (!FrameMemoryPutLine(pixels, count, x, y)) HostPutLine(pixels, count, x, y);
}

void FrameFillLine(int value, int count, int x, int y) {
  value = AsHostWord(value), count = AsHostWord(count), x = AsHostWord(x), y = AsHostWord(y);
  if (!FrameMemoryFillLine(value, count, x, y)) HostFillLine(value, count, x, y);
}

void FramePutPixel(int value, int blend, int x, int y) {
  value = AsHostWord(value), x = AsHostWord(x), y = AsHostWord(y);
  blend = vorlan::flavour::kFramePixelsBlend ? static_cast<u8>(blend) : 0;
  if (!FrameMemoryPutPixel(value, blend, x, y)) HostPutPixel(value, blend, x, y);
}

void FrameSetPalette(const u16* red, const u16* green, const u16* blue) {
  HostSetPalette(red, green, blue);
  FrameMemorySetPalette(red, green, blue);
}

void FrameUpdateRect(int x0, int y0, int x1, int y1) {
  x0 = static_cast<u16>(x0), y0 = static_cast<u16>(y0);
  x1 = static_cast<u16>(x1), y1 = static_cast<u16>(y1);
  HostUpdateRect(x0, y0, x1, y1);
  FrameMemoryUpdateRect(x0, y0, x1, y1);
}
