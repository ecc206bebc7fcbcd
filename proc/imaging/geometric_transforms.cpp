/*
 * Computes new pixel planes from a source view, mostly by walking the destination and working out
 * which source position each pixel comes from, so the new plane is filled without gaps. The
 * quarter turns and the transposition share one blocked loop and differ in their index map.
 * Rotation takes its fixed-point factors from RotationFactorsFor, and DriftCorrectPixels relies on
 * the corner order set up by MeasureDrift. The destination must be a separate plane of the
 * result's size, since source pixels are still read after writing has begun.
 */
#include "proc/imaging/geometric_transforms.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "display/image_layout.h"

namespace {

// The row is widened before the multiplication, so large planes do not overflow 32 bits. A row
// equal to the height gives the end of the plane.
inline i64 At(i32 row, i32 col, i32 width) { return static_cast<i64>(row) * width + col; }

}  // namespace

void MirrorPixelsY(ImageView source, u16* dst) {
  const u16* src = source.pixels;
  const i32 nx = source.nx, ny = source.ny;
  for (i32 r = 0; r < ny; ++r)
    std::memcpy(dst + At(r, 0, nx), src + At(ny - 1 - r, 0, nx), sizeof(u16) * nx);
}

void MirrorPixelsX(ImageView source, u16* dst) {
  const u16* src = source.pixels;
  const i32 nx = source.nx, ny = source.ny;
  for (i32 r = 0; r < ny; ++r)
    std::reverse_copy(src + At(r, 0, nx), src + At(r + 1, 0, nx), dst + At(r, 0, nx));
}

// The quarter turns walk the source in blocks so that both planes stay in cache.
namespace {

constexpr i32 kBlock = 64;

// `sourceOf` receives a row and column of the new plane and returns an index into the source. The
// std::min bounds cut the last blocks short when a side is not a multiple of kBlock.
template <typename Map>
void TurnPixels(ImageView source, u16* dst, Map sourceOf) {
  const u16* src = source.pixels;
  const i32 nx = source.nx, ny = source.ny;
  // New plane: ny wide, nx high; N[r][c] = S[sourceOf(r, c)].
  for (i32 r0 = 0; r0 < nx; r0 += kBlock)
    for (i32 c0 = 0; c0 < ny; c0 += kBlock) {
      const i32 r1 = std::min(r0 + kBlock, nx), c1 = std::min(c0 + kBlock, ny);
      for (i32 r = r0; r < r1; ++r) {
        u16* out = dst + At(r, 0, ny);
        for (i32 c = c0; c < c1; ++c) out[c] = src[sourceOf(r, c)];
      }
    }
}

}  // namespace

void RotatePixels90(ImageView source, u16* dst) {
  const i32 nx = source.nx;
  // The source's last column becomes the new first row: with nx = 3, new pixel (0, 0) reads row 0,
  // column 2.
  TurnPixels(source, dst, [nx](i32 r, i32 c) { return At(c, nx - 1 - r, nx); });
}

void RotatePixels180(ImageView source, u16* dst) {
  const u16* src = source.pixels;
  const i32 nx = source.nx, ny = source.ny;
  for (i32 r = 0; r < ny; ++r)
    std::reverse_copy(src + At(ny - 1 - r, 0, nx), src + At(ny - r, 0, nx), dst + At(r, 0, nx));
}

void RotatePixels270(ImageView source, u16* dst) {
  const i32 nx = source.nx, ny = source.ny;
  // The source's first column, read from the last row upwards, becomes the new first row.
  TurnPixels(source, dst, [nx, ny](i32 r, i32 c) { return At(ny - 1 - c, r, nx); });
}

void TransposePixels(ImageView source, u16* dst) {
  const i32 nx = source.nx;
  TurnPixels(source, dst, [nx](i32 r, i32 c) { return At(c, r, nx); });
}

void TranslatePixels(ImageView source, i32 dx, i32 dy, u16* dst) {
  const u16* src = source.pixels;
  const i32 nx = source.nx, ny = source.ny;
  std::fill(dst, dst + At(ny, 0, nx), u16{0});
  // Columns that survive the shift. For dx = 3 the copy goes from column 0 to column 3, for dx =
  // -3 from column 3 to column 0, nx - 3 pixels each time. A shift of nx or more leaves the zeros
  // just written.
  const i32 width = nx - std::abs(dx);
  if (width <= 0) return;
  for (i32 r = 0; r < ny; ++r) {
    const i32 sr = r - dy;
    if (sr < 0 || sr >= ny) continue;
    std::memcpy(dst + At(r, std::max(0, dx), nx), src + At(sr, std::max(0, -dx), nx),
                sizeof(u16) * width);
  }
}

RotationFactors RotationFactorsFor(f32 degrees) {
  const f64 radians = static_cast<f64>(degrees) * 0.017453292519444445;
  return {static_cast<i32>(std::cos(radians) * 16384.0),
          static_cast<i32>(std::sin(radians) * 16384.0)};
}

f32 AngleBetweenPicks(const i16 x[3], const i16 y[3]) { return AngleBetweenLines(x, y); }

