/*
 * Stores a run status in the user settings and reads it back at start-up to tell whether the
 * previous run ended normally.
 */
#include "scan/interface/run_status.h"

#include <strings.h>

#include "base/user_settings.h"

namespace {
constexpr int kGeneral = 1;  // UserInfo selector of the "General" section
}

bool PreviousRunEndedAbnormally() {
  char status[80] = "";
  LoadUserInfoString(kGeneral, kRunStatusKey, status, sizeof status, "");
  return ::strcasecmp(status, kRunStatusRunning) == 0;
}

void WriteRunStatus(const char* status) { SaveUserInfoString(kGeneral, kRunStatusKey, status); }
