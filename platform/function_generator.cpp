/*
 * Logs each request before checking the connection, so refused calls are recorded too, while only
 * accepted triggers add a pulse.
 */
#include "platform/function_generator.h"

#include <cstdio>

bool CAG33220A::Connect(const std::string& address) {
  calls_.push_back("connect " + address);
  connected_ = true;
  return true;
}

bool CAG33220A::VISA_SetWaveForm(double voltage, double width) {
  char call[80];
  std::snprintf(call, sizeof call, "waveform %g %g", voltage, width);
  calls_.emplace_back(call);
  if (!connected_) return false;
  waveform_ = Pulse{voltage, width};
  return true;
}

bool CAG33220A::VISA_Trigger() {
  calls_.emplace_back("trigger");
  if (!connected_) return false;
  pulses_.push_back(waveform_);
  return true;
}

// The connection and programmed waveform survive, so the next trigger fires as before.
void CAG33220A::ClearCalls() {
  calls_.clear();
  pulses_.clear();
}