void RotatePixelsAbout(ImageView source, i32 x0, i32 y0, RotationFactors f, u16* dst) {
  const u16* src = source.pixels;
  const i32 nx = source.nx, ny = source.ny;
  // Comparing as unsigned makes negative positions huge, so one test rejects both sides. Staying
  // below 32 (nx - 1) also ensures that the right and lower neighbours exist for the
  // interpolation.
  const u32 limitU = 32u * static_cast<u32>(nx - 1), limitV = 32u * static_cast<u32>(ny - 1);
  for (i32 y = 0; y < ny; ++y) {
    u16* out = dst + At(y, 0, nx);
    const i32 dy = y - y0;
    for (i32 x = 0; x < nx; ++x) {
      const i32 dx = x - x0;
      // The factors carry 14 fraction bits; shifting by 9 leaves 5, which are 1/32 pixel steps. A
      // result of u = 75 means column 2 and fraction 11.
      const i32 u = ((dx * f.c - dy * f.s) >> 9) + 32 * x0;
      const i32 v = ((dx * f.s + dy * f.c) >> 9) + 32 * y0;
      if (static_cast<u32>(u) >= limitU || static_cast<u32>(v) >= limitV) {
        out[x] = 0;
        continue;
      }
      const i32 i = u >> 5, j = v >> 5, fx = u & 31, fy = v & 31;
      const u16* s0 = src + At(j, i, nx);
      const u16* s1 = s0 + nx;
      const u32 top = (u32{s0[0]} * (32 - fx) + u32{s0[1]} * fx) >> 5;
      const u32 bottom = (u32{s1[0]} * (32 - fx) + u32{s1[1]} * fx) >> 5;
      out[x] = static_cast<u16>((top * (32 - fy) + bottom * fy) >> 5);
    }
  }
}

DriftGeometry MeasureDrift(const i16 x[3], const i16 y[3]) {
  i32 x0 = x[0], y0 = y[0], x1 = x[1], y1 = y[1], x2 = x[2], y2 = y[2];
  i32 x3 = x0 + x2 - x1, y3 = y0 + y2 - y1;
  // Exchanging both pairs keeps the parallelogram and makes the edge P0 -> P1 run towards larger
  // x.
  if (x1 < x0) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    std::swap(x3, x2);
    std::swap(y3, y2);
  }
  // k is the rise of the line P0 -> P1 at x2. If P2 lies above that line, the opposite edges
  // change places, so the second edge leads towards larger y, the side on which DriftCorrectPixels
  // steps its rows. Corners (100,50), (20,50), (20,10) become (20,10), (100,10), (100,50).
  i64 k = static_cast<i64>(y1 - y0) * (x2 - x0);
  k = (x1 != x0) ? k / (x1 - x0) : k * 1050;
  if (y0 + k > y2) {
    std::swap(x0, x3);
    std::swap(y0, y3);
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  DriftGeometry g{};
  g.x0 = x0;
  g.y0 = y0;
  g.x1 = x1;
  g.y1 = y1;
  g.x2 = x2;
  g.y2 = y2;
  const f64 a = std::hypot(x1 - x0, y1 - y0);
  const f64 b = std::hypot(x2 - x1, y2 - y1);
  const f64 d = std::hypot(x2 - x0, y2 - y0);
  g.ex = a > 0 ? (x1 - x0) / a : 0.0;
  g.ey = a > 0 ? (y1 - y0) / a : 0.0;
  // Law of cosines with d as the diagonal P0 -> P2. The clamp keeps rounding from taking acos out
  // of its domain. An edge of length 0 gives sinT = 0 and so newNy = 0.
  g.cosT = (a > 0 && b > 0) ? (d * d - a * a - b * b) / 2 / a / b : 1.0;
  g.cosT = std::clamp(g.cosT, -1.0, 1.0);
  g.sinT = std::fabs(std::sin(std::acos(g.cosT)));
  g.newNx = static_cast<i32>(a);
  g.newNy = static_cast<i32>(b * g.sinT);
  return g;
}

void DriftCorrectPixels(ImageView source, const DriftGeometry& g, u16* dst) {
  const u16* src = source.pixels;
  const i32 nx = source.nx, ny = source.ny;
  const f64 shear = g.cosT / g.sinT;
  for (i32 j = 0; j < g.newNy; ++j) {
    u16* out = dst + At(j, 0, g.newNx);
    for (i32 i = 0; i < g.newNx; ++i) {
      // Row j lies j pixels from the first edge, measured at right angles, and starts j * shear
      // further along it to follow the slanted side. At 45 degrees the shear is 1, so row 10
      // starts 10 pixels along.
      const f64 s = i + j * shear;
      const f64 x = g.x0 + s * g.ex - j * g.ey;
      const f64 y = g.y0 + j * g.ex + s * g.ey;
      if (!(x >= 0 && x < nx && y >= 0 && y < ny)) {
        out[i] = 0;
        continue;
      }
      const i32 xi = static_cast<i32>(x), yi = static_cast<i32>(y);
      const f64 fx = x - xi, fy = y - yi;
      // On the last column or row the missing neighbour repeats the edge pixel.
      const bool right = xi + 1 < nx, below = yi + 1 < ny;
      const f64 s00 = src[At(yi, xi, nx)];
      const f64 s01 = right ? src[At(yi, xi + 1, nx)] : s00;
      const f64 s10 = below ? src[At(yi + 1, xi, nx)] : s00;
      const f64 s11 = below ? (right ? src[At(yi + 1, xi + 1, nx)] : s10) : s01;
      const f64 v = (s00 * (1 - fx) + s01 * fx) * (1 - fy) + (s10 * (1 - fx) + s11 * fx) * fy;
      out[i] = static_cast<u16>(std::clamp(std::trunc(v), 0.0, 65535.0));
    }
  }
}

void PadPixels(ImageView source, i32 n, u16* dst) {
  const u16* src = source.pixels;
  const i32 nx = source.nx, ny = source.ny;
  std::fill(dst, dst + At(n, 0, n), u16{0});
  // Needs n at least as large as both sides, or the copy would leave the plane. An odd remainder
  // goes below and to the right: n = 256 and ny = 101 give 77 rows above and 78 below.
  const i32 top = (n - ny) / 2, left = (n - nx) / 2;
  for (i32 r = 0; r < ny; ++r)
    std::memcpy(dst + At(r + top, left, n), src + At(r, 0, nx), sizeof(u16) * nx);
}
