// scanlib's exports over the instrument's links: the controller port and
// its reset, the search for the serial instruments, and the host's status
// line beside the scan window.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vorlan/export.h"

// The caller's raw word straight to the controller port, bypassing the
// register shadow.
VORLAN_EXPORT void dl_SetIOReg(std::uint16_t word);
// The host's "reset controller" action: 1 when reset.
VORLAN_EXPORT std::int32_t dl_STMReset();
// Searches COM1..COM4; with `show_messages` a missing instrument port is
// shown in a message box.
VORLAN_EXPORT void dl_CheckComPort(bool show_messages);

// Seven short texts that describe the scanner, the running scan and what the
// library is doing, or, without a controller, the contents of the data-item
// list.
#pragma pack(push, 1)
struct wint_SttsLineInfoType {
  char scanner[30];
  char maxRange[30];
  char maxHeight[30];
  char velocity[30];
  char scanTime[30];
  char imageCount[30];
  char activity[30];
};
#pragma pack(pop)
static_assert(sizeof(wint_SttsLineInfoType) == 210);
static_assert(offsetof(wint_SttsLineInfoType, scanner) == 0 &&
              offsetof(wint_SttsLineInfoType, maxRange) == 30 &&
              offsetof(wint_SttsLineInfoType, maxHeight) == 60 &&
              offsetof(wint_SttsLineInfoType, velocity) == 90 &&
              offsetof(wint_SttsLineInfoType, scanTime) == 120 &&
              offsetof(wint_SttsLineInfoType, imageCount) == 150 &&
              offsetof(wint_SttsLineInfoType, activity) == 180);

// Fills the record (cleared first). A call made while another is in progress
// returns at once and leaves its record untouched.
VORLAN_EXPORT void dl_GetSttsLineInfo1(wint_SttsLineInfoType* info);
