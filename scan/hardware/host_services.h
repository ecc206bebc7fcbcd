// scanlib's answers to the host services of the shared modules.
#pragma once

// Fills the shared modules' host table with scanlib's callback wrappers.
void InstallScanHostServices();
