// What scanlib's error routine asks of the board module and the start-up
// options: the data-acquisition board's name, which every driver-status
// message begins with, and the all-internal (offline) mode, in which
// ReportError stays silent. The board module and the start-up code install
// their answers; until then there is no board: the name is "DT3016" (the
// name before the board is initialised) and the offline mode is off.
#pragma once

namespace vorlan::scan {

struct ScanErrorHooks {
  const char* (*daq_board_name)() = nullptr;  // DAQBoardName; nullptr: "DT3016"
  bool (*all_internal_mode)() = nullptr;      // offline mode; nullptr: off
};

// Installs the hooks (a default-constructed set restores "no board").
void SetScanErrorHooks(const ScanErrorHooks& hooks);

}  // namespace vorlan::scan
