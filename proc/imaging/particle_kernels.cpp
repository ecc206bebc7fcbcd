/*
 * Turns grey pixels into a bilevel plane, reshapes it by erosion or dilation, and finds and
 * measures its particles. The scan marks the particle pixels as unvisited, then walks the raster;
 * each unvisited pixel it meets starts a measurement, which fills the particle with a temporary
 * label and counts over the fill's bounding box. The label is turned into the finished level
 * before the walk goes on, so the plane itself records what is done. Pixels are changed in place,
 * except by the threshold, erosion and dilation, which write to a separate buffer.
 */
#include "proc/imaging/particle_kernels.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// The marks of a scan: pixels not yet measured, and the particle being
// measured (a value no finished particle or background pixel holds, so that
// only its own pixels count).
constexpr u16 kUnvisited = 1;
constexpr u16 kMeasuring = 2;

struct Seed {
  i32 x, y;
};

}  // namespace

void BilevelPixels(ImageView src, const u8* lut, i32 low, i32 high, u16* dst) {
  const std::size_t n = src.Count();
  for (std::size_t i = 0; i < n; ++i) {
    // The high byte of the pixel is the index, so lut needs 256 entries. A window with low above
    // high matches nothing and clears the whole plane.
    const i32 level = lut[src.pixels[i] >> 8];
    dst[i] = (level >= low && level <= high) ? kParticleLevel : 0;
  }
}

bool IsBilevelPixels(ImageView src) {
  const std::size_t n = src.Count();
  for (std::size_t i = 0; i < n; ++i) {
    const u16 p = src.pixels[i];
    if (p != 0 && p != kParticleLevel) return false;
  }
  return true;
}

FillResult FillParticlePixels(PixelPlane plane, i32 x, i32 y, i32 connectivity, u16 fill,
                              ImageRect* box) {
  const i32 nx = plane.nx, ny = plane.ny;
  // The box starts inside out so that the first span sets all four sides through min and max.
  ImageRect bounds{nx - 1, ny - 1, 0, 0};
  FillResult result = FillResult::kUnchanged;
  if (!plane.Empty() && x >= 0 && y >= 0 && x < nx && y < ny && plane.Row(y)[x] != fill) {
    // The target differs from the fill value here, which is what ends the loop: a filled pixel can
    // never match the target again.
    const u16 target = plane.Row(y)[x];
    const i32 reach = connectivity == 8 ? 1 : 0;
    result = FillResult::kFilled;
    try {
      std::vector<Seed> stack;
      stack.reserve(64);
      stack.push_back({x, y});
      while (!stack.empty()) {
        const Seed s = stack.back();
        stack.pop_back();
        u16* row = plane.Row(s.y);
        // Two spans can seed the same run, for example both arms of a U reaching its base, so a
        // seed may already be filled when it is popped.
        if (row[s.x] != target) continue;
        i32 xl = s.x, xr = s.x;
        while (xl > 0 && row[xl - 1] == target) --xl;
        while (xr < nx - 1 && row[xr + 1] == target) ++xr;
        std::fill(row + xl, row + xr + 1, fill);
        bounds.left = std::min(bounds.left, xl);
        bounds.right = std::max(bounds.right, xr);
        bounds.top = std::min(bounds.top, s.y);
        bounds.bottom = std::max(bounds.bottom, s.y);
        // One seed for each run of the target touching the span in the
        // rows above and below (diagonally too with 8-connectivity).
        const i32 a = std::max(0, xl - reach), b = std::min(nx - 1, xr + reach);
        for (const i32 r : {s.y - 1, s.y + 1}) {
          if (r < 0 || r >= ny) continue;
          const u16* next = plane.Row(r);
          // Only the part of a run under the span is skipped. In a span of columns 2..6 above a
          // run 4..9, one seed at 4 is pushed, and the run grows to 9 when that seed is popped.
          for (i32 c = a; c <= b; ++c) {
            if (next[c] != target) continue;
            stack.push_back({c, r});
            while (c < b && next[c + 1] == target) ++c;
          }
        }
      }
    } catch (const std::bad_alloc&) {
      // Spans filled so far stay filled and are covered by the box, so a caller can still find and
      // restore them.
      result = FillResult::kOutOfMemory;
    }
  }
  if (box != nullptr) *box = bounds;
  return result;
}

