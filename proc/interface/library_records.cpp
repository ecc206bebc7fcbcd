#include "proc/interface/library_records.h"

#include "display/frame_store.h"
#include "proc/interface/ap_wrappers.h"

// One translation unit keeps their construction order (and so the reverse
// order of destruction at unload). All three are constant-initialised.
constinit wint_ParticleParamType ParticleParam{};
constinit wint_ParticleSttsParamType ParticleSttsParam{};
constinit wint_SelectItemCol SelectItemStore{};

constinit ItemSelectionRequestType ItemSelectionRequest{-1, -1};

void OpenItemDialog(std::int32_t kind) {
  const VFSType* vfs = CurrentVFS();
  ItemSelectionRequest = {kind, vfs != nullptr ? vfs->number : -1};
  ap_ShowSelectItemDialog(kind);
}
