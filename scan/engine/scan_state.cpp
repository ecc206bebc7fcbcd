#include "scan/engine/scan_state.h"

#include "platform/daq_board.h"
#include "scan/hardware/daq_board.h"

std::atomic<i32> ScanMode{kScanClosed};

i16 WindUpScan(void*, i16, i16) {
  if (DAQBoard.ad) {
    OLAbort(DAQBoard.ad);
    vorlan::platform::olDaFlushBuffers(DAQBoard.ad);
    ConfigureDAQBoard();
  }
  return 1;
}
