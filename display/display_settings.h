// The library-wide settings of the image display, from the host's display
// parameters and the "Display Param" settings block, and the flags other
// modules raise while they work (the file finder's quiet flag, the loading
// flag of the find-file export).
//
// Every setter checks its value where it is set: a value that would divide
// by zero or place an image beyond the 512 x 512 frame is refused with an
// internal error (0x8003) and the old value is kept. Each returns true when
// the value was taken.
#pragma once
#include "base/types.h"

struct ImageDisplaySettings {
  i32 displayDivisor = 16;        // contour bands, at least 1
  f64 lightVerticalAngle = 45.0;  // degrees from the vertical
  f64 lightAzimuth = 45.0;        // degrees
  i32 ambientIntensity = 64;
  i32 diffuseIntensity = 128;
  // Computed by the renderer whenever it builds the shading table.
  f64 lightX = 0, lightY = 0, lightZ = 0;
  f64 diffuseIntensityReal = 128.0;
  i32 scaleBarStyle = 4;      // 8 none, 2 no horizontal bar, 1 no vertical bar
  i32 markerSwitch = 1;       // spectrum positions drawn on their image
  i32 fullDisplayOption = 0;  // 1: items are shown in the full view
  i32 colourSource = 0;       // 2: an item is shown in its own colour table
};

const ImageDisplaySettings& DisplaySettings();
bool SetDisplayDivisor(i32 divisor);
void SetShadingLight(f64 verticalAngle, f64 azimuth, i32 ambient, i32 diffuse);
void StoreLightDirection(f64 x, f64 y, f64 z, f64 diffuseReal);
void SetScaleBarStyle(i32 style);
void SetMarkerSwitch(i32 on);
void SetFullDisplayOption(i32 option);
void SetColourSource(i32 source);
// The render mode of the current frame store (0 look-up, 1 shaded relief,
// 2 to 4 contours).
bool SetRenderMode(u32 mode);

// Quiet flag: set while the file finder examines files; no information
// panel is built and outlines are drawn in overlay colour 16.
extern u8 QuietFlag;
// Set by the find-file export while it loads a found file.
extern u8 LoadingFlag;

// Back to the values at load.
void ResetDisplaySettings();
