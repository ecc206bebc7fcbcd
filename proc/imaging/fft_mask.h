// The FFT filter's mask: one w x h block of bytes (0 outside the mask) held
// from its making until it is freed; w = h = 0 while there is none. It is
// edited as rings between two radii (in frequency units) or as circles
// picked on the spectrum, shown over the spectrum's display image, saved to
// and loaded from mask files, and applied to an FFT item by multiplying its
// complex data and display image with it. Mask rows and columns are those
// of the display image (zero frequency at (h/2, w/2)); complex element
// (r, c) lies under mask position ((r + h/2) mod h, (c + w/2) mod w). The
// mask is tied to a size, not to an item.
#pragma once
#include "base/types.h"
#include "vorlan/proclib_fft.h"

struct ImageHeaderType;

inline constexpr u8 kCodeApplyFftMask = 63;

// The centre and the circle point of the last circle picked, in the pixels
// of the displayed (reduced) mask.
extern i16 FFTWindowPointsX[2], FFTWindowPointsY[2];

// Makes a cleared mask; sizes outside 32..4096 are reported (0x8003) and
// become 128 x 128; an existing mask is reported and kept. Returns whether
// a mask exists afterwards.
bool GetMaskMem(i32 w, i32 h);
void FreeMaskMem();
bool IsMaskAllocated();
// The mask's bytes and size (null and 0 x 0 without one).
u8* MaskData();
i32 MaskWidth();
i32 MaskHeight();

// The window parameters the library keeps, and their values at load.
wint_FFTWinParamType& FFTWinParam();
void ResetFFTWinParam();
// The largest radius of the item's spectrum in the units of window type 1
// (units 0: cycles per unit of the second size pair, header 734 and 738) or
// 2 (units 1: cycles per scan-size unit): half the diagonal of the
// frequency plane, rounded up at the decimals GetDecimalPlaces gives. A
// scan size of 0 counts one cycle per pixel. False for units 0 when either
// value of the second size pair is 0 or less.
bool LargestRingRadius(const ImageHeaderType* im, i32 units, f64* radius);

// A cleared mask of the current FFT item's size (0x8302 without FFT data,
// 0x8304 when a mask exists), then the current window type added.
void NewFFTWindow();
// Adds the current window type to the mask (making it first when there is
// none): a ring of type 1 or 2, or the picking of circles for type 3.
void FFTWinAdd();
// A ring between radii r1 and r2 (0 <= r1 < r2 <= the largest radius, else
// 0x800E) written as 255 (add) or 0, then the masked display redrawn.
void AddFFTWindowRing(i32 add, i32 units, f64 r1, f64 r2);
// Shows the masked display and starts picking circles: centre, then a point
// of the circle, again and again until the pick is aborted; each circle is
// added (add non-zero) or removed, with its mirror through the centre.
void EditFFTWindow(i32 add);
// One picked circle (FFTWindowPoints) written as 255 (set) or 0, and its
// mirror; nothing without bit 0 of the flags. Returns the radius.
i32 AddMaskCircle(i16 flags, i32 set);
// Draws the spectrum of the current FFT item with the mask over it: the
// central 1/k of both enlarged k times. prepare sets the display up for the
// mask's size, finish draws the frame.
void ShowFFTMask(bool prepare, bool finish, i32 reduction);
// Multiplies the current FFT item's complex data and display image by the
// mask (0..255, not normalised); code 63.
void ApplyFFTMask();
void SaveFFTWindow(const char* path);
// Reads a mask file of the current FFT item's size into a new mask.
void OpenFFTWindow(const char* path);
// Asks "Erase Mask ?" and frees the mask on OK.
void CloseFFTWindow();

// Makes the end of the circle picks (types 16 and 25) edit the mask (the
// start-up calls it).
void InstallFftMaskPickOperations();
