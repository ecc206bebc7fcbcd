// proclib's library-wide records, built when the library loads and
// destroyed when it unloads (after the mesh information record, in this
// order, destroyed in reverse): the particle dialog's record, the particle
// statistics record and the selected-item store of the host's item dialog;
// beside them the item dialog's pending request.
#pragma once
#include "vorlan/particle_records.h"
#include "vorlan/proclib_select_items.h"

// Texts empty, every other field zero.
extern wint_ParticleParamType ParticleParam;
// Five texts empty, rectangle empty, colour 0.
extern wint_ParticleSttsParamType ParticleSttsParam;
// Count 0, all rows empty.
extern wint_SelectItemCol SelectItemStore;

// What the host's item dialog is open for: set by the export that opens it
// (kind: 1 group plot of spectra, 2 reference spectra of the current item,
// 3 common Z scale of images; and the frame store it was opened over),
// (-1, -1) when none.
inline constexpr std::int32_t kSelectGroupPlot = 1;
inline constexpr std::int32_t kSelectReferenceSpectra = 2;
inline constexpr std::int32_t kSelectZScale = 3;
struct ItemSelectionRequestType {
  std::int32_t kind;
  std::int32_t frame;
};
extern ItemSelectionRequestType ItemSelectionRequest;
// Records the request of `kind` over the current frame store and asks the
// host to open its item dialog of that kind.
void OpenItemDialog(std::int32_t kind);
