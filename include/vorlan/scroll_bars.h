// The slider record and the four scroll-bar callbacks that both libraries
// answer: the host reports every movement of a slider a library opened
// (ap_CreateSlider and its pair, triple, quad and offset forms) with the
// slider's id, a state value the library passes on, and the slider values.
// Each library's own header says which ids it opens.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vorlan/export.h"

// One slider as the library hands it to the host (ap_CreateSlider and its
// pair and triple): the range, the value, the caption and the texts at the
// two ends, the steps of a small and a large move and an enabled flag. The
// two trailing words are never both 0 when they reach the host.
#pragma pack(push, 1)
struct SliderBlock {
  float minimum;
  float maximum;
  float value;
  char caption[80];
  char minimumText[40];
  char maximumText[40];
  float smallStep;
  float largeStep;
  std::int16_t enabled;
  std::uint8_t reserved182[2];
  std::int32_t word1;
  std::int32_t word2;
};
#pragma pack(pop)
static_assert(sizeof(SliderBlock) == 192);
static_assert(offsetof(SliderBlock, value) == 8);
static_assert(offsetof(SliderBlock, caption) == 12);
static_assert(offsetof(SliderBlock, minimumText) == 92);
static_assert(offsetof(SliderBlock, maximumText) == 132);
static_assert(offsetof(SliderBlock, smallStep) == 172);
static_assert(offsetof(SliderBlock, largeStep) == 176);
static_assert(offsetof(SliderBlock, enabled) == 180);
static_assert(offsetof(SliderBlock, word1) == 184);
static_assert(offsetof(SliderBlock, word2) == 188);

// Returns 0.
VORLAN_EXPORT std::int16_t dl_Horz_Scroll_Bar1_Callback(std::int16_t id, std::int16_t state,
                                                        float value);
// The operation's answer; 1 for an unknown id.
VORLAN_EXPORT std::int16_t dl_Horz_Scroll_Bar2_Callback(std::int16_t id, std::int16_t state,
                                                        float low, float high);
// Four and five values (two sliders and a quad or offset group).
VORLAN_EXPORT std::int16_t dl_Horz_Vert_Scroll_Bar1_Callback(std::int16_t id, std::int16_t state,
                                                             float x1, float x2, float x3,
                                                             float x4);
VORLAN_EXPORT std::int16_t dl_Horz2_Vert_Scroll_Bar1_Callback(std::int16_t id, std::int16_t state,
                                                              float x1, float x2, float x3,
                                                              float x4, float x5);
