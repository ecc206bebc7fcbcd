// The two interactive ways through all images of a spectroscopy-mapping
// set: the paged display (tiles of 64 or 128 pixels, paged with the wheel or
// clicks, the information of the image under the pointer) and the replay
// (one image at a time at full size, chosen with a host slider by voltage
// or by number). Each step arrives as a separate call from the host, so both
// keep their state in one module-wide record each.
#pragma once
#include "base/types.h"

struct SliderBlock;

// Starts the paged display of the current set with tiles of `tileSize`.
void CITSDisplayXxY(i32 tileSize);
// One pointer event (buttons bit 0 a click, bit 2 finishing); 1 when the
// paged display has finished, else 0.
i16 DoCITSDisplayXxY(i16 buttons, i16 x, i16 y, i32 wheel);

// Sets up the replay slider; the block the host is to show with id 117, or
// null when the checks failed (reported).
inline constexpr u16 kReplaySliderId = 117;
const SliderBlock* CITSRapidReplay();
// One slider event; finish non-zero on the last (the slider closed).
void ReplayCITS(f32 position, i32 finish);

// The paged display's answer to its pick type; called once at start-up.
void InstallMappingDisplayPick();
// Both back to their state at load (a replay's row buffer is released).
void ResetMappingReplay();
