/*
 * Converts 16-bit source rows into palette indices and writes them to the frame, one source row
 * per call. At 1:1 a row is mapped and written at once; otherwise the horizontal step fills g_sum,
 * and the vertical step either repeats and blends that row or adds up several rows before one is
 * written. The work arrays and g_renderer are shared by all calls, so images cannot be
 * interleaved, and row -1 must come before the first row of each image.
 */
#include "display/row_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/errors.h"
#include "base/flavour.h"
#include "base/image_header.h"
#include "display/display_settings.h"
#include "display/frame_memory.h"
#include "display/frame_store.h"

namespace {

// Without render modes every image is drawn as mode 0, and vertical magnification repeats rows
// instead of blending them.
constexpr bool kPlain = !vorlan::flavour::kHasRenderModes;

// Work areas, reused for every image.
i32 g_sum[kRendererWorkPoints];       // accumulation row A
// Holds 8-bit levels in modes 1 to 4, but full 16-bit sums when mode 0 magnifies vertically. The
// reset between images keeps one kind from being read as the other.
u16 g_previous[kRendererWorkPoints];  // previous-row store P
u8 g_out[kFrameSize];                 // output row O
i32 g_level[kFrameSize];              // levels H of the display row

// What the renderer keeps from one image to the next; the initialisers are
// the load-time values.
struct RendererState {
  i16 shift = 0;  // averaging shift Sh
  u32 bandMask = 0, valueMask = 0, valueShift = 0, boundaryBit = 0;
  i32 sourceX = kRendererWorkPoints, sourceY = 0x7FFF;
  bool zoomReported = false;
};
RendererState g_renderer;

// The largest block, 32 x 32 points of 65535, sums to 67,107,840, which fits the i32 sums.
bool IsPowerStep(i32 z) { return z == 2 || z == 4 || z == 8 || z == 16 || z == 32; }

// One display row into the frame, clipped to the frame.
void PutRow(const u8* row, i32 n, i32 x, i32 y) {
  // A row that starts outside the frame is dropped whole; one that only runs over the right edge
  // is shortened, so 40 pixels at x = 500 become 12.
  if (y < 0 || y >= kFrameSize || x < 0 || x >= kFrameSize) return;
  n = std::min(n, kFrameSize - x);
  if (n > 0) FramePutLine(row, n, x, y);
}

void FillRow(i32 colour, i32 n, i32 x, i32 y) {
  if (y < 0 || y >= kFrameSize || x < 0 || x >= kFrameSize) return;
  n = std::min(n, kFrameSize - x);
  if (n > 0) FrameFillLine(colour, n, x, y);
}

// Render modes 1 to 4 over the levels in g_level, with the row above in P.
void RenderRelief(i32 n, u32 mode, const u8* table) {
  // The first column has no left neighbour to compare with, so it gets index 0.
  g_out[0] = 0;
  const i32 m = static_cast<i32>(g_renderer.bandMask);
  for (i32 k = 1; k < n; ++k) {
    const i32 h = g_level[k], l = g_level[k - 1], u = g_previous[k];
    if (mode == 1) {
      // The steps from the left and upper neighbours are each held to 32 values around 16 and form
      // the table index. Flat ground gives 16 + 32 * 16 = 528, the entry BuildTranslationTable
      // computes for zero slope.
      const i32 a = std::clamp(l - h + 16, 0, 31);
      const i32 c = std::clamp(u - h + 16, 0, 31);
      g_out[k] = table[a + 32 * c];
    } else if ((u & m) == (h & m) && (h & m) == (l & m)) {
      g_out[k] =
          table[((h & static_cast<i32>(g_renderer.valueMask)) >> g_renderer.valueShift) & 1023];
    } else {
      // A neighbour lies in another band, so this pixel is on a contour and takes the band of the
      // highest of the three. In mode 4 with mask 224, levels 200 and 190 fall in bands 192 and
      // 160, giving (192 >> 1) | 128 = 224; inside band 192 the index is 96.
      const i32 x = std::max({h, l, u});
      g_out[k] = table[(((x & 255 & m) >> g_renderer.valueShift) |
                        static_cast<i32>(g_renderer.boundaryBit)) &
                       1023];
    }
  }
}

void RememberLevels(i32 n) {
  for (i32 k = 0; k < n; ++k) g_previous[k] = static_cast<u16>(g_level[k]);
}

void Reset() {
  std::memset(g_sum, 0, sizeof g_sum);
  std::memset(g_previous, 0, sizeof g_previous);
  g_renderer.zoomReported = false;
  const i32 d = std::max(DisplaySettings().displayDivisor, 1);
  // A divisor of 8 gives 256 - 32 = 224, which keeps the top three bits of a level and so makes
  // eight bands. A divisor of 1 gives 0, one band without contours.
  g_renderer.bandMask = static_cast<u32>(256 - 256 / d);
  switch (DisplayState.renderModeInEffect) {
    case 2:
      g_renderer.valueMask = 0;
      g_renderer.valueShift = 0;
      g_renderer.boundaryBit = 0;
      break;
    case 3:
      g_renderer.valueMask = 255;
      g_renderer.valueShift = 1;
      g_renderer.boundaryBit = 128;
      break;
    case 4:
      g_renderer.valueMask = g_renderer.bandMask;
      g_renderer.valueShift = 1;
      g_renderer.boundaryBit = 128;
      break;
    default: break;
  }
}

void ReportZoomOnce(i32 zoomX) {
  // The flag is cleared by each reset, so an unsupported zoom is reported once per image and not
  // once per row.
  if (g_renderer.zoomReported) return;
  g_renderer.zoomReported = true;
  ReportError(kInternalError, "Unable to display this image at this size: ImPntsX = %d",
              static_cast<int>(zoomX));
}

// Horizontal step: fills A from the source row by zoom X.
void Horizontal(const u16* p, i32 n, i32 zoomX) {
  // A positive zoom adds z neighbouring points into each sum. Adding rather than assigning lets
  // later rows join the same block until the vertical step clears it; source points beyond the
  // last whole block are left out.
  if (IsPowerStep(zoomX)) {
    const i32 z = zoomX;
    const i32 blocks = std::min(n, g_renderer.sourceX / z);
    for (i32 k = 0; k < blocks; ++k) {
      i32 s = 0;
      const u16* q = p + static_cast<i64>(z) * k;
      for (i32 j = 0; j < z; ++j) s += q[j];
      g_sum[k] += s;
    }
  } else if (zoomX < 0 && IsPowerStep(-zoomX)) {
    // A negative zoom widens each point to m columns: the first half repeats it, the second half
    // holds the mean with its right neighbour. Points 100 and 200 at m = 4 start the row 100, 100,
    // 150, 150. The last point has no neighbour and fills all its columns.
    const i32 m = -zoomX, half = m / 2;
    const i32 points = n / m, last = g_renderer.sourceX - 1;
    for (i32 i = 0; i < points; ++i) {
      i32* a = g_sum + m * i;
      const i32 here = p[std::min(i, last)];
      if (i < points - 1 && i < last) {
        const i32 mean = (here + p[i + 1]) >> 1;
        for (i32 j = 0; j < half; ++j) a[j] = here;
        for (i32 j = 0; j < half; ++j) a[half + j] = mean;
      } else {
        for (i32 j = 0; j < m; ++j) a[j] = here;
      }
    }
  } else {
    ReportZoomOnce(zoomX);
  }
}

}  // namespace

