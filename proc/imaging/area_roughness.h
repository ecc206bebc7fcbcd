// The roughness figures, surface and histogram of an image item's area in
// physical values: the kernels of roughness.h on the item's pixels, their
// raw results converted with the item's value conversion.
#pragma once
#include "base/image_view.h"
#include "proc/imaging/roughness.h"

struct ImageHeaderType;

struct AreaFigures {
  f64 mean = 0, rq = 0, ra = 0, rz = 0, rzjis = 0;
  PeakPosition peaks[10];
};

// The area (inclusive; null: the whole image) clamped to the image and
// ordered.
ImageRect ItemArea(const ImageHeaderType* item, const ImageRect* area);

// The mean is a data value; Ra, Rq and Rzjis are spreads, scaled by the
// data step of one raw unit; Rz is the value of the highest pixel less that
// of the lowest. With `withRzjis` the ten-point height is found, the host's
// progress display showing the passes.
AreaFigures AreaRoughness(const ImageHeaderType* item, const ImageRect* area, bool withRzjis);

// The triangulated surface S of the area and its ratio to the projected
// area of the cells it covers (0 without both scan sizes, or for an area of
// no cells).
void SurfaceArea(const ImageHeaderType* item, const ImageRect* area, f64* s, f64* ratio);

// The histogram of raw values over columns x0..x1 - 1 and rows y0..y1 - 1
// (256 bins or `bins`) with its bearing ratio.
void HistogramBearing(const ImageHeaderType* item, i32 x0, i32 y0, i32 x1, i32 y1, f32* histogram,
                      f32* bearing, i32 bins);
