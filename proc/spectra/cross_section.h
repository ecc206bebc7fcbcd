// Cross-sections of a force-curve mapping set: along a line across the
// image, every column shows how the measured value changes with the piezo
// displacement (upwards), lifted by the topography at that point, with the
// material below the surface and the depth of the LMC threshold hit in two
// marker levels. The line is a row or column chosen with a host slider, or
// a line from A to B picked with two clicks.
#pragma once
#include "base/types.h"

struct ImageHeaderType;
struct CITSHeaderType;
struct SliderBlock;

inline constexpr u16 kCrossSectionSliderX = 121;
inline constexpr u16 kCrossSectionSliderY = 122;

// The checks of every cross-section: an image (0x8300) with a set (0x8311)
// of force curves or LMC (0x8206); the image or null.
ImageHeaderType* CrossSectionImage();
// The slider of the X (rows) or Y (columns) cross-section to show with its
// id, or null when the checks failed.
const SliderBlock* CrossSectionSlider(bool rows);
// Starts the A-B pick.
void CrossSectionDisplayAB();
// Builds and shows the cross-section from A to B; event code 0 or 2 (a
// slider moving) leaves the item list as it was.
void CrossSectionDisplay(ImageHeaderType* image, i32 event, i32 xA, i32 yA, i32 xB, i32 yB);
// Slider `id`'s value as the line of its cross-section.
void CrossSectionSliderMoved(u16 id, i32 event, f32 value);

f32 SampleLineMinMax(const ImageHeaderType* image, i32 samples, i32 xA, i32 yA, i32 xB, i32 yB,
                     u16* minimum, u16* maximum);
i32 BilinearSample(const ImageHeaderType* image, f64 x, f64 y);
void GetCITSValueRange(const CITSHeaderType* set, f64* low, f64* high);

// The A-B pick's answer; called once at start-up.
void InstallCrossSectionPick();
