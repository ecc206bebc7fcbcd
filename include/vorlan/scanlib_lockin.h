// scanlib's exports for the lock-in amplifier and the Kelvin-probe (KFM)
// controller: the amplifier's set-up, lights and presence, its stored
// parameter blocks, the lock-in signal control kept per SPM scan mode, the
// COM-port search as the device-options dialogue runs it, and the KFM
// parameter record.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vorlan/export.h"
#include "vorlan/scanlib_settings.h"

#pragma pack(push, 1)
// The lock-in signal control of one SPM scan mode: whether the lock-in
// signal is on and the two mode fields of controller register 73
// (2147483647 leaves a field as it is).
struct LIA_SignalControlType {
  std::uint16_t signalOn;
  std::uint32_t mode;        // register 73 bits 0-2 (1..3)
  std::uint32_t secondMode;  // register 73 bits 3-5
};
static_assert(sizeof(LIA_SignalControlType) == 10);
static_assert(offsetof(LIA_SignalControlType, signalOn) == 0 &&
              offsetof(LIA_SignalControlType, mode) == 2 &&
              offsetof(LIA_SignalControlType, secondMode) == 6);

// The KFM controller's settings (register 97 and the offset of register 96).
struct wint_KFMParamType {
  std::uint16_t kfmOn;           // register 97 bit 5
  std::uint32_t polarityState;   // 1 the polarity is selectable, 3 not
  std::uint16_t polarity;        // register 97 bit 4 (0 when not selectable)
  std::uint32_t filter;          // 1, 2, 4, 8
  std::uint32_t gain;            // 1, 2, 4, 8
  float offset;                  // V
  std::uint32_t biasSourceMode;  // 1 or 2
};
static_assert(sizeof(wint_KFMParamType) == 24);
static_assert(offsetof(wint_KFMParamType, kfmOn) == 0 &&
              offsetof(wint_KFMParamType, polarityState) == 2 &&
              offsetof(wint_KFMParamType, polarity) == 6 &&
              offsetof(wint_KFMParamType, filter) == 8 && offsetof(wint_KFMParamType, gain) == 12 &&
              offsetof(wint_KFMParamType, offset) == 16 &&
              offsetof(wint_KFMParamType, biasSourceMode) == 20);
#pragma pack(pop)

// Opens the lock-in; when it answers, sets up the 7265's input, lights,
// display pages and outputs ("Initialize Lock-In-Amp" in the status area).
// The outcome is the first stored lock-in's enable flag.
VORLAN_EXPORT void dl_pb_SetupLockInAmp7265();
// Closes the lock-in's port and opens it again: 1 when a lock-in answers,
// which becomes the lock-in-on-COM word of the device options and the
// library's lock-in enable flag.
VORLAN_EXPORT std::int32_t dl_lia_check();
// The front-panel lights of lock-in 0.
VORLAN_EXPORT void dl_lia_light(std::int16_t on);
// The stored lock-in parameter blocks, read or given their defaults.
VORLAN_EXPORT void dl_InitializeLIAParams();
// 1 when the first lock-in of the first stored parameter block is enabled.
VORLAN_EXPORT std::int32_t dl_IsEnableLIA();

// The lock-in signal control of an SPM scan mode: the table entry taken from
// the controller, written to it, or handed out for the host to edit.
VORLAN_EXPORT void dl_GetLIASignalControl(std::uint32_t spm_scan_mode);
VORLAN_EXPORT void dl_SetLIASignalControl(std::uint32_t spm_scan_mode);
VORLAN_EXPORT LIA_SignalControlType* dl_GetLIASignalControlPtr(std::uint32_t spm_scan_mode);

// The device-options dialogue's COM-port search: with the record's on-COM
// words and port numbers, or reporting ports, presence and devices found.
VORLAN_EXPORT void dl_ChangeCOMPortSetting(OptionflagType options);
VORLAN_EXPORT void dl_GetCOMPortStatus(OptionflagType* options);

// The KFM parameter record: read from the controller (0), applied to it (the
// result of the check), and the check itself: non-zero when the lock-in
// signal control of SPM scan mode 8 has to be written again.
VORLAN_EXPORT std::int32_t dl_GetKFMParam(wint_KFMParamType* record);
VORLAN_EXPORT std::int32_t dl_SetKFMParam(wint_KFMParamType* record);
VORLAN_EXPORT std::int32_t dl_CheckKFMParam(wint_KFMParamType* record);
