/*
 * Traces a message and its two parameters in decimal, hands the three values unchanged to
 * NotifyProc as unsigned numbers, and returns 0 in every case.
 */
#include <cstdio>

#include "base/messages.h"
#include "scan/hardware/message_ring.h"
#include "vorlan/scanlib.h"

extern "C" std::int32_t dl_DTScanMessages(std::int32_t message, std::int32_t wparam,
                                          std::int32_t lparam) {
  char text[80];
  std::snprintf(text, sizeof text, "dl_DTScanMessages %d %d %d", message, wparam, lparam);
  ShowMessageOrTrace(0, nullptr, text, "", 0);
  NotifyProc(static_cast<u32>(message), static_cast<u32>(wparam), static_cast<u32>(lparam));
  return 0;
}
