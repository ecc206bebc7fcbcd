// The run status in "UserInfo.ini" (section "General", key "Run-Status"):
// "Running" from a start-up with an open controller until a normal exit,
// then "Program terminated normally". A run that ends without the exit
// leaves "Running", and the next start-up offers to resume.
#pragma once

inline constexpr const char* kRunStatusKey = "Run-Status";
inline constexpr const char* kRunStatusRunning = "Running";
inline constexpr const char* kRunStatusTerminated = "Program terminated normally";

// True when the stored status reads "Running" in any case.
bool PreviousRunEndedAbnormally();
void WriteRunStatus(const char* status);