namespace {

// Erosion and dilation share the walk: `hit` is the value a neighbourhood
// must hold somewhere to give `onHit` (0 for erosion, non-zero for
// dilation).
template <bool kDilate>
void Morphology(ImageView src, i32 connectivity, u16* dst, const PlaneRowSink& rowDone) {
  // Each result is read from src alone, so dst must be another buffer; written in place, changed
  // pixels would feed into their neighbours.
  const i32 nx = src.nx, ny = src.ny;
  if (src.Empty()) return;
  const bool eight = connectivity == 8;
  auto hit = [](u16 p) { return kDilate ? p != 0 : p == 0; };
  const u16 onHit = kDilate ? kParticleLevel : 0;
  const u16 onMiss = kDilate ? 0 : kParticleLevel;
  // A pixel with its neighbours checked against the plane's edges.
  auto edgePixel = [&](i32 c, i32 r) {
    for (i32 dr = -1; dr <= 1; ++dr)
      for (i32 dc = -1; dc <= 1; ++dc) {
        if (!eight && dr != 0 && dc != 0) continue;
        const i32 cc = c + dc, rr = r + dr;
        // Skipping neighbours beyond the plane means that erosion does not eat into a particle
        // merely because it touches the border.
        if (cc < 0 || rr < 0 || cc >= nx || rr >= ny) continue;
        if (hit(src.pixels[std::size_t(rr) * nx + cc])) return onHit;
      }
    return onMiss;
  };
  auto edgeRow = [&](i32 r) {
    for (i32 c = 0; c < nx; ++c) dst[std::size_t(r) * nx + c] = edgePixel(c, r);
  };
  edgeRow(0);
  if (ny > 1) edgeRow(ny - 1);
  // The end pixels of the inner rows are written before the main loop, which leaves columns 0 and
  // nx - 1 alone, so rowDone receives complete rows.
  for (i32 r = 1; r < ny - 1; ++r) {
    dst[std::size_t(r) * nx] = edgePixel(0, r);
    if (nx > 1) dst[std::size_t(r) * nx + nx - 1] = edgePixel(nx - 1, r);
  }
  if (rowDone) {
    rowDone(0, dst);
    if (ny > 1) rowDone(ny - 1, dst + std::size_t(ny - 1) * nx);
  }
  for (i32 r = 1; r < ny - 1; ++r) {
    const u16* up = src.pixels + std::size_t(r - 1) * nx;
    const u16* mid = up + nx;
    const u16* down = mid + nx;
    u16* out = dst + std::size_t(r) * nx;
    for (i32 c = 1; c < nx - 1; ++c) {
      bool any = hit(mid[c - 1]) || hit(mid[c]) || hit(mid[c + 1]) || hit(up[c]) || hit(down[c]);
      if (eight && !any)
        any = hit(up[c - 1]) || hit(up[c + 1]) || hit(down[c - 1]) || hit(down[c + 1]);
      out[c] = any ? onHit : onMiss;
    }
    if (rowDone) rowDone(r, out);
  }
}

}  // namespace

void ErodePixels(ImageView src, i32 connectivity, u16* dst, const PlaneRowSink& rowDone) {
  Morphology<false>(src, connectivity, dst, rowDone);
}

void DilatePixels(ImageView src, i32 connectivity, u16* dst, const PlaneRowSink& rowDone) {
  Morphology<true>(src, connectivity, dst, rowDone);
}

