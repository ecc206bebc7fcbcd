// The threshold window of the current image: two host sliders give a lower
// and an upper physical value that the preview shows as a contrast change.
// The module is not built yet: its stand-in in
// missing_imaging_features.cpp refuses (base/missing_features.h).
#pragma once

// Opens the two sliders of the current image's threshold window.
void SetThresholdWindow();
