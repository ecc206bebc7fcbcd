// The scan-option exports' own service: the lock-in settings the library
// keeps, sent to the amplifier whole.
#pragma once

// Every stored setting of both lock-ins (the 5110) or the seven of the
// first (the 7265), sent to an open lock-in; the first switch-on of the
// lock-in signal and the scan options' initialisation bring the amplifier
// to the library's copy this way.
void SendStoredLockInSettings();
