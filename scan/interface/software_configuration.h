// The user section's parameter blocks as a whole: the controller state and
// its saved sets, the spectroscopy settings, oscilloscope, pre-scan, mapping
// display, display parameters, fonts, LM-cantilever parameters, colour tables and
// the amplifier unit's slider range. A user file without revision texts, or of a revision
// below 700, is replaced by the current settings.
#pragma once

void StoreSoftwareConfiguration();
void RetrieveSoftwareConfiguration();
