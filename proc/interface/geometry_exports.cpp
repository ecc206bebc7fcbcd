// The host's entry points to the geometric image operations and the size
// conversions: the trace, then the operation on the current item.
#include "proc/imaging/image_operations.h"
#include "proc/interface/proc_frame.h"
#include "vorlan/proclib_geometry.h"

using vorlan::proc::TraceExport;

// The readiness test precedes the trace here and in the entry points below, so a call that comes
// too early does not reach the operation. Nothing is returned, so the host learns no outcome from
// the call itself.
void dl_ImageMirrorY() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("DLL_ImageMirrorY");
  ImageMirrorY();
}

void dl_ImageMirrorX() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("DLL_ImageMirrorX");
  ImageMirrorX();
}

void dl_RotateImage90() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("DLL_RotateImage90");
  RotateImage90(0, 0);
}

void dl_RotateImage180() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("DLL_RotateImage180 ");
  RotateImage180(0, 0);
}

void dl_RotateImage270() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("DLL_RotateImage270 ");
  RotateImage270(0, 0);
}

// Unlike the fixed turns above, this passes no values on; the call hands over to
// PickRotationPoints.
void dl_RotateImageA() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("DLL_RotateImageA");
  PickRotationPoints();
}

void dl_TransposeImage() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("DLL_TransposeImage ");
  TransposeImage();
}

// As with dl_RotateImageA, the host supplies no values and the call hands over to the picking
// function.
void dl_ImageTranslate() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("DLL_ImageTranslate ");
  PickTranslateVector();
}

// Interpolation and padding take no size argument; each size has an entry point of its own, so a
// further size needs a further function here.
void dl_Interpolate128() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("DLL_Interpolate128 ");
  Interpolate128();
}

void dl_Interpolate256() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("DLL_Interpolate256 ");
  Interpolate256();
}

void dl_Interpolate512() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("DLL_Interpolate512 ");
  Interpolate512();
}

void dl_PadTo256Points() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("DLL_PadTo256Points ");
  PadTo256Points();
}

void dl_PadTo512Points() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("DLL_PadTo512Points ");
  PadTo512Points();
}
