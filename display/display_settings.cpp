/*
 * Holds one private settings record that other modules read through a constant reference and
 * change through the setters, so a reader sees a new value at once. The render mode goes into the
 * working DisplayState instead, where it can follow the frame store.
 */
#include "display/display_settings.h"

#include "base/errors.h"
#include "display/frame_store.h"

namespace {
ImageDisplaySettings g_settings;
}  // namespace

u8 QuietFlag = 0;
u8 LoadingFlag = 0;

const ImageDisplaySettings& DisplaySettings() { return g_settings; }

bool SetDisplayDivisor(i32 divisor) {
  if (divisor < 1) {
    ReportError(kInternalError, "SetDisplayDivisor %d", static_cast<int>(divisor));
    return false;
  }
  g_settings.displayDivisor = divisor;
  return true;
}

void SetShadingLight(f64 verticalAngle, f64 azimuth, i32 ambient, i32 diffuse) {
  g_settings.lightVerticalAngle = verticalAngle;
  g_settings.lightAzimuth = azimuth;
  g_settings.ambientIntensity = ambient;
  g_settings.diffuseIntensity = diffuse;
}

// SetShadingLight leaves this vector alone; it changes only when the caller stores a newly
// computed one.
void StoreLightDirection(f64 x, f64 y, f64 z, f64 diffuseReal) {
  g_settings.lightX = x;
  g_settings.lightY = y;
  g_settings.lightZ = z;
  g_settings.diffuseIntensityReal = diffuseReal;
}

void SetScaleBarStyle(i32 style) { g_settings.scaleBarStyle = style; }

void SetMarkerSwitch(i32 on) { g_settings.markerSwitch = on; }
void SetFullDisplayOption(i32 option) { g_settings.fullDisplayOption = option; }
void SetColourSource(i32 source) { g_settings.colourSource = source; }

// The mode is unsigned, so a caller's -1 arrives as 4294967295 and is refused with the rest above
// 4.
bool SetRenderMode(u32 mode) {
  if (mode > 4) {
    ReportError(kInternalError, "SetRenderMode %d", static_cast<int>(mode));
    return false;
  }
  DisplayState.renderModeSetting = mode;
  return true;
}

void ResetDisplaySettings() {
  g_settings = ImageDisplaySettings{};
  QuietFlag = 0;
  LoadingFlag = 0;
}
