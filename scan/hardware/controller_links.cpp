/*
 * Holds one process-wide set of function pointers and answers each query through it, or with the
 * fallback while the pointer is null.
 */
#include "scan/hardware/controller_links.h"

namespace {
ControllerLinks g_links;

template <typename R>
R Ask(R (*fn)(), R fallback) {
  return fn ? fn() : fallback;
}
}  // namespace

// Replaces the whole set: to change one link, copy the current set and alter that.
void SetControllerLinks(const ControllerLinks& links) { g_links = links; }
const ControllerLinks& GetControllerLinks() { return g_links; }

i32 LinkedActiveDialogue() { return Ask(g_links.active_dialogue, 0); }
bool LinkedApproached() { return Ask(g_links.approached, false); }
bool LinkedOscilloscopeAcquiring() { return Ask(g_links.oscilloscope_acquiring, false); }
bool LinkedLMCMappingExists() { return Ask(g_links.lmc_mapping_exists, false); }
bool LinkedMaintenanceMode() { return Ask(g_links.maintenance_mode, false); }
