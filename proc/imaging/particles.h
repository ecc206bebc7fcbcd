// Particle detection on data items: the bilevel image of a threshold window
// on the display levels, its test, the connectivity setting, the fill of
// one particle, erosion, dilation, the removal of small particles and of a
// particle picked with the pointer. The kernels are particle_kernels.h; the
// statistics particle_statistics.h.
#pragma once
#include <functional>

#include "base/types.h"

struct ImageHeaderType;

inline constexpr u8 kCodeIsolate = 109;
inline constexpr u8 kCodeBilevel = 110;
inline constexpr u8 kCodeErode = 111;
inline constexpr u8 kCodeDilate = 112;

// A new bilevel item after the source (pixels 65535 where the display level
// lies in low..high, else 0; identity display table), or null ("No images
// in memory" for a source that is not an image). The new item has the
// source's history and the code "Bilevel"; the source is unchanged. It does
// not become current.
ImageHeaderType* GenerateBilevelImage(ImageHeaderType* src, i32 low, i32 high);

// True when every pixel of the item is 0 or 65535; with `report` a failure
// reports "Image not bilevel". The answer for an item is kept until another
// item is tested; a null item gives the kept answer.
bool IsBilevelImage(const ImageHeaderType* item, bool report);

// 4 or 8; another value is an internal error and keeps the setting.
void SetConnectivity(i32 connectivity);
i32 GetConnectivity();
// Switches 4 and 8 and says so in the command log.
void ToggleConnectivity();

// The span fill of the particle at (x, y) with `fill`: 1 when filled, 0
// when the seed already held it; the bounding box (each optional). A seed
// stack that cannot grow reports "Not enough memory" and ends the fill.
i32 FillParticle(ImageHeaderType* item, i32 x, i32 y, i32 connectivity, u16 fill, i32* x0, i32* x1,
                 i32* y0, i32* y1);

// Erosion and dilation in place with the present connectivity, drawn row by
// row; the statistics of the item are compiled again afterwards.
void ErodeBilevelImage(ImageHeaderType* item);
void DilateBilevelImage(ImageHeaderType* item);

// Asks for the smallest particle size in pixels (true when answered; the
// answer in `pixels`).
using AskParticleSize = std::function<bool(i32* pixels)>;
// Removes, in place, every particle of at most the answered number of
// pixels. 1 when done.
i32 IsolateParticles(ImageHeaderType* item, const AskParticleSize& ask);

// True for an image item; otherwise "No images in memory" is reported.
bool RequireImage(const ImageHeaderType* item);

// The particle image's checks before the host is asked for pointer answers:
// an image ("No images in memory") and bilevel ("Image not bilevel").
bool CheckParticleImage(const ImageHeaderType* item);

// The pointer answers on the particle image (view units 0..255): without
// the first button 1 and nothing done; else the particle under the pointer
// is removed (shoot) or selected (choose), and 0. A pointer off every
// particle reports "No particles in image".
i16 ShootParticle(ImageHeaderType* item, i32 x, i32 y, i32 buttons);
i16 DoChooseObject(ImageHeaderType* item, i32 x, i32 y, i32 buttons);

// Load-time state: connectivity 4, no item tested.
void ResetParticleDetection();
