// Clearing what writes cut short by a kill or a power loss left behind.
#pragma once

// Removes the temporary files of dead processes from the product folder and
// the stored data folder (start-up, after the settings are read).
void RemoveStaleScanFiles();
