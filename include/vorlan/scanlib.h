// scanlib's exports for the host's scan tick and board messages, and the
// status record the tick fills.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vorlan/export.h"

#pragma pack(push, 1)
// Filled on every tick: which scan controls the host may offer.
struct wint_MainScanFunctionType {
  std::int32_t ControlMask;        // a set bit marks a control unavailable
  std::int32_t ControlState[22];   // words 1 to 22: 1 available, 2 unavailable
  double CurrentReading;           // tunnel-current indicator
  std::int32_t CurrentReadingState;  // 1 fresh, 2 repeated last reading
  std::int32_t ControlState23;
  std::int32_t SPMScanModeState;   // 1 when the SPM scan-mode word is 8, else 2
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
VORLAN_EXPORT std::int32_t dl_DTScanMessages(std::int32_t message, std::int32_t wparam, std::int32_t lparam);
