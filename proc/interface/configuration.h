// The whole processing configuration in the user settings file: the
// revision keys and the settings blocks of the library's modules, written
// and read in a fixed order, and the block of display settings
// ("Display Param") that this module assembles itself.
#pragma once
#include <cstddef>

#include "base/types.h"

// "Display Param" (262 bytes). Fields marked reserved are kept and restored
// but read by nothing else.
#pragma pack(push, 1)
struct DisplayParamRecord {
  f64 reserved0;
  f64 reserved8;
  i32 reserved16;
  i32 reserved20;
  i32 reserved24;
  i32 reserved28;
  f64 reserved32;
  f64 reserved40;
  f64 lightVerticalAngle;  // shaded relief, degrees from the vertical
  f64 lightAzimuth;        // degrees
  f64 lightX;              // light direction (recomputed when an image is shaded)
  f64 lightY;
  f64 lightZ;
  i32 reserved88;
  i32 reserved92;
  i32 displayDivisor;  // wint_DisplayParamType i16 at 24
  i32 ambientIntensity;
  i32 diffuseIntensity;
  f64 diffuseIntensityReal;
  i32 displaySize;        // 0: the image's own size; at most 512
  i32 annotationSwitch;   // packed display options >> 4
  i32 annotationVariant;  // packed display options & 15
  i32 colourTableNo;      // 0 to 7
  i32 writtenAsOne;       // not read back
  i32 displayMode;        // 0 to 4
  i32 scaleBarStyle;      // wint_DisplayParamType offset 30
  i32 displayFlag;        // cleared again after every read
  i32 fullDisplayOption;  // wint_DisplayParamType offset 391
  i32 plotWidth;          // wint_PlotParamType offsets 0 to 12
  i32 plotHeight;
  i32 plotLogX;
  i32 plotLogY;
  i32 plot22;  // wint_PlotParamType 16-bit fields at 22, 18, 20, 16
  i32 plot18;
  i32 plot20;
  i32 plot16;
  f32 plotXMin;
  f32 plotXMax;
  f32 plotYMin;
  f32 plotYMax;
  f32 plotXStep;
  f32 plotYStep;
  u8 subtractBackground[54];  // wint_SubtBckgrndParamType
};
#pragma pack(pop)
static_assert(sizeof(DisplayParamRecord) == 262);
static_assert(offsetof(DisplayParamRecord, reserved32) == 32);
static_assert(offsetof(DisplayParamRecord, lightVerticalAngle) == 48);
static_assert(offsetof(DisplayParamRecord, lightAzimuth) == 56);
static_assert(offsetof(DisplayParamRecord, lightX) == 64);
static_assert(offsetof(DisplayParamRecord, lightZ) == 80);
static_assert(offsetof(DisplayParamRecord, reserved88) == 88);
static_assert(offsetof(DisplayParamRecord, displayDivisor) == 96);
static_assert(offsetof(DisplayParamRecord, ambientIntensity) == 100);
static_assert(offsetof(DisplayParamRecord, diffuseIntensity) == 104);
static_assert(offsetof(DisplayParamRecord, diffuseIntensityReal) == 108);
static_assert(offsetof(DisplayParamRecord, displaySize) == 116);
static_assert(offsetof(DisplayParamRecord, annotationSwitch) == 120);
static_assert(offsetof(DisplayParamRecord, annotationVariant) == 124);
static_assert(offsetof(DisplayParamRecord, colourTableNo) == 128);
static_assert(offsetof(DisplayParamRecord, writtenAsOne) == 132);
static_assert(offsetof(DisplayParamRecord, displayMode) == 136);
static_assert(offsetof(DisplayParamRecord, scaleBarStyle) == 140);
static_assert(offsetof(DisplayParamRecord, displayFlag) == 144);
static_assert(offsetof(DisplayParamRecord, fullDisplayOption) == 148);
static_assert(offsetof(DisplayParamRecord, plotWidth) == 152);
static_assert(offsetof(DisplayParamRecord, plotLogY) == 164);
static_assert(offsetof(DisplayParamRecord, plot22) == 168);
static_assert(offsetof(DisplayParamRecord, plot16) == 180);
static_assert(offsetof(DisplayParamRecord, plotXMin) == 184);
static_assert(offsetof(DisplayParamRecord, plotYMax) == 196);
static_assert(offsetof(DisplayParamRecord, plotYStep) == 204);
static_assert(offsetof(DisplayParamRecord, subtractBackground) == 208);

// The record with the values a new library instance starts with.
DisplayParamRecord DefaultDisplayParam();
// The library's display settings as last collected or applied. The display
// settings whose modules keep them elsewhere (colour table, display flag)
// are copied in by CollectDisplayParam and out by ApplyDisplayParam; the
// others live here.
DisplayParamRecord& DisplayParam();
void CollectDisplayParam();
// Applies the record; a field that would index, size or divide out of range
// (colour table, display divisor, display size, display mode) is reset to
// its default first.
void ApplyDisplayParam();

// Sets the face name of a font record (DisplayFontType) to "MS Shell Dlg".
struct DisplayFontType;
void SetDefaultFontFace(DisplayFontType* font);

// Writes "Revision" "310", "Sub-Revision" "18" and the settings blocks in
// their order: "SPS Mapping Display", "Display Param", "Fonts", "Kernel 3x3",
// "Kernel 5x5", "Elastic Modulus", "Multi Spec Plot", "LUT0" to "LUT6".
void StoreConfigurationToDisk();
// Reads the blocks back. Without revision keys (a new user) the current
// settings are stored as the new file; a revision other than 310 is
// reported (0x801A) and nothing is read. A block that cannot be read keeps
// its current settings.
void RetrieveConfigurationFromDisk();