// A 2 x 2 particle away from the plane's edges, with dx = dy = 1, has area 4. Its pixels add 1, 1,
// 1 and 0 (the lower-right one has no follower) to both lengths, so the perimeter is sqrt(3 x 3) =
// 3.
ParticleMeasure MeasureParticlePixels(PixelPlane plane, i32 x, i32 y, i32 connectivity, u16 label,
                                      f64 dx, f64 dy) {
  ParticleMeasure m;
  const FillResult filled = FillParticlePixels(plane, x, y, connectivity, label, &m.box);
  m.complete = filled != FillResult::kOutOfMemory;
  // A seed that already held the label fills nothing and measures nothing.
  if (filled == FillResult::kUnchanged) return m;
  const i32 nx = plane.nx, ny = plane.ny;
  const f64 dd = std::hypot(dx, dy);
  f64 p4 = 0, p8 = 0;
  auto in = [&](i32 c, i32 r) {
    return c >= 0 && r >= 0 && c < nx && r < ny && plane.pixels[std::size_t(r) * nx + c] == label;
  };
  // A neighbour inside the plane that is not of the particle.
  auto outside = [&](i32 c, i32 r) {
    return c >= 0 && r >= 0 && c < nx && r < ny && plane.pixels[std::size_t(r) * nx + c] != label;
  };
  for (i32 r = m.box.top; r <= m.box.bottom; ++r) {
    const u16* row = plane.Row(r);
    for (i32 c = m.box.left; c <= m.box.right; ++c) {
      if (row[c] != label) continue;
      ++m.pixels;
      // The plane's border is no boundary by itself: a particle that fills the whole plane gets
      // perimeter 0.
      const bool edge4 =
          outside(c - 1, r) || outside(c + 1, r) || outside(c, r - 1) || outside(c, r + 1);
      const bool edge8 = edge4 || outside(c - 1, r - 1) || outside(c + 1, r - 1) ||
                         outside(c - 1, r + 1) || outside(c + 1, r + 1);
      if (!edge8) continue;
      const f64 step = in(c + 1, r) ? dx : in(c, r + 1) ? dy : in(c + 1, r + 1) ? dd : 0.0;
      p8 += step;
      // A pixel that touches the outside only diagonally counts in the 8-boundary alone, so p4
      // never exceeds p8.
      if (edge4) p4 += step;
    }
  }
  m.area = m.pixels * dx * dy;
  m.perimeter = std::sqrt(p4 * p8);
  return m;
}

void ParticleTable::Clear() {
  area.clear();
  perimeter.clear();
  pixels.clear();
  x0.clear();
  y0.clear();
  x1.clear();
  y1.clear();
}

ScanResult ScanParticlePixels(PixelPlane plane, i32 connectivity, f64 dx, f64 dy,
                              ParticleTable* table, const std::function<bool(i32 row)>& progress) {
  table->Clear();
  const std::size_t n = plane.Count();
  if (plane.Empty()) return ScanResult::kDone;
  // Raising the unvisited mark for all particle pixels first keeps them apart from finished ones,
  // which hold 65535.
  for (std::size_t i = 0; i < n; ++i)
    if (plane.pixels[i] != 0) plane.pixels[i] = kUnvisited;
  ScanResult result = ScanResult::kDone;
  for (i32 r = 0; r < plane.ny && result == ScanResult::kDone; ++r) {
    if (progress && !progress(r)) result = ScanResult::kCancelled;
    const u16* row = plane.Row(r);
    for (i32 c = 0; c < plane.nx && result == ScanResult::kDone; ++c) {
      if (row[c] != kUnvisited) continue;
      // The limit is tested when a further particle is found, so exactly kMaxParticles particles
      // still succeed.
      if (table->Count() == kMaxParticles) {
        result = ScanResult::kTooManyParticles;
        break;
      }
      const ParticleMeasure m =
          MeasureParticlePixels(plane, c, r, connectivity, kMeasuring, dx, dy);
      // The label must go before the next particle is measured; otherwise pixels of this one
      // inside the next bounding box would be counted again. This also runs after an incomplete
      // fill.
      for (i32 y = m.box.top; y <= m.box.bottom; ++y) {
        u16* line = plane.Row(y);
        for (i32 x = m.box.left; x <= m.box.right; ++x)
          if (line[x] == kMeasuring) line[x] = kParticleLevel;
      }
      if (!m.complete) {
        result = ScanResult::kOutOfMemory;
        break;
      }
      try {
        table->area.push_back(m.area);
        table->perimeter.push_back(m.perimeter);
        table->pixels.push_back(m.pixels);
        table->x0.push_back(static_cast<i16>(m.box.left));
        table->y0.push_back(static_cast<i16>(m.box.top));
        table->x1.push_back(static_cast<i16>(m.box.right));
        table->y1.push_back(static_cast<i16>(m.box.bottom));
      } catch (const std::bad_alloc&) {
        result = ScanResult::kOutOfMemory;
      }
    }
  }
  // A stopped scan leaves unvisited marks behind and may have arrays of unequal length, so both
  // the plane and the table are put in order here.
  if (result != ScanResult::kDone) {
    table->Clear();
    for (std::size_t i = 0; i < n; ++i)
      if (plane.pixels[i] != 0) plane.pixels[i] = kParticleLevel;
  }
  return result;
}
