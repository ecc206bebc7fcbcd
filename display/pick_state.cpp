/*
 * Defines the shared pick record; Reset frees its buffer before the assignment overwrites the
 * pointer.
 */
#include "display/pick_state.h"

#include "base/memory.h"

PointSelectionState PointSelection;

void PointSelectionState::Reset() {
  efree(saveBuffer);
  *this = PointSelectionState{};
}
