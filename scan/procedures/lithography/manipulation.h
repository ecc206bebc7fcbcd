// The steps every lithography and manipulation job shares: moving the
// probe slowly or at once, switching the main sample/hold, the job's start
// and end walks, the controller bits, and the dialog the job draws into
// and writes its texts on.
#pragma once
#include "base/types.h"
#include "platform/device_context.h"
#include "vorlan/scanlib_lithography.h"

namespace vorlan::platform {
class Dialog;
}

// Spot units run 0..1023.
inline constexpr i32 kLastSpot = 1023;

// Scan-enable set first with `keep_scanning`; one spot unit per 4 ms to
// (x, y) with the tip marker following; scan-enable cleared afterwards
// without `keep_scanning`; the marker shown at (x, y).
void InitManipulationPosition(u16 x, u16 y, bool keep_scanning);
// Spot X and Y written at once and the marker shown there; a position
// beyond the spot range is taken at its edge.
void SetManipulationPosition(i32 x, i32 y);
// Sets the main sample/hold to `now` when it differs from `before`, then
// 10 ms pass.
void HoldSwitch(u32 now, u32 before);
// The four controller bits AddX, AddY, AddZ, AddB.
void SetAddBits(i32 add_x, i32 add_y, i32 add_z, i32 add_b);
// The bias in volts, written as whole mV.
void SetBiasVolts(f64 volts);

// The dialog of a running job: its client area (the device context) with
// the scale from spot units, and its text control.
class LithoDialog {
 public:
  LithoDialog(vorlan::platform::DeviceContext* dc, vorlan::platform::Dialog* dialog,
              int text_control);
  void Text(const char* text);
  // A point or a line at spot coordinates.
  void Point(f64 x, f64 y, vorlan::platform::Colour colour);
  void Line(f64 x0, f64 y0, f64 x1, f64 y1, vorlan::platform::Colour colour);
  vorlan::platform::DeviceContext* Dc() const { return dc_; }
  // Client pixels per spot unit's inverse: spot / scale = pixel.
  f64 ScaleX() const { return sx_; }
  f64 ScaleY() const { return sy_; }

 private:
  vorlan::platform::DeviceContext* dc_;
  vorlan::platform::Dialog* dialog_;
  int text_control_;
  f64 sx_ = 2.0, sy_ = 2.0;
};

inline constexpr vorlan::platform::Colour kGreen = vorlan::platform::Rgb(0, 255, 0);
inline constexpr int kLithoTextControl = 1042;

// The start of a vector or pulse job: the probe walks to (0, 0) with
// scanning enabled, showing its progress. The end: back to (0, 0) showing
// the marker, scanning disabled.
void JobStart(LithoDialog& dialog);
void JobEnd(LithoDialog& dialog);
