// Stand-in for the KOLT amplifier unit's control library: the one object
// KOLTParam of class KOLTControl, with the methods the libraries call. It keeps
// the unit's settings (an AC-mode and an FM-mode set), writes its own
// registers of the controller through the port and lock it was handed, and
// records every call so tests can see what the unit was asked.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/daq_board.h"
#include "platform/locks.h"

namespace vorlan::platform {
struct KoltUnitState;
}

class KOLTControl {
 public:
  KOLTControl();
  ~KOLTControl();
  KOLTControl(const KOLTControl&) = delete;
  KOLTControl& operator=(const KOLTControl&) = delete;

  // Public fields at fixed byte offsets (the libraries read them directly).
  double f0 = 0.0, f1 = 0.0, f2 = 0.0;  // kHz
  double Ymax = 0.0, Q = 0.0;
  double maxPhaseResponse = 0.0, maxPhaseResponsePhase = 0.0;
  std::uint8_t reserved56[4] = {};
  // While non-zero the library's cantilever setters pass their values on.
  std::int16_t passSettings = 1;
  std::uint8_t reserved62[2] = {};
  std::uint16_t flags[4] = {};
  float oscAmpVSliderRange = 10.0f;
  vorlan::platform::KoltUnitState* unit;  // the unit behind the object

  // Set-up: the controller port (lock and digital-output subsystem, both
  // null while the controller is closed) and the offline flag.
  void InitKOLTControl(std::int32_t second_generation, vorlan::platform::TimedLock* port_lock,
                       vorlan::platform::OlHandle dout, std::int16_t offline);

  // Drive. Getters take a selector: -1 the mode in force, 0 AC set, 1 FM set.
  void SetFrequency(double khz);
  double GetFrequency(std::int32_t selector);
  void SetAmpV(double volts, std::int16_t channel);
  double GetAmpV(std::int32_t selector, std::int16_t channel);
  float GetMaxAmpV();
  void SetOSC(std::int16_t on);
  std::int16_t GetOSC(std::int32_t selector);
  void SetLMC(std::int16_t on);
  void SetDDS(bool on);
  std::int16_t GetExternalOSC();
  // Phase.
  void SetPhaseShift(double degrees);
  double GetPhaseShift(std::int32_t selector);
  void SetPhasePolRev(std::int16_t on);
  std::int16_t GetPhasePolRev(std::int32_t selector);
  // The sweep dialog's switch: show the phase beside the amplitude.
  void SetPhaseDisplay(std::int16_t on);
  std::int16_t GetPhaseDisplay(std::int32_t selector = -1);
  // Mode: 0, 1 contact, 2 AC, 4 NC (frequency modulation), 8 FMS, 16 phase.
  void SetMode(std::int16_t mode);
  std::int16_t GetMode();
  std::int16_t IsFMMode();
  // Filters.
  void SetLPFrequency(std::int16_t khz);
  std::int16_t GetLPFrequency(std::int32_t selector);
  void SetHPFrequency(std::int16_t khz);
  std::int16_t GetHPFrequency(std::int32_t selector);
  void SetBPF(std::int16_t on);
  std::int16_t GetBPF(std::int32_t selector);
  void SetBPFrequency(std::int32_t khz);
  std::int32_t GetBPFrequency(std::int32_t selector);
  // Gains.
  void SetRMSDCGain(std::int16_t gain);
  std::int16_t GetRMSDCGain(std::int32_t selector);
  void SetABGain(std::int16_t gain);
  std::int16_t GetABGain(std::int32_t selector);
  void SetAFMSigRev(std::int16_t on);
  std::int16_t GetAFMSigRev(std::int32_t selector);
  void SetPDGain(float gain);
  float GetPDGain(std::int32_t selector);
  std::int16_t GetCDGain(std::int32_t selector);
  double GetFrictionRMS();
  std::int16_t GetRMSFilter(std::int32_t selector);
  std::int16_t GetNWA();
  double GetBrownian();
  // PLL.
  void SetPLL(std::int16_t on);
  std::int16_t GetPLL(std::int32_t selector);
  void SetPLLAGC(std::int16_t on);
  std::int16_t GetPLLAGC(std::int32_t selector);
  void SetPLLRef(std::int16_t on);
  std::int16_t GetPLLRef(std::int32_t selector);
  void SetPLLLLF(std::int16_t value);
  std::int16_t GetPLLLLF(std::int32_t selector);
  void SetPLLLLFilter(std::int16_t value);
  std::int16_t GetPLLLLFilter(std::int32_t selector);
  void SetPLLPGain(std::int16_t value);
  std::int16_t GetPLLPGain(std::int32_t selector);
  void SetPLLDynamicRange(std::int16_t hz);  // 76, 152, 305, 610
  std::int16_t GetPLLDynamicRange(std::int32_t selector);
  void SetPLLLoopGain(std::int16_t value);  // 30, 20, 10, 5
  std::int16_t GetPLLLoopGain(std::int32_t selector);
  void SetPLLAGCRef(double volts);
  double GetPLLAGCRef(std::int32_t selector);
  double GetPLLAGCGain();
  double GetPLLExcitation();
  double GetPLLBeatNoise();
  // Saved sets.
  void StoreCurrentParam();
  void RestoreCurrentParam();
  std::int16_t IsStoreCurrentParam();
  void ClearStoreCurrentParam();
  void StoreCurrentParamAC();
  void RestoreCurrentParamAC();
  // Sweep.
  // The frequency-sweep range the unit's sweep panel holds (kHz).
  void SetSweepRange(double start_khz, double end_khz);
  double GetStartFrequency(std::int32_t selector = -1);
  double GetEndFrequency(std::int32_t selector = -1);
  void SetFrequencyPeakStrPtr(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void SetQFactorStrPtr(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // ---- For tests ----
  // Every call, as "Name arg, arg" (numbers with %g).
  std::vector<std::string> Calls() const;
  void ClearCalls();
  // Back to the power-on state (settings, saved sets, calls, hand-over).
  void ResetUnit();
  std::string FrequencyPeakText() const;
  std::string QFactorText() const;
  bool Offline() const;
  std::int32_t SecondGeneration() const;
  vorlan::platform::TimedLock* PortLock() const;
  vorlan::platform::OlHandle PortHandle() const;
  // Port writes that found the lock busy for 100 ms and were dropped.
  int DroppedWrites() const;
};

static_assert(offsetof(KOLTControl, f0) == 0 && offsetof(KOLTControl, f1) == 8 &&
              offsetof(KOLTControl, f2) == 16 && offsetof(KOLTControl, Ymax) == 24 &&
              offsetof(KOLTControl, Q) == 32 && offsetof(KOLTControl, maxPhaseResponse) == 40 &&
              offsetof(KOLTControl, maxPhaseResponsePhase) == 48 &&
              offsetof(KOLTControl, passSettings) == 60 && offsetof(KOLTControl, flags) == 64 &&
              offsetof(KOLTControl, oscAmpVSliderRange) == 72);

// The unit's one object, shared by every library in the process.
extern KOLTControl KOLTParam;
