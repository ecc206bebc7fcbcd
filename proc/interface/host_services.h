// proclib's answers to the host services of the shared modules.
#pragma once

// Fills the shared modules' host table with proclib's callback wrappers.
void InstallProcHostServices();