void SetRendererSource(i32 nx, i32 ny) {
  // The upper bound matches the work arrays, and the lower bound keeps the last-point index in
  // Horizontal from going negative.
  g_renderer.sourceX = std::clamp(nx, 1, kRendererWorkPoints);
  g_renderer.sourceY = std::max(ny, 1);
}

void SetAveragingShift(i16 shift) { g_renderer.shift = shift; }
i16 GetAveragingShift() { return g_renderer.shift; }

void MapThroughLUT(u8* out, i32 n, const u16* pixels, const u8* table) {
  for (i32 k = 0; k < n; ++k) out[k] = table[pixels[k] >> 8];
}

void LightDirection(f64 azimuth, f64 verticalAngle, f64* x, f64* y, f64* z) {
  // The vertical angle is measured from the upright: 0 gives (0, 0, 1), light from straight above,
  // and 90 gives light along the surface. The result has unit length.
  const f64 theta = verticalAngle * 3.141592653589793 / 180.0;
  const f64 phi = azimuth * 3.141592653589793 / 180.0;
  *x = std::sin(theta) * std::cos(phi);
  *y = std::sin(theta) * std::sin(phi);
  *z = std::cos(theta);
}

// The grey rule maps levels 0 to 255 onto indices 35 to 162, above the 33 reserved colours.
// Shading fills 1024 entries, the other cases 256.
void BuildTranslationTable(i32 directPalette, const ImageHeaderType* header, u32 renderMode) {
  u8* t = DisplayState.translationTable;
  if (directPalette) {
    for (int g = 0; g < 256; ++g) t[g] = header ? header->lut[g] : static_cast<u8>(g);
    return;
  }
  if (renderMode == 1 && !kPlain) {
    const ImageDisplaySettings& s = DisplaySettings();
    f64 lx, ly, lz;
    LightDirection(s.lightAzimuth, s.lightVerticalAngle, &lx, &ly, &lz);
    const f64 diffuse = s.diffuseIntensity;
    StoreLightDirection(lx, ly, lz, diffuse);
    // Each entry stands for one pair of slopes, numbered as RenderRelief indexes them: left step
    // in the low five bits, upper step above.
    for (int i = 0; i < 1024; ++i) {
      const f64 dx = i % 32 - 16, dy = i / 32 - 16;
      const f64 tt = dx * lx + dy * ly + lz;
      // This is the diffuse intensity times the squared cosine between the surface normal (dx, dy,
      // 1) and the light; slopes facing away get ambient light only. With light from above,
      // diffuse 200 and ambient 20, flat ground gives 220 and index 145, while dx = 1 gives 100 +
      // 20 and index 95.
      f64 v = tt > 0 ? tt / (dx * dx + 1 + dy * dy) * diffuse * tt : 0.0;
      // The level is taken as a 16-bit integer; keep the conversion defined.
      v = std::clamp(v, -32768.0, 32767.0);
      i32 iv = static_cast<i16>(v) + s.ambientIntensity;
      iv = std::min(iv, 255);
      t[i] = static_cast<u8>((iv >> 1) + 35);
    }
    return;
  }
  for (int g = 0; g < 256; ++g) t[g] = static_cast<u8>(((header ? header->lut[g] : g) >> 1) + 35);
}

