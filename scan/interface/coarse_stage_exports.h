// The coarse-stage exports' own state: the kept drive record and the
// centring, polling and push-button flags.
#pragma once

// Back to the load-time state: all drives stopped, nothing centring.
void ResetCoarseStageExports();
