/*
 * Opens one data-acquisition board, sets up its subsystems and carries the single A/D reads and
 * D/A writes, with all handles, the input format and the two locks kept in DAQBoard.
 * InitialiseDAQBoard must run first: it finds the board, stores its type, configures it and
 * creates the locks last. Reads then go through LockADC, ReadADCSingle and UnlockADC, which
 * ReadADCValue chains, while AL_DAC_VALUE takes the D/A lock itself. Driver statuses pass through
 * CheckOLError, which reports failures and hands the status back, so callers can test its result
 * directly.
 */
#include "scan/hardware/daq_board.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "base/errors.h"
#include "base/messages.h"
#include "base/timers.h"
#include "platform/clock.h"
#include "platform/ui.h"
#include "scan/hardware/controller_port.h"
#include "scan/hardware/message_ring.h"
#include "scan/hardware/option_flags.h"
#include "scan/hardware/raw_conversion.h"
#include "scan/hardware/scan_error_hooks.h"
#include "scan/hardware/scan_mode.h"

namespace ol = vorlan::platform;

DAQBoardState DAQBoard;

namespace {

// Counted from every thread that reads (the host's, the workers').
std::atomic<u32> g_failed_reads{0};

bool Offline() { return AllInternalFlag.load() != 0; }
bool Debug() { return DebugFlag.load() != 0; }
// Decides both the extra set-up in ConfigureDAQBoard and the code width in AL_DAC_VALUE, so
// DAQBoard.type has to be right before either runs.
bool SixteenBitController() { return DAQBoard.type == kDT3016 || DAQBoard.type == kDT3034; }

// A null text becomes an empty string, and a long one is cut to 79 characters plus the terminator.
void CopyName(char (&out)[80], const char* text) {
  std::snprintf(out, sizeof out, "%s", text ? text : "");
}

// The offline fixed A/D format.
void SetOfflineFormat() { DAQBoard.ad_format = ADFormatType{}; }

// Asks whether to run without the board from now on; either answer fails
// this start-up.
void AskForOfflineMode() {
  auto& ui = ol::GetUi();
  const int answer = ui.MessageBox(
      "DT-Open Layers board was not found.\nDo you want to use Vorlan in the OFFLINE mode?",
      "Vorlan", ol::kMbYesNo | ol::kMbIconHand);
  if (answer == ol::kIdYes) {
    // Changes the option record in place, applies the mode to the running process and then saves
    // the record, so that the choice also holds at the next start.
    OptionFlagParamType* flags = dl_GetOptionFlagParamPtr();
    flags->flag[kOptionAllInternal] = 1;
    dl_CheckOptionFlagParam(flags);
    SetAllInternalForRun();
    dl_SaveOptionFlagParam();
    ui.MessageBox(
        "Vorlan will run in the OFFLINE mode after it has been restarted. Please restart Vorlan "
        "now.\n\nTo disable the OFFLINE mode, please uncheck the /INTSPM flag in the Management "
        "tab window of the Vorlan Properties dialog.\n",
        "Vorlan", ol::kMbOk | ol::kMbIconAsterisk);
  } else {
    ui.MessageBox(
        "Vorlan cannot start up.\nPlease restart after installing the DT-Open Layers board "
        "completely.",
        "Vorlan", ol::kMbOk | ol::kMbIconHand);
  }
}

const char* BoardNameHook() { return DAQBoard.name; }
bool OfflineHook() { return AllInternalFlag.load() != 0; }

}  // namespace

void InstallBoardErrorHooks() {
  vorlan::scan::ScanErrorHooks hooks;
  hooks.daq_board_name = BoardNameHook;
  hooks.all_internal_mode = OfflineHook;
  vorlan::scan::SetScanErrorHooks(hooks);
}

