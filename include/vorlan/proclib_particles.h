// proclib's exports of particle analysis: the particle dialog's record, the
// bilevel particle image made from a threshold window on the display
// levels of the image the dialog was opened on, its cleaning (erode,
// dilate, isolate, shoot), the statistics dialog's record and list rows,
// the statistics file and histogram, and the pointer answers on the
// particle view.
#pragma once
#include <cstdint>

#include "vorlan/export.h"
#include "vorlan/particle_records.h"

VORLAN_EXPORT void dl_ErodeBilevelImage();
VORLAN_EXPORT void dl_DilateBilevelImage();
VORLAN_EXPORT void dl_IsolateBilevelImage();
// Ask the host for pointer answers on the particle view: mode 18 removes
// the particle under the pointer, mode 26 selects it.
VORLAN_EXPORT void dl_ShootObjects();
VORLAN_EXPORT void dl_pb_ParticleSttsChoose();
VORLAN_EXPORT void dl_ToggleConnectivity();
VORLAN_EXPORT std::int16_t dl_GetConnectivity();
// 1 written (or no particles), 0 not written.
VORLAN_EXPORT std::int32_t dl_WriteObjectStatistics(const char* path);
VORLAN_EXPORT void dl_pb_DisplayParticleHist();
// Show their names in a message box and do nothing else.
VORLAN_EXPORT void dl_GetObjectStatistics();
VORLAN_EXPORT void dl_CompileObjectStatistics();
VORLAN_EXPORT void dl_StatisticsHistogram();

// The host's pointer answers (x, y in the 256 x 256 particle view).
VORLAN_EXPORT std::int32_t dl_ParticlePointer_Callback(std::int16_t mode, std::int16_t x,
                                                       std::int16_t y, std::int16_t buttons);

VORLAN_EXPORT void dl_GetParticleParam(wint_ParticleParamType* record);
VORLAN_EXPORT void dl_SetParticleParam(wint_ParticleParamType* record);
VORLAN_EXPORT void dl_GetParticleSttsParam(wint_ParticleSttsParamType* record, std::int16_t init,
                                           std::int16_t fin);
VORLAN_EXPORT void dl_SetParticleSttsParam(wint_ParticleSttsParamType* record);
// The five column texts of statistics row `row` (from 1): 4 past the last
// row, 1 for the row of the selected particle (row 1 when none is
// selected), else 2.
VORLAN_EXPORT std::int16_t dl_ParticleSttsGetDesc(std::int16_t row, HostString* columns);

// Reports the internal error "Should not execute dl_GenerateBilevelImage()":
// the particle dialog makes its bilevel image itself.
VORLAN_EXPORT void dl_GenerateBilevelImage();
