// The line profiles of the profile dialogs: the small image view with its
// information texts, the sampling of a line in data values, the line
// histogram, and the one computation that fills the host's profile record
// (lines, their roughness, markers, histograms, the power spectrum and the
// roughness of the whole image and of a selected area).
#pragma once
#include "base/types.h"

struct ImageHeaderType;
struct wint_ProfileType;
class HostString;

// Kinds of the profile computation.
inline constexpr i32 kProfileSingle = 1;
inline constexpr i32 kProfileMulti = 2;
inline constexpr i32 kProfileExtra = 4;
inline constexpr i32 kProfileArea = 8;

// The item (null: the current one, after an internal error) resized to h x h
// as view bytes 35 + lut / 2 (w should equal h), its title and its four
// information texts (each optional); `areaUnits` squares the size's unit.
// 0 done, 1 failed.
i32 GetImageData(ImageHeaderType* item, u8* view, i32 w, i32 h, HostString* title, HostString* info,
                 const char* areaUnits);

// Samples the line (pixels) over `width` pixels across it, resampled to n
// points: X the distance along it (physical with `physicalX`, else pixels),
// Z the mean raw value or (`physicalZ`) its data value. Either output may
// be null.
void ExtractProfileLine(const ImageHeaderType* item, i32 x0, i32 y0, i32 x1, i32 y1, i32 width,
                        f32* x, f32* z, i32 n, bool physicalX, bool physicalZ);

// The histogram of the raw values along the line of the item.
void ProfileHistogram(const ImageHeaderType* item, i32 x0, i32 y0, i32 x1, i32 y1, i32 width,
                      f32* histogram, f32* bearing, i32 samples, i32 bins);

// Fills the record for `kind` (single, multi, extra, area); with
// `initialise` the image view, information texts and whole-image figures
// are rebuilt too. `markers` are the three marker pairs (sample indices
// into line 1). 0 done, 1 when the image view failed.
i32 CalcProfileData(ImageHeaderType* image, wint_ProfileType* record, bool initialise, i32 kind,
                    const i32 (&markers)[3][2], const char* areaUnits);

// Load-time state: length unit nm, factor 1.
void ResetProfiles();