void DisplayImageLine(i32 row, const u16* values) {
  DisplayImageDataTypeLine1(row, values, 0, DisplayState.displayedWidth, 0);
}

void DisplayImageDataTypeLine1(i32 row, const u16* p, i32 xs, i32 n, i16 vertical) {
  DisplayStateType& st = DisplayState;
  // 65535 is -1 passed through an unsigned 16-bit value.
  if (row == -1 || row == 65535) {
    Reset();
    return;
  }
  if (p == nullptr || row < 0) return;
  const i32 width = st.displayedWidth, height = st.displayedHeight;
  const i32 limit = vertical ? height : width;
  const i32 xe = xs + n - 1;
  if (xe > limit - 1 || xs < 0) {
    ReportError(kInternalError, "DisplayImageDataTypeLine1 VertDisp=%d xe=%d NPixelsX=%d",
                static_cast<int>(vertical), static_cast<int>(xe), static_cast<int>(width));
    // A range outside the displayed area is replaced by the full line from column 0.
    n = limit;
    xs = 0;
  }
  const bool oneToOne = st.zoomX == 1 && st.zoomY == 1;
  if (vertical && (!oneToOne || xs != 0))
    ReportError(kInternalError, "DisplayImageDataTypeLine1 VertDisp ImPntsX/Y=%d,%d.  xs=%d",
                static_cast<int>(st.zoomX), static_cast<int>(st.zoomY), static_cast<int>(xs));
  // The output and level rows hold kFrameSize entries, so no longer run may go on.
  n = std::min(n, kFrameSize);
  if (n <= 0) return;
  st.imageShown = 1;
  const u8* table = st.translationTable;
  const u32 mode = kPlain ? 0 : st.renderModeInEffect;
  const i32 ox = st.originX, oy = st.originY;

  if (oneToOne) {
    // The first and last rows lie under the outline; rows beyond the
    // displayed area are dropped.
    const i32 lastRow = (vertical ? width : height) - 1;
    if (row == 0 || row >= lastRow) return;
    // At 1:1 each pixel reads one source point, so the count must not exceed the row's points.
    n = std::min(n, g_renderer.sourceX);
    if (mode == 0) {
      MapThroughLUT(g_out, n, p, table);
    } else {
      for (i32 k = 0; k < n; ++k) g_level[k] = p[k] >> 8;
      RenderRelief(n, mode, table);
      RememberLevels(n);
    }
    if (vertical) {
      for (i32 k = 0; k < n; ++k)
        if (ox + row < kFrameSize && oy + k < kFrameSize)
          FramePutPixel(g_out[k], 0, ox + row, oy + k);
    } else {
      PutRow(g_out, n, ox + xs, oy + row);
    }
    return;
  }

  Horizontal(p, n, st.zoomX);

  if (st.zoomY < 0) {
    // Each source row yields q display rows: at q = 4, row 3 covers y = 12 to 15.
    const i32 q = -st.zoomY;
    if (mode == 0) {
      for (i32 j = 0; j < q; ++j) {
        const i32 y = q * row + j;
        if (y == 0 || y >= height - 1) continue;
        for (i32 k = 0; k < n; ++k) {
          // Blends from the previous row at j = 0 to this row at j = q - 1. With q = 4, sums 10240
          // above and 25600 here give (25600 + 2 * 10240) / 3 = 15360 at j = 1, level 60. Testing
          // q < 2 first avoids dividing by zero.
          const i32 level = kPlain || q < 2
                                ? g_sum[k] >> 8
                                : ((g_sum[k] * j + g_previous[k] * (q - 1 - j)) / (q - 1)) >> 8;
          g_out[k] = table[std::clamp(level, 0, 255)];
        }
        PutRow(g_out, n, ox + xs, oy + y);
      }
      // The unshifted sums are kept so that the next row blends at full precision.
      for (i32 k = 0; k < n; ++k) g_previous[k] = static_cast<u16>(g_sum[k]);
    } else {
      // Relief and contours are worked out once per source row and repeated, so neighbours are
      // compared in source rows, not display rows.
      for (i32 k = 0; k < n; ++k) g_level[k] = std::clamp(g_sum[k] >> 8, 0, 255);
      RenderRelief(n, mode, table);
      RememberLevels(n);
      for (i32 j = 0; j < q; ++j) {
        const i32 y = q * row + j;
        if (y == 0 || y >= height - 1) continue;
        PutRow(g_out, n, ox + xs, oy + y);
      }
    }
    // Sums of a reducing horizontal step must not pile up over rows.
    if (st.zoomX > 1) std::memset(g_sum, 0, sizeof(i32) * n);
    return;
  }

  const i32 q = std::max<i32>(st.zoomY, 1);
  // Only the last row of a block draws; the earlier ones just leave their sums. At q = 4, rows 0
  // to 3 make display row 0.
  if (row % q != q - 1) return;
  const i32 y = row / q;
  // A zoom the renderer does not support (its square not a power of two)
  // has a negative bit index for a shift and left the sums as they were:
  // nothing to average, and no shift by a negative count.
  const i32 shift = g_renderer.shift;
  // Sixteen points of level 100 sum to 409600; shifting by 8 gives 1600, and an averaging shift of
  // 4 gives back 100.
  const bool averaged = shift >= 0 && shift < 31;
  for (i32 k = 0; k < n; ++k)
    g_level[k] = averaged ? std::clamp((g_sum[k] >> 8) >> shift, 0, 255) : 0;
  // The border rows show no image data, but the relief modes still store their levels as the upper
  // neighbours of the next row.
  if (y == 0 || y == height - 1) {
    if (mode == 0)
      FillRow(0, n, ox + xs, oy + y);
    else
      RememberLevels(n);
  } else if (y < height) {
    if (mode == 0) {
      for (i32 k = 0; k < n; ++k) g_out[k] = table[g_level[k]];
    } else {
      RenderRelief(n, mode, table);
      RememberLevels(n);
    }
    PutRow(g_out, n, ox + xs, oy + y);
  }
  // The next block must start from zero, since reduction adds to what is there.
  std::memset(g_sum, 0, sizeof(i32) * n);
}

// Leaves the work arrays alone; those are cleared by row -1.
void ResetRowRenderer() { g_renderer = RendererState{}; }
