// The start-up record the host hands to dl_Initialise of each library, with
// the 1024-character start-up and option string. Byte-packed, owned by the
// host: the libraries copy it (proclib its first 1032 bytes) and keep no
// pointer; scanlib writes two values back.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vorlan/export.h"
#include "vorlan/host_string.h"

#pragma pack(push, 1)
struct wint_DLLInitialiseType {
  char startUpString[1024];          // zero-terminated start-up and option string
  std::uint32_t hostWindow;          // id of the window that receives the board's messages
  std::int16_t trueColour;           // non-zero: frame stores keep a 24-bit buffer
  std::int16_t contrastRedraw;       // proclib's contrast operations: 0 redraw at each value
  std::uint32_t controllerRequired;  // scanlib: start-up fails without the controller
  std::uint32_t returnValue3;        // scanlib writes 3 here
  std::uint32_t returnValue1;        // scanlib writes 1 here
};
#pragma pack(pop)

static_assert(sizeof(wint_DLLInitialiseType) == 1044);
static_assert(offsetof(wint_DLLInitialiseType, startUpString) == 0);
static_assert(offsetof(wint_DLLInitialiseType, hostWindow) == 1024);
static_assert(offsetof(wint_DLLInitialiseType, trueColour) == 1028);
static_assert(offsetof(wint_DLLInitialiseType, contrastRedraw) == 1030);
static_assert(offsetof(wint_DLLInitialiseType, controllerRequired) == 1032);
static_assert(offsetof(wint_DLLInitialiseType, returnValue3) == 1036);
static_assert(offsetof(wint_DLLInitialiseType, returnValue1) == 1040);

// The part of the record proclib copies.
inline constexpr std::size_t kProcStartUpBytes = 1032;

// The version and notice texts of the host's start-up window, one record for
// both libraries (each fills its own strings): four string objects of the
// host's framework, one pointer wide each.
#pragma pack(push, 1)
struct wint_StartUpStringType {
  HostString notice;           // scanlib: its version line; proclib: a notice line
  HostString softwareVersion;  // proclib: its software and base-system versions
  HostString programVersion;   // scanlib: the hardware version; proclib: its version
  HostString extra;            // scanlib: the Vorlan version
};
#pragma pack(pop)
static_assert(sizeof(wint_StartUpStringType) == 4 * sizeof(HostString));
static_assert(offsetof(wint_StartUpStringType, softwareVersion) == 1 * sizeof(HostString));
static_assert(offsetof(wint_StartUpStringType, programVersion) == 2 * sizeof(HostString));
static_assert(offsetof(wint_StartUpStringType, extra) == 3 * sizeof(HostString));

// The host's start-up window texts. scanlib fills the first, third and
// fourth string (the second stays as the host set it); proclib fills its own.
VORLAN_EXPORT void dl_GetStartUpStrings(wint_StartUpStringType* strings);

// The host's last call before it exits. scanlib: 1 the host may exit; 0
// stay (the scan module is still prepared, or the user cancelled), nothing
// changed. proclib: 0 the user chose to stay, 1 the host may exit, 2 exit,
// settings saved.
VORLAN_EXPORT std::int16_t dl_Finish();
