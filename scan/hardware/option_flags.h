// scanlib's run-time option flags and the host-edited option record. The
// start-up sets the flags from the option string and from
// OptionFlagParamType; every other module tests them by name. Worker
// threads read them, hence atomics.
#pragma once
#include <atomic>
#include <cstddef>

#include "base/types.h"
#include "vorlan/scanlib_settings.h"

// Entries of OptionFlagParamType that the hardware layer touches.
inline constexpr int kOptionKolt2 = 6;
inline constexpr int kOptionAllInternal = 7;    // offline: every device simulated
inline constexpr int kOptionFirstInternal = 8;  // entries 8..12: clock, stage,
inline constexpr int kOptionLastInternal = 12;  // lock-in, temperature, SKPM

// The run-time flags as one record (0 unless the start-up sets them);
// Reset() puts every flag back to 0, its load-time value. The modules use
// each flag by its own name.
struct RunOptionsState {
  std::atomic<i16> AllInternalFlag{0};  // offline mode
  std::atomic<i32> IntClkFlag{0};       // "/INTCLK ": A/D on the internal clock
  std::atomic<i16> IntCsFlag{0};        // "/INTCS ": simulated coarse stage
  std::atomic<i16> IntLiaFlag{0};       // "/INTLIA ": simulated lock-in
  std::atomic<i16> IntTempFlag{0};      // "/INTTEMP": simulated temperature unit
  std::atomic<i16> IntSkpmFlag{0};      // "/INTSKPM": simulated SKPM signals
  std::atomic<i16> ReverseDacsFlag{0};  // "/REVERSE_DACS ": D/A 0 and 1 swapped
  std::atomic<i16> NoSpmFlag{0};        // "/NOSPM ": no controller
  std::atomic<i16> TrigFlag{0};         // "/TRIG ": external A/D trigger
  std::atomic<i16> Kolt2Flag{0};        // "/KOLT2": second-generation KOLT unit
  std::atomic<i16> AllClockFlag{0};     // "/ALLCLOCK": every clock in every mode
  std::atomic<i16> NoCCCFlag{0};        // "/NOCCC ": no capacitive-coupling correction
  std::atomic<i16> LMCFlag{0};          // "/LMC": LM-cantilever feature
  std::atomic<i16> DbgLiaFlag{0};       // "/DBGLIA ": lock-in serial traffic traced
  std::atomic<i16> KoltDbgFlag{0};      // "/KOLTDBG": amplifier unit's debug view
  std::atomic<i16> TestStuffFlag{0};    // "/TESTSTUFF ": developer test window
  std::atomic<i16> PspsFlag{0};         // "/PSPS": point spectroscopy during scans

  void Reset();
};
extern RunOptionsState RunOptions;
inline std::atomic<i16>& AllInternalFlag = RunOptions.AllInternalFlag;
inline std::atomic<i32>& IntClkFlag = RunOptions.IntClkFlag;
inline std::atomic<i16>& IntCsFlag = RunOptions.IntCsFlag;
inline std::atomic<i16>& IntLiaFlag = RunOptions.IntLiaFlag;
inline std::atomic<i16>& IntTempFlag = RunOptions.IntTempFlag;
inline std::atomic<i16>& IntSkpmFlag = RunOptions.IntSkpmFlag;
inline std::atomic<i16>& ReverseDacsFlag = RunOptions.ReverseDacsFlag;
inline std::atomic<i16>& NoSpmFlag = RunOptions.NoSpmFlag;
inline std::atomic<i16>& TrigFlag = RunOptions.TrigFlag;
inline std::atomic<i16>& Kolt2Flag = RunOptions.Kolt2Flag;
inline std::atomic<i16>& AllClockFlag = RunOptions.AllClockFlag;
inline std::atomic<i16>& NoCCCFlag = RunOptions.NoCCCFlag;
inline std::atomic<i16>& LMCFlag = RunOptions.LMCFlag;
inline std::atomic<i16>& DbgLiaFlag = RunOptions.DbgLiaFlag;
inline std::atomic<i16>& KoltDbgFlag = RunOptions.KoltDbgFlag;
inline std::atomic<i16>& TestStuffFlag = RunOptions.TestStuffFlag;
inline std::atomic<i16>& PspsFlag = RunOptions.PspsFlag;

// Set by dl_Initialise once the start-up has run, whatever its result.
extern std::atomic<i16> LibraryInitialised;

// The settings store's writer of one block (key, bytes, size); true when
// written. Installed by the settings-file module.
using SettingBlockWriter = bool (*)(const char* key, const void* data, std::size_t size);
void SetOptionFlagWriter(SettingBlockWriter writer);

// Switches the all-internal mode on for this run: the offline flag and the
// five simulation flags.
void SetAllInternalForRun();