// Matches a model number anywhere in the name, so "DT3016(00)" gives kDT3016, which is 2. Null is
// tested first because strstr must not receive it.
i32 DAQBoardTypeFromName(const char* name) {
  if (!name) return -1;
  if (std::strstr(name, "DT2827")) return kDT2827;
  if (std::strstr(name, "DT2821")) return kDT2821;
  if (std::strstr(name, "DT3016")) return kDT3016;
  if (std::strstr(name, "DT3034")) return kDT3034;
  return -1;
}

// A non-zero result asks the driver for the next board, 0 ends the enumeration. The search
// therefore goes on while no handle has been obtained, and the record keeps the names and status
// of the last board tried. Without a record there is nowhere to put a handle, so it stops at once.
int OLEnumBoardProc(const char* board, const char* driver, void* record) {
  auto* rec = static_cast<OLEnumRecord*>(record);
  if (!rec) return 0;
  CopyName(rec->board, board);
  CopyName(rec->driver, driver);
  rec->status = ol::olDaInitialize(rec->board, &rec->device);
  return rec->device == 0;
}

OlStatus OLInitBoard(char* board_name, OlHandle* device) {
  OLEnumRecord rec;
  const OlStatus status = ol::olDaEnumBoards(OLEnumBoardProc, &rec);
  // Cleared before any early return, so a caller that sees status 0 can still tell from the zero
  // handle that nothing was opened.
  if (device) *device = 0;
  if (status != 0) {
    char text[80];
    ol::olDaGetErrorString(status, text, sizeof text);
    ol::GetUi().MessageBox(text, "Error", ol::kMbOk | ol::kMbIconExclamation);
    return 0;
  }
  if (rec.device == 0) {
    ol::GetUi().MessageBox(" No Open Layer boards!!!", "Error", ol::kMbOk | ol::kMbIconExclamation);
    return 0;
  }
  if (board_name) std::snprintf(board_name, 80, "%s", rec.board);
  if (device) *device = rec.device;
  return 0;
}

// With the controller closed this succeeds without looking for a board. Offline it only sets the
// type and name and drops the locks, which the offline paths do not use. Otherwise each step
// depends on the one before, and the first failure ends the start-up with 1.
i32 InitialiseDAQBoard() {
  // Comes first so that a failure reported further down can already name the board and know the
  // offline mode.
  InstallBoardErrorHooks();
  if (!ControllerOpen.load()) return 0;
  if (Offline()) {
    if (Debug()) TracePrintf("INTERNAL_SPM\n");
    DAQBoard.ad_lock.reset();
    DAQBoard.da_lock.reset();
    DAQBoard.type = kDT3016;
    CopyName(DAQBoard.name, "DT3016");
    return 0;
  }
  char name[80] = {};
  OlHandle device = 0;
  const OlStatus status = CheckOLError(500, 0, OLInitBoard(name, &device));
  if (status != 0 || device == 0) {
    AskForOfflineMode();
    return 1;
  }
  DAQBoard.device = device;
  TracePrintf("D/A Board name: '%s'.\n", name);
  const i32 type = DAQBoardTypeFromName(name);
  if (type < 0) {
    TracePrintf("Invalid dt2821 board type\n");
    ReportError(err::kDt2821Configuration);
    return 1;
  }
  // Must be stored before ConfigureDAQBoard, which chooses the 16-bit set-up from it.
  DAQBoard.type = type;
  if (Debug()) {
    if (type == kDT2827)
      TracePrintf("DT 2827\n");
    else if (type == kDT2821)
      TracePrintf("DT2821\n");
    else
      TracePrintf("%s\n", name);
  }
  // Indexed by DAQBoardType, so the order must follow the enumerators: 0 is DT2821 and 1 is
  // DT2827, unlike the order of the tests in DAQBoardTypeFromName.
  static constexpr const char* kNames[] = {"DT2821", "DT2827", "DT3016", "DT3034"};
  CopyName(DAQBoard.name, kNames[type]);

  if (CheckOLError(501, 0, ol::olDaGetDASS(device, ol::kOlSsDout, 0, &DAQBoard.dout))) return 1;
  if (CheckOLError(502, 0, ol::olDaGetDASS(device, ol::kOlSsAd, 0, &DAQBoard.ad))) return 1;
  if (CheckOLError(503, 0, ol::olDaGetDASS(device, ol::kOlSsDa, 0, &DAQBoard.da))) return 1;
  if (CheckOLError(504, 0, ConfigureDAQBoard())) return 1;
  if (CheckOLError(510, 0, ol::olDaPutSingleValue(DAQBoard.dout, 0, 0, 1.0))) return 1;
  f64 max_hz = 0.0;
  // A board that does not answer this query keeps the previous limit, 100000 Hz by default, and
  // the start-up goes on.
  if (CheckOLError(511, 0, ol::olDaGetSSCapsEx(DAQBoard.ad, ol::kOlCapMaxThroughput, &max_hz)) == 0)
    DAQBoard.max_clock_hz = max_hz;
  // Created only after every required step has worked. While a lock is null, LockADC answers 1 and
  // AL_DAC_VALUE answers kDacBusy, so on a first start nothing reaches a half-configured subsystem
  // through them.
  DAQBoard.ad_lock = std::make_unique<OwnedLock>();
  DAQBoard.da_lock = std::make_unique<OwnedLock>();
  return 0;
}

