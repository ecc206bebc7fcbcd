// Frame capture: what the host's current frame shows, the whole frame or a
// 256 x 256 part of it, read back row by row and made a new image item,
// either as grey levels or keeping the displayed colours.
#pragma once
#include "base/types.h"

// Part codes: 0 and 6 the whole frame (512 x 512); 1 to 4 the quarters
// (top left, top right, bottom left, bottom right); 5 the centre square
// (128, 128) to (383, 383). With keepColours every palette index i becomes
// the pixel i * 256 (the item's displayOption says so); without, grey levels
// 35 to 162 become 0 to 65024 ((2i - 70) * 256, kept to 16 bits) and the
// indices below 35 become 0. The user titles the item ("Frame store"); 1
// when it was made and is current, 0 when the title was refused or the part
// code or an allocation failed (reported, no item left).
[[nodiscard]] i16 StoreFrameStore(i16 part, i16 keepColours);

// The user's capture of frame part n (1 to 6, the part code n - 1): asks
// whether to keep the colours (Cancel ends it), then captures and logs
// "Load '<title>' from frame store.". A number outside 1 to 6 does nothing
// after the question.
void LoadFromFrameStore(i16 n);
