// scanlib's exports for the host's scan tick and board messages, and the
// status record the tick fills.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vorlan/export.h"

#pragma pack(push, 1)
// Filled on every tick: which scan controls the host may offer.
struct wint_MainScanFunctionType {
  std::int32_t ControlMask;          // a set bit marks a control unavailable
  std::int32_t ControlState[22];     // words 1 to 22: 1 available, 2 unavailable
  double CurrentReading;             // tunnel-current indicator
  std::int32_t CurrentReadingState;  // 1 fresh, 2 repeated last reading
  std::int32_t ControlState23;
  std::int32_t SPMScanModeState;  // 1 when the SPM scan-mode word is 8, else 2
  std::int32_t LMCState[3];
};
#pragma pack(pop)
static_assert(sizeof(wint_MainScanFunctionType) == 124);
static_assert(offsetof(wint_MainScanFunctionType, ControlMask) == 0);
static_assert(offsetof(wint_MainScanFunctionType, ControlState) == 4);
static_assert(offsetof(wint_MainScanFunctionType, CurrentReading) == 92);
static_assert(offsetof(wint_MainScanFunctionType, CurrentReadingState) == 100);
static_assert(offsetof(wint_MainScanFunctionType, ControlState23) == 104);
static_assert(offsetof(wint_MainScanFunctionType, SPMScanModeState) == 108);
static_assert(offsetof(wint_MainScanFunctionType, LMCState) == 112);

// The board driver's window messages 1124 to 1135, forwarded by the host;
// queued for the scan tick. Returns 0.
VORLAN_EXPORT std::int32_t dl_DTScanMessages(std::int32_t message, std::int32_t wparam,
                                             std::int32_t lparam);

#pragma pack(push, 1)
// The host's record for opening the scan menu; the library writes only its
// first word (1: the scan module answered).
struct wint_SPMParamInitType {
  std::int32_t initialised;
};
#pragma pack(pop)
static_assert(sizeof(wint_SPMParamInitType) == 4);

// The host's timer tick: one step of the scan engine; fills the record and
// returns its ControlMask (0 when a tick is already running).
VORLAN_EXPORT std::int32_t dl_MainScanFunction1(wint_MainScanFunctionType* record);
// Opens and closes the scan module (dl_SPMParamFinish: 1 when refused
// because a scan or tick is busy).
VORLAN_EXPORT std::int16_t dl_SPMParamInitialise(wint_SPMParamInitType* out);
VORLAN_EXPORT std::int16_t dl_SPMParamFinish();
VORLAN_EXPORT std::int16_t dl_CommMessageHandler(std::int16_t message);

// Scan actions.
VORLAN_EXPORT void dl_pb_SingleScan();
VORLAN_EXPORT void dl_pb_RepeatScan();
VORLAN_EXPORT void dl_pb_GrabAndRepeat(const char* name);
VORLAN_EXPORT void dl_GrabAndRepeat(const char* name, std::int32_t count);
VORLAN_EXPORT void dl_pb_Pause();
VORLAN_EXPORT void dl_pb_Abort();
VORLAN_EXPORT void dl_pb_Grab();
VORLAN_EXPORT double dl_GetGrabAndRepeatTime();
VORLAN_EXPORT std::uint8_t dl_SetScanStartedFlag(std::uint8_t flag);
VORLAN_EXPORT double dl_GetScanSize();
VORLAN_EXPORT std::uint8_t dl_CheckAppFinishedState();
VORLAN_EXPORT std::uint8_t dl_GetEscapeThread();
VORLAN_EXPORT void dl_SetEscapeThread();
VORLAN_EXPORT std::uint8_t dl_GetLiftFlag();
VORLAN_EXPORT std::uint8_t dl_SetLiftFlag(std::uint8_t flag);
