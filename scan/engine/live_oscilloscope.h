// The oscilloscope's part in the live display: while the oscilloscope is
// ready (no block acquisition of its own running) each new scan line of a
// source it shows goes to the host's line view as a trace, in the
// oscilloscope's screen units of that trace.
#pragma once

// Installs the live display's oscilloscope links.
void InstallLiveOscilloscope();
