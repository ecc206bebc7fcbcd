// The particle statistics: every particle of a bilevel item measured (area,
// pixel count, perimeter, bounding box), sorted, selected, written to a
// text file and counted into the histogram of the particle dialog. The
// statistics are the library's one set, from one compile to the next.
#pragma once
#include <string>

#include "base/types.h"
#include "proc/imaging/particle_kernels.h"

struct ImageHeaderType;
struct wint_ParticleParamType;
struct wint_ParticleSttsParamType;

// Sort orders of the statistics record.
inline constexpr u32 kSortNone = 1;
inline constexpr u32 kSortArea = 2;
inline constexpr u32 kSortPerimeter = 3;
inline constexpr u32 kSortShape = 4;

// Histogram properties of the particle record.
inline constexpr u32 kHistogramShape = 1;
inline constexpr u32 kHistogramPerimeter = 2;
inline constexpr u32 kHistogramArea = 4;

// Measures every particle of the item with the present connectivity (the
// scan shows its progress in the cancel dialog; Cancel leaves no
// statistics). `true` when the item was scanned; errors are reported.
bool ScanParticles(ImageHeaderType* item, ParticleTable* table);

// Frees the statistics and compiles them for the item: sorted by the
// record's order, its text emptied, a selection past the count dropped.
// The number of particles.
i32 CompileParticleStats(ImageHeaderType* item, wint_ParticleSttsParamType* record);
void FreeParticleStats();
i32 ParticleCount();

void SortParticles(u32 order);
// 0 with the values of particle n (scan order), 1 past the statistics (all
// outputs 0). The shape (area / perimeter squared) is 0 for a perimeter of 0.
i32 GetParticleValues(i32 n, f64* area, f64* pixels, f64* perimeter, f64* shape);
// The particle shown in sorted row `row`, or -1.
i32 GetSortedParticle(i32 row);
void SetSelectedParticle(i32 particle);
i32 GetSelectedParticle();
// The first particle, in statistics order, whose bounding box holds the
// pixel (x, y); -1 when none.
i32 FindParticleAt(i32 x, i32 y);
// The selected particle's rectangle in view units 0..255 and its colour;
// emptied (colour 0) for a particle outside the statistics.
void GetParticleRect(const ImageHeaderType* item, wint_ParticleSttsParamType* record, i32 particle);

// The five column texts of sorted row `row`: 2, or 4 past the last row
// (texts untouched).
i32 ParticleSttsDesc(i32 row, std::string columns[5]);

// Column separators of the statistics file.
inline constexpr i32 kSeparatorBlank = 0;
inline constexpr i32 kSeparatorComma = 1;
inline constexpr i32 kSeparatorTab = 2;
void SetParticleTextFormat(i32 separator, bool suppressHeader);

// Writes the statistics of the item's particles (scanned afresh, in scan
// order) to `path`; `areaUnits` is the suffix of the area column heads. 1
// when written, or when there are no particles (no file); 0 otherwise.
i32 WriteParticleStatistics(ImageHeaderType* item, const char* path, const char* areaUnits);

// The histogram of the record's property over the item's particles into the
// record (counts, bin labels, title).
void StatisticsHistogram(ImageHeaderType* item, wint_ParticleParamType* record);

// Load-time state: no statistics, no selection, tab separator with header.
void ResetParticleStatistics();
