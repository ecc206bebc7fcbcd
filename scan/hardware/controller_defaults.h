// The known state the controller and the library's controller settings are
// brought to each time the controller is opened: every register through its
// setter, in an order that matters (the scan area needs the clock and the
// scan range, the lift height the Z sensitivity, the bias sweep table the
// bias), the spectroscopy records and the live controller-state record.
// While the controller is closed or offline the port writes are skipped and
// only the library values change.
#pragma once
#include "base/types.h"

class CSPSDisplay;

// Runs the whole default sequence; stm_init calls it after zeroing the shadow.
void SendControllerDefaults();

// Empties the point list of a point-spectroscopy record: all 64 points at
// (-1, -1), count 0. A null record is reported.
void PSPS_RemoveAll(CSPSDisplay* psps);
