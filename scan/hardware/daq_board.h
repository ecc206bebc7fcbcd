// The one data-acquisition board of scanlib: finding and typing it, its A/D,
// D/A and digital-output subsystems in single-value mode, the guarded single
// A/D reads and D/A writes, the status check and the subsystem abort. In the
// offline (all-internal) mode nothing touches the board: every operation
// succeeds at once and the board counts as a DT3016.
#pragma once
#include <memory>

#include "base/types.h"
#include "platform/daq_board.h"
#include "scan/hardware/owned_lock.h"

using vorlan::platform::OlHandle;
using vorlan::platform::OlStatus;

// The board type, from the board's name.
enum DAQBoardType : i32 {
  kDT2821 = 0,
  kDT2827 = 1,
  kDT3016 = 2,
  kDT3034 = 3,
};

// The A/D format read back by ConfigureDAQBoard.
struct ADFormatType {
  u32 encoding = 200;   // 200 offset binary, 201 two's complement
  i32 resolution = 16;  // bits
  i32 max_mv = 10000;   // input range in millivolts
  i32 min_mv = -10000;
  i32 low_code = 0;  // lowest and highest code
  i32 high_code = 65535;
  i32 shift = 0;  // 16 - resolution: scales codes to 16 bits
};

struct DAQBoardState {
  char name[80] = "DT3016";  // DAQBoardName: every driver-status text names it
  i32 type = kDT3016;        // DAQBoardType
  OlHandle device = 0;
  OlHandle ad = 0;                     // A/D element 0
  OlHandle da = 0;                     // D/A element 0
  OlHandle dout = 0;                   // digital output element 0: the controller port
  std::unique_ptr<OwnedLock> ad_lock;  // single A/D use (50 ms)
  std::unique_ptr<OwnedLock> da_lock;  // D/A writes (50 ms)
  ADFormatType ad_format;
  f64 max_clock_hz = 100000.0;  // A/D capability "maximum throughput"
};

extern DAQBoardState DAQBoard;

// AL_DAC_VALUE's result when the D/A lock could not be had within 50 ms:
// nothing was written ("Subsystem in use").
inline constexpr OlStatus kDacBusy = 0x14;

// The board type that a board name gives, or -1 when it names none.
i32 DAQBoardTypeFromName(const char* name);

i32 InitialiseDAQBoard();  // 0 success, 1 failure
OlStatus ConfigureDAQBoard();
i32 CloseDAQBoard();  // 0 success, 1 failure

// Enumerates the boards and opens the first that initialises; always 0 (the
// device handle tells whether a board was opened).
OlStatus OLInitBoard(char* board_name /* 80 characters */, OlHandle* device);
// The enumeration record and callback.
struct OLEnumRecord {
  OlHandle device = 0;
  OlStatus status = 0;  // of the last attempt to open a board
  char board[80] = {};
  char driver[80] = {};
};
int OLEnumBoardProc(const char* board, const char* driver, void* record);

// Single A/D reads. LockADC gives 0 with the lock held, 1 when busy, or the
// status of a failed set-up; ReadADCSingle runs under that lock.
i32 LockADC();
OlStatus ReadADCSingle(u16 channel, u16 gain, i32* value);
i32 UnlockADC();  // 1 when the calling thread did not hold the lock
// 0 only when a value was read: else LockADC's answer, or the status of the
// read the board failed (its value stays the 0x8000 preset).
i32 ReadADCValue(u16 channel, u16 gain, i32* value);
// Single reads (and their set-ups) the board failed since the library
// loaded, each reported through the catalogue where it failed; a busy A/D
// is no failure. A procedure that reads many values compares the count
// before and after.
u32 FailedADCReads();
// A read with its own single-value set-up, under a lock its caller holds.
OlStatus AL_ADC_VALUE(u16 channel, u16 gain, i32* value);
// Guarded D/A write; status 91 is retried up to four attempts.
OlStatus AL_DAC_VALUE(u16 channel, const i32* value);

// Reports a failing status as 0x7000 + status; a fatal one winds the scan up
// and leaves it aborted. Returns the status (0 offline).
OlStatus CheckOLError(i32 site, i32 fatal, OlStatus status);
// Aborts a running acquisition; "not running" counts as success.
OlStatus OLAbort(OlHandle subsystem);

// Installs the board's answers for the error catalogue (board name and the
// offline mode).
void InstallBoardErrorHooks();