OlStatus ConfigureDAQBoard() {
  if (Offline()) {
    SetOfflineFormat();
    return 0;
  }
  OlStatus last = 0;
  // Remembers the latest failure without stopping, so the remaining settings are still tried and
  // the input format is still filled in. The caller gets one status for the whole set-up.
  auto step = [&last](OlStatus s) {
    if (s) last = s;
  };
  for (OlHandle ss : {DAQBoard.ad, DAQBoard.da}) {
    step(ol::olDaReset(ss));
    step(ol::olDaSetDataFlow(ss, ol::kOlSingleValue));
    step(ol::olDaConfig(ss));
  }
  step(ol::olDaReset(DAQBoard.dout));
  step(ol::olDaSetDataFlow(DAQBoard.dout, ol::kOlSingleValue));
  if (SixteenBitController()) step(ol::olDaSetResolution(DAQBoard.dout, 16));
  step(ol::olDaConfig(DAQBoard.dout));
  OLInitMessageQueue(0, 0, 0);
  if (SixteenBitController()) {
    step(ol::olDaSetChannelType(DAQBoard.ad, ol::kOlDifferential));
    step(ol::olDaSetClockSource(DAQBoard.ad, ol::kOlExternalClock));
    step(ol::olDaSetTrigger(DAQBoard.ad, ol::kOlSoftwareTrigger));
    step(ol::olDaSetRange(DAQBoard.ad, 10.0, -10.0));
    step(ol::olDaSetEncoding(DAQBoard.ad, ol::kOlOffsetBinary));
  }
  ADFormatType& f = DAQBoard.ad_format;
  // Starting values for the queries below: ±10 V, offset binary, 16 bits.
  f64 max_v = 10.0, min_v = -10.0;
  u32 encoding = ol::kOlOffsetBinary, bits = 16;
  step(ol::olDaGetRange(DAQBoard.ad, &max_v, &min_v));
  step(ol::olDaGetEncoding(DAQBoard.ad, &encoding));
  step(ol::olDaGetResolution(DAQBoard.ad, &bits));
  // Keeps the shift below within 0 to 15 and the width of the code range within an i32.
  if (bits < 1 || bits > 16) bits = 16;
  f.max_mv = static_cast<i32>(max_v * 1000.0);
  f.min_mv = static_cast<i32>(min_v * 1000.0);
  f.resolution = static_cast<i32>(bits);
  if (encoding != ol::kOlOffsetBinary && encoding != ol::kOlTwosComplement) {
    ReportError(kInternalError, "AD_Encoding = %d", static_cast<int>(encoding));
    encoding = ol::kOlOffsetBinary;
  }
  f.encoding = encoding;
  // For 12 bits full is 4096: offset binary gives codes 0 to 4095, two's complement -2048 to 2047,
  // and the shift is 4 in both cases.
  const i32 full = 1 << bits;
  f.low_code = encoding == ol::kOlOffsetBinary ? 0 : -full / 2;
  f.high_code = encoding == ol::kOlOffsetBinary ? full - 1 : full / 2 - 1;
  f.shift = 16 - f.resolution;
  return last;
}

