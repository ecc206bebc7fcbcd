// The two-dimensional FFT of complex single-precision data in place: every
// row, then every column, transformed by the arithmetic of the 1-D kernel
// (base/fft.h), so each row and column result is bit for bit what FFT()
// gives for it. Rows and columns are transformed several at a time, one in
// each lane of a vector (4, 8 or 16 lanes by instruction set), from blocks
// gathered into contiguous memory, sixteen between progress reports.
#pragma once
#include <cstddef>

#include "base/types.h"

// Told after each block of rows or columns: `done` of `total` (ny + nx)
// rows and columns are finished. Answers false to cancel the transform.
struct Fft2DProgress {
  void* context = nullptr;
  bool (*step)(void* context, i32 done, i32 total) = nullptr;
};

// The instruction sets the transform is built for; the best one the
// processor has is used unless another is chosen (tests and the benchmark
// compare them). All give the same bits.
enum class Fft2DIsa { kBaseline, kAvx2, kAvx512 };
// False (nothing changed) when the processor lacks it.
[[nodiscard]] bool UseFft2DIsa(Fft2DIsa isa);

// Bytes of the work area FFT2D needs for a transform of 2^log2Nx columns by
// 2^log2Ny rows; 0 for sizes out of range.
std::size_t FFT2DWorkBytes(i32 log2Ny, i32 log2Nx);

// `data` holds ny rows of nx complex values, each (real, imaginary), with
// nx = 2^log2Nx and ny = 2^log2Ny (each from 1 to 12). forward != 0 is the
// forward transform (scaled by 1/nx per row and 1/ny per column), 0 the
// inverse. `work` is FFT2DWorkBytes of memory, any alignment. Returns false
// when cancelled (the data are then partly transformed) or when a size is
// out of range (nothing done).
[[nodiscard]] bool FFT2D(f32* data, void* work, i32 log2Ny, i32 log2Nx, i32 forward,
                         const Fft2DProgress* progress);
