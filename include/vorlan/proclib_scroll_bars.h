// proclib's answers to the host's sliders: the host reports every movement
// of a slider the library opened (ap_CreateSlider, ap_CreateSliderPair,
// ap_CreateSliderTriple) with the slider's id, a state value it passes on
// to the operation, and the slider values.
//
// Ids: 117 the replay of a spectroscopy-mapping data set, 121 and 122 the X
// and Y cross-sections of the current image (one value each); 201 the
// threshold window (two values); 500 contrast, brightness and gamma (three
// values, or contrast and brightness as two).
#pragma once
#include <cstdint>

#include "vorlan/export.h"

// Returns 0.
VORLAN_EXPORT std::int16_t dl_Horz_Scroll_Bar1_Callback(std::int16_t id, std::int16_t state,
                                                        float value);
// The operation's answer; 1 for an unknown id.
VORLAN_EXPORT std::int16_t dl_Horz_Scroll_Bar2_Callback(std::int16_t id, std::int16_t state,
                                                        float low, float high);
VORLAN_EXPORT std::int16_t dl_Horz_Scroll_Bar3_Callback(std::int16_t id, std::int16_t state,
                                                        float contrast, float brightness,
                                                        float gamma);
// Sliders proclib never opens: they change nothing and return 1.
VORLAN_EXPORT std::int16_t dl_Horz_Vert_Scroll_Bar1_Callback(std::int16_t id, std::int16_t state,
                                                             float x1, float x2, float x3,
                                                             float x4);
VORLAN_EXPORT std::int16_t dl_Horz2_Vert_Scroll_Bar1_Callback(std::int16_t id, std::int16_t state,
                                                              float x1, float x2, float x3,
                                                              float x4, float x5);
// Reports the unexpected call and returns 0.
VORLAN_EXPORT std::int16_t dl_Horz_Vert_Scroll_Bar_Callback(std::int16_t id, std::int16_t state,
                                                            float x1, float x2);
