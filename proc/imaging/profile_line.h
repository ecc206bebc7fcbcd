// The sampling of a straight line through an image: bilinear values along
// the line, averaged across it over a width, and the resampling of those
// samples to the number of points a caller wants. A kernel on a plane of
// raw values; the profile computation converts the values and lengths.
#pragma once
#include <vector>

#include "base/image_view.h"

// The samples of a line: about one per pixel of its length (at least 10),
// spread evenly from its first end point to its second, each the mean raw
// value at the points across the line; 0 where every point lies outside
// the plane.
struct LineSamples {
  std::vector<f32> z;
  f64 length = 0;  // in pixels
};

// Samples the line (x0, y0) - (x1, y1) (pixels) averaged over `width`
// pixels across it: offsets -w/2 .. w/2 with w = |width| (integer halves).
LineSamples SampleProfileLine(ImageView plane, f64 x0, f64 y0, f64 x1, f64 y1, i32 width);

// Resamples the m values of `a` to n: output j is the linear interpolation
// at m j / n (the last value past the end).
void ResampleProfile(const std::vector<f32>& a, f32* out, i32 n);

// The histogram of the raw values along the line, sampled at `samples`
// points, value v counting into bin v / 65535 x (bins - 1), with its
// bearing ratio; both cleared first; equal end points count nothing.
void ProfileHistogramPixels(ImageView plane, i32 x0, i32 y0, i32 x1, i32 y1, i32 width,
                            f32* histogram, f32* bearing, i32 samples, i32 bins);
