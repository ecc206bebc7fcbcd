// Stand-in for the function generator's library: the class CAG33220A of a
// pulse generator driven over VISA. The host makes one, connects it and puts
// it into the pulse lithography job; the library programs a waveform (the
// pulse's voltage and width) and triggers it, one pulse per trigger with the
// waveform last programmed. This stand-in fires into nothing: it keeps the
// programmed waveform and records every call, so tests see what was asked.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

class CAG33220A {
 public:
  // One pulse as the generator fired it.
  struct Pulse {
    double voltage;  // V
    double width;    // s
  };

  // Connects to the instrument at a VISA address; the stand-in always
  // answers.
  bool Connect(const std::string& address);
  bool Connected() const { return connected_; }

  // Programs the pulse: voltage (V) and width (s). False when not connected.
  bool VISA_SetWaveForm(double voltage, double width);
  // Fires one pulse of the programmed waveform. False when not connected.
  bool VISA_Trigger();

  // What it was asked, in call order: "waveform 2.5 1e-06", "trigger".
  const std::vector<std::string>& Calls() const { return calls_; }
  // The pulses fired, each with the waveform in force at its trigger.
  const std::vector<Pulse>& Pulses() const { return pulses_; }
  std::size_t TriggerCount() const { return pulses_.size(); }
  void ClearCalls();

 private:
  bool connected_ = false;
  Pulse waveform_{0.0, 0.0};
  std::vector<std::string> calls_;
  std::vector<Pulse> pulses_;
};