// Releases the three subsystems before terminating the device they belong to. Each handle is
// zeroed only once its release has worked, and the first failure returns with the locks still in
// place. The device handle is cleared last, so a further call after a full close skips the driver
// and only resets the locks.
i32 CloseDAQBoard() {
  if (Offline()) return 0;
  if (ControllerOpen.load() && DAQBoard.device) {
    if (CheckOLError(1511, 0, ol::olDaReleaseDASS(DAQBoard.dout))) return 1;
    DAQBoard.dout = 0;
    if (CheckOLError(512, 0, ol::olDaReleaseDASS(DAQBoard.ad))) return 1;
    DAQBoard.ad = 0;
    if (CheckOLError(513, 0, ol::olDaReleaseDASS(DAQBoard.da))) return 1;
    DAQBoard.da = 0;
    if (CheckOLError(1514, 0, ol::olDaTerminate(DAQBoard.device))) return 1;
    DAQBoard.device = 0;
  }
  DAQBoard.ad_lock.reset();
  DAQBoard.da_lock.reset();
  return 0;
}

// Repeats the single-value set-up under the lock before every read. On any non-zero result the
// lock is not held, so the caller must not go on to read or unlock.
i32 LockADC() {
  if (Offline()) return 0;
  if (!DAQBoard.ad_lock || !DAQBoard.ad_lock->Lock(50)) return 1;
  OlStatus status = CheckOLError(1516, 0, ol::olDaSetDataFlow(DAQBoard.ad, ol::kOlSingleValue));
  if (status == 0) status = CheckOLError(1517, 0, ol::olDaConfig(DAQBoard.ad));
  if (status != 0) {
    g_failed_reads.fetch_add(1);
    ol::GetClock().SleepMs(1);
    // The error path gives the lock back itself, because callers unlock only after a 0.
    DAQBoard.ad_lock->Unlock();
    return static_cast<i32>(status);
  }
  return 0;
}

OlStatus ReadADCSingle(u16 channel, u16 gain, i32* value) {
  // Preset before the offline and failure exits, so the caller finds a defined code even when no
  // conversion took place.
  if (value) *value = 0x8000;
  if (Offline()) return 0;
  i32 raw = 0;
  const OlStatus status = CheckOLError(
      1518, 0, ol::olDaGetSingleValue(DAQBoard.ad, &raw, channel, static_cast<f64>(gain)));
  if (status == 0 && value) *value = ConvertADCEncoding(raw);
  if (status != 0) g_failed_reads.fetch_add(1);
  return status;
}

// Offline there is no lock, so this gives 1; ReadADCValue ignores the answer and returns the
// status of the read.
i32 UnlockADC() { return DAQBoard.ad_lock && DAQBoard.ad_lock->Unlock() ? 0 : 1; }

i32 ReadADCValue(u16 channel, u16 gain, i32* value) {
  const i32 locked = LockADC();
  if (locked != 0) return locked;
  const OlStatus status = ReadADCSingle(channel, gain, value);
  UnlockADC();
  return static_cast<i32>(status);
}

u32 FailedADCReads() { return g_failed_reads.load(); }

