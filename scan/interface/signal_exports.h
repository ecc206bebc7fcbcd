// The indicator exports' own state: the last value each indicator showed.
#pragma once

// All three back to 0 (load time).
void ResetSignalExports();
