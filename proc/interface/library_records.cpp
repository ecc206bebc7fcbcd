#include "proc/interface/library_records.h"

// One translation unit keeps their construction order (and so the reverse
// order of destruction at unload). All three are constant-initialised.
constinit wint_ParticleParamType ParticleParam{};
constinit wint_ParticleSttsParamType ParticleSttsParam{};
constinit wint_SelectItemCol SelectItemStore{};

constinit ItemSelectionRequestType ItemSelectionRequest{-1, -1};
