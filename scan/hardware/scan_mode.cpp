/*
 * Holds the scan state, closed at first, and a board-failure callback that does nothing until
 * installed.
 */
#include "scan/hardware/scan_mode.h"

std::atomic<i32> ScanMode{kScanClosed};

namespace {
void (*g_board_failure_wind_up)() = nullptr;
}  // namespace

void SetBoardFailureWindUp(void (*wind_up)()) { g_board_failure_wind_up = wind_up; }

void WindUpAfterBoardFailure() {
  if (g_board_failure_wind_up) g_board_failure_wind_up();
}
