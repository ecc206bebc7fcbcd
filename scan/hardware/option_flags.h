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
inline constexpr int kOptionAllInternal = 7;  // offline: every device simulated
inline constexpr int kOptionFirstInternal = 8;  // entries 8..12: clock, stage,
inline constexpr int kOptionLastInternal = 12;  // lock-in, temperature, SKPM

// Run-time flags (0 unless the start-up sets them).
extern std::atomic<i16> AllInternalFlag;   // offline mode
extern std::atomic<i32> IntClkFlag;        // "/INTCLK ": A/D on the internal clock
extern std::atomic<i16> IntCsFlag;         // "/INTCS ": simulated coarse stage
extern std::atomic<i16> IntLiaFlag;        // "/INTLIA ": simulated lock-in
extern std::atomic<i16> IntTempFlag;       // "/INTTEMP": simulated temperature unit
extern std::atomic<i16> IntSkpmFlag;       // "/INTSKPM": simulated SKPM signals
extern std::atomic<i16> ReverseDacsFlag;   // "/REVERSE_DACS ": D/A 0 and 1 swapped
extern std::atomic<i16> NoSpmFlag;         // "/NOSPM ": no controller
extern std::atomic<i16> TrigFlag;          // "/TRIG ": external A/D trigger
extern std::atomic<i16> Kolt2Flag;         // "/KOLT2": second-generation KOLT unit
extern std::atomic<i16> AllClockFlag;      // "/ALLCLOCK": every clock in every mode
extern std::atomic<i16> NoCCCFlag;         // "/NOCCC ": no capacitive-coupling correction
extern std::atomic<i16> LMCFlag;           // "/LMC": LM-cantilever feature
extern std::atomic<i16> DbgLiaFlag;        // "/DBGLIA ": lock-in serial traffic traced
extern std::atomic<i16> KoltDbgFlag;       // "/KOLTDBG": amplifier unit's debug view
extern std::atomic<i16> TestStuffFlag;     // "/TESTSTUFF ": developer test window
extern std::atomic<i16> PspsFlag;          // "/PSPS": point spectroscopy during scans
// Set by dl_Initialise once the start-up has run, whatever its result.
extern std::atomic<i16> LibraryInitialised;

// The settings store's writer of one block (key, bytes, size); true when
// written. Installed by the settings-file module.
using SettingBlockWriter = bool (*)(const char* key, const void* data, std::size_t size);
void SetOptionFlagWriter(SettingBlockWriter writer);

// Switches the all-internal mode on for this run: the offline flag and the
// five simulation flags.
void SetAllInternalForRun();
