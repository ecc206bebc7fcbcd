// scanlib's exports for the host's oscilloscope window and its parameter
// dialogue: the cycle of arming, taking and converting blocks, pause and
// finish, the parameter record kept as the "Oscilloscope" settings block,
// and the noise-analysis push-button (it shares the trace-source table).
#pragma once
#include <cstdint>

#include "vorlan/export.h"

struct wint_OscilParamType;  // the oscilloscope parameters (94 bytes), a stored format

VORLAN_EXPORT std::int32_t dl_InitOscil(std::uint32_t window);
VORLAN_EXPORT std::int16_t dl_StartOscilDA(wint_OscilParamType* param);
// data: 2 x points values, trace 0 then trace 1.
VORLAN_EXPORT std::int16_t dl_GetOscilData(std::int16_t* data, wint_OscilParamType* param);
VORLAN_EXPORT std::uint16_t dl_pb_OscilPause(std::uint16_t pause);
VORLAN_EXPORT std::int16_t dl_FinishOscil();
// The settings block with its selectable sources, sensitivities and time
// bases brought up to date, copied to the caller.
VORLAN_EXPORT void dl_GetOscilParam(wint_OscilParamType* param);
// Limits the caller's vertical offsets to -10..10 divisions, then keeps the
// record as the settings block.
VORLAN_EXPORT void dl_SetOscilParam(wint_OscilParamType* param);
VORLAN_EXPORT void dl_pb_NoiseAnalysis();
