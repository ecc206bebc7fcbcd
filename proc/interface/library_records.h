// proclib's library-wide records, built when the library loads and
// destroyed when it unloads (after the mesh information record, in this
// order, destroyed in reverse): the particle dialog's record, the particle
// statistics record and the selected-item store of the host's item dialog.
#pragma once
#include "vorlan/particle_records.h"
#include "vorlan/select_items.h"

// Texts empty, every other field zero.
extern wint_ParticleParamType ParticleParam;
// Five texts empty, rectangle empty, colour 0.
extern wint_ParticleSttsParamType ParticleSttsParam;
// Count 0, all rows empty.
extern wint_SelectItemCol SelectItemStore;
