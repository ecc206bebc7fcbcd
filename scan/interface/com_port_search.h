// The search for the serial instruments on COM1 to COM4: which ports exist,
// whether the lock-in amplifier and the sample temperature controller answer
// on the ports the device options give them, and moving an instrument whose
// port is missing to one that exists. The result is kept in the device
// options (port presence and device kind per port, the two port numbers and
// the two on-COM words).
#pragma once
#include "base/types.h"
#include "vorlan/scanlib_instrument.h"

// Opens the lock-in amplifier on its COM port; the lock-in status word
// (1 when it answered).
i16 CheckComPortDevices();
// 1 when the Mirel6 temperature controller answers on COM `port` (it is
// closed again in every case).
i16 OpenMirel6(u16 port);
