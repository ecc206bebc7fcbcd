// The particle kernels on planes of 16-bit pixels: the bilevel image of a
// threshold window, its test, the span fill of one particle, erosion and
// dilation, and the measurement and scan of particles. A bilevel plane holds
// 0 (background) and 65535 (particle); connected pixels with 4- or
// 8-connectivity form one particle. They know no data item; the particle
// operations and the benchmarks call them.
#pragma once
#include <vector>

#include "base/image_view.h"

inline constexpr u16 kParticleLevel = 65535;
// The most particles the statistics hold (their count is 16 bits, signed).
inline constexpr i32 kMaxParticles = 32767;

// Each pixel of `dst` (the plane's size) becomes 65535 when the display
// level lut[pixel >> 8] lies in low..high, else 0.
void BilevelPixels(ImageView src, const u8* lut, i32 low, i32 high, u16* dst);

// True when every pixel is 0 or 65535.
bool IsBilevelPixels(ImageView src);

enum class FillResult { kUnchanged, kFilled, kOutOfMemory };

// Fills the particle of the pixel (x, y) (the run of pixels equal to it,
// connected with `connectivity` 4 or 8) with `fill`. `box`, when given,
// receives the bounding box of the filled pixels (left, top, right, bottom),
// or (nx - 1, ny - 1, 0, 0) when nothing was filled. kUnchanged when the
// seed lies outside the plane or already holds `fill`; kOutOfMemory when
// the seed stack could not grow, the fill ending early.
FillResult FillParticlePixels(PixelPlane plane, i32 x, i32 y, i32 connectivity, u16 fill,
                              ImageRect* box);

// Erosion and dilation of a bilevel plane into `dst`: the neighbourhood is
// the pixel with its 4 or 8 neighbours (`connectivity`), neighbours outside
// the plane ignored. Erosion gives 0 where any pixel of it is 0, dilation
// 65535 where any is non-zero. `rowDone`, when given, sees each finished
// row: the first and last rows and columns come first, then the inner rows
// in order.
void ErodePixels(ImageView src, i32 connectivity, u16* dst, const PlaneRowSink& rowDone = {});
void DilatePixels(ImageView src, i32 connectivity, u16* dst, const PlaneRowSink& rowDone = {});

struct ParticleMeasure {
  u32 pixels = 0;
  f64 area = 0;       // pixels x dx x dy
  f64 perimeter = 0;  // sqrt(P4 x P8)
  ImageRect box{0, 0, -1, -1};
  bool complete = true;  // false when the fill ran out of memory
};

// Fills the particle under (x, y) with `label` (not its present value) and
// measures it: its pixels (those equal to `label` in its bounding box), its
// area and its perimeter, the geometric mean of its 4- and 8-boundary
// lengths. A boundary pixel adds dx when its right neighbour is in the
// particle, else dy when its lower one is, else hypot(dx, dy) when its
// lower-right one is. The particle keeps the label. A seed outside the
// plane or already holding the label measures nothing.
ParticleMeasure MeasureParticlePixels(PixelPlane plane, i32 x, i32 y, i32 connectivity, u16 label,
                                      f64 dx, f64 dy);

// The particles of a scan, in the order their first pixels come in the
// raster, in parallel arrays.
struct ParticleTable {
  std::vector<f64> area, perimeter;
  std::vector<u32> pixels;
  std::vector<i16> x0, y0, x1, y1;
  i32 Count() const { return static_cast<i32>(area.size()); }
  void Clear();
};

enum class ScanResult { kDone, kTooManyParticles, kOutOfMemory, kCancelled };

// Measures every particle of the plane (every non-zero pixel is a particle
// pixel) into `table`; the plane is left bilevel with every particle at
// 65535. More than kMaxParticles particles are refused (the table is left
// empty and the plane bilevel), as is a seed stack that cannot grow. `progress`, when given, sees
// each row as the scan reaches it and may answer false to stop (kCancelled, the table emptied and
// every particle pixel left at 65535).
ScanResult ScanParticlePixels(PixelPlane plane, i32 connectivity, f64 dx, f64 dy,
                              ParticleTable* table,
                              const std::function<bool(i32 row)>& progress = {});
