// The display as one subsystem at start-up and in tests: every display
// module's state record back at its load-time values (settings, display
// parameters, frame stores, primitives, graphics and charts, spectrum plot, pick dispatch,
// information lines, prepared image, row renderer, full-view clip marks).
// Records are assigned, never moved, so a pointer handed out earlier still
// names the same storage. Nothing is drawn and the host is not called.
#pragma once

void ResetDisplay();
