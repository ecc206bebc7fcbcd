// proclib's answers to the host's sliders: the host reports every movement
// of a slider the library opened (ap_CreateSlider, ap_CreateSliderPair,
// ap_CreateSliderTriple) with the slider's id, a state value it passes on
// to the operation, and the slider values.
//
// Ids: 117 the replay of a spectroscopy-mapping data set, 121 and 122 the X
// and Y cross-sections of the current image (one value each); 201 the
// threshold window (two values); 500 contrast, brightness and gamma (three
// values, or contrast and brightness as two). proclib opens no slider that
// reports through dl_Horz_Vert_Scroll_Bar1_Callback or
// dl_Horz2_Vert_Scroll_Bar1_Callback: those change nothing there and return 1.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vorlan/export.h"
#include "vorlan/scroll_bars.h"

// Id 500: the three sliders' values in their order (brightness, contrast,
// gamma); the state 0 previews, 1 applies, 2 cancels.
VORLAN_EXPORT std::int16_t dl_Horz_Scroll_Bar3_Callback(std::int16_t id, std::int16_t state,
                                                        float brightness, float contrast,
                                                        float gamma);
// Reports the unexpected call and returns 0.
VORLAN_EXPORT std::int16_t dl_Horz_Vert_Scroll_Bar_Callback(std::int16_t id, std::int16_t state,
                                                            float x1, float x2);