// Takes no lock and does not add to the failed-read count, unlike ReadADCSingle. Offline it
// returns before touching the value, so the caller's variable keeps what it held; online the value
// is 0 until the conversion succeeds.
OlStatus AL_ADC_VALUE(u16 channel, u16 gain, i32* value) {
  if (Offline()) return 0;
  if (!value) {
    if (Debug()) TracePrintf("AL_ADC_VALUE %d %d NULL\n", channel, gain);
    return 0;
  }
  *value = 0;
  if (const OlStatus s = CheckOLError(516, 0, ol::olDaSetDataFlow(DAQBoard.ad, ol::kOlSingleValue)))
    return s;
  if (const OlStatus s = CheckOLError(517, 0, ol::olDaConfig(DAQBoard.ad))) return s;
  i32 raw = 0;
  if (const OlStatus s = CheckOLError(
          518, 0, ol::olDaGetSingleValue(DAQBoard.ad, &raw, channel, static_cast<f64>(gain))))
    return s;
  *value = ConvertADCEncoding(raw);
  return 0;
}

OlStatus AL_DAC_VALUE(u16 channel, const i32* value) {
  if (Offline()) return 0;
  // A write that cannot have the lock reports busy, so that callers which
  // cache the value sent keep the old one and send again next time.
  if (!DAQBoard.da_lock || !DAQBoard.da_lock->Lock(50)) return kDacBusy;
  // Swaps the first two outputs, 0 becoming 1 and 1 becoming 0; higher channels stay as they are.
  if (ReverseDacsFlag.load() && channel <= 1) channel = static_cast<u16>(1 - channel);
  OlStatus status = 0;
  if (!value) {
    if (Debug()) TracePrintf("AL_DAC_VALUE %d NULL\n", channel);
  } else {
    // Callers pass 16-bit codes. A 16-bit board gets the low word, so -1 goes out as 65535; the
    // others get the upper twelve bits, so 4660 (0x1234) goes out as 291 (0x123).
    const i32 out = SixteenBitController() ? static_cast<i32>(*value & 0xFFFF) : (*value >> 4);
    status = CheckOLError(531, 0, ol::olDaSetDataFlow(DAQBoard.da, ol::kOlSingleValue));
    if (status == 0) status = CheckOLError(532, 0, ol::olDaConfig(DAQBoard.da));
    if (status == 0) {
      for (int attempt = 0; attempt < 4; ++attempt) {
        status = ol::olDaPutSingleValue(DAQBoard.da, out, channel, 1.0);
        // Only a missing answer is worth another attempt; success or any other error ends the
        // loop, and the last status is reported once below.
        if (status != ol::kOlNoCommandResponse) break;
      }
      // The controller does not answer: while the library is still starting
      // up, treat it as missing so that the start-up reports it.
      if (status == ol::kOlNoCommandResponse && !LibraryInitialised.load()) ControllerOpen = 0;
      status = CheckOLError(533, 0, status);
    }
  }
  DAQBoard.da_lock->Unlock();
  return status;
}

// A status of 0 passes straight through, so calls can be wrapped without a test. The site number
// tells the call sites apart and appears in the text only with the debug flag set.
OlStatus CheckOLError(i32 site, i32 fatal, OlStatus status) {
  if (Offline()) return 0;
  if (status == 0) return 0;
  if (Debug())
    ReportError(err::DriverStatus(status), "(cn=%d wu=%d) ", site, fatal);
  else
    ReportError(err::DriverStatus(status), "%s", "");
  if (fatal) {
    WindUpAfterBoardFailure();
    // Set after the wind-up, so that the aborted mode is what remains when this returns.
    ScanMode = kScanAborted;
  }
  return status;
}

OlStatus OLAbort(OlHandle subsystem) {
  if (Offline()) return 0;
  u32 start = 0;
  StartTimer(&start);
  OlStatus status = ol::olDaAbort(subsystem);
  if (Debug())
    TracePrintf("Abort rc=%d rc1=%d. Elapsed time = %d ms\n", 0, static_cast<int>(status),
                static_cast<int>(ElapsedTime(start)));
  // Turned into success before the check, so that aborting an idle subsystem raises no error
  // report.
  if (status == ol::kOlNotRunning) status = 0;
  return CheckOLError(4012, 0, status);
}
