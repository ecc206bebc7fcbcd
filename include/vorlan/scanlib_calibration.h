// scanlib's exports for the host's calibration dialogues: the scanner
// calibration table, the LM-cantilever parameters and the cantilever
// calculators. The records themselves are the library's stored formats
// (the scanner calibration table and the "LMC Parameters" setting).
#pragma once
#include <cstdint>

#include "vorlan/export.h"

// Two different records carry the name wint_SPMCalType: here
// scanlib's scanner calibration (1042 bytes), in vorlan/proclib.h proclib's
// 104-byte block of force and friction factors. Each library exchanges only
// its own with the host, so the name never has to mean both at once; a
// source that includes the headers of both libraries sees proclib's layout
// and must not hand such a record to scanlib.
struct wint_SPMCalType;        // one scanner's record of the calibration table (1042 bytes)
struct wint_LMCantileverType;  // the LM-cantilever parameter record (7099 bytes)
struct wint_DistAdjType;  // the current scanner's distance adjustment (66 bytes, in its record)
// The same holds for wint_CantileverParamType: here scanlib's 440-byte
// record (name, the cantilever numbers of the scanner records and the
// autotune settings, stored as "Cantilever Parameters"), in vorlan/proclib.h
// proclib's 424-byte one. The three exports that exchange it have the same
// signatures in both libraries.
struct wint_CantileverParamType;

#pragma pack(push, 1)
// The maintenance calibration's test positions.
struct wint_SPMCalMaintenanceType {
  std::uint16_t testPosition1;  // set 1: 1..8
  std::uint16_t testPosition2;  // set 2: 1..4
  std::uint16_t activeSet;      // 1 or 2
};
#pragma pack(pop)
static_assert(sizeof(wint_SPMCalMaintenanceType) == 6);

// Copies the current scanner's record, fills its board name and state
// fields and refreshes the host's status line.
VORLAN_EXPORT void dl_GetSPMCalParam(wint_SPMCalType* record);
// The record's scanner index is the current one: takes its name, cantilever
// numbers and piezo calibration (over-scans clamped, also in the host's
// record). Another index selects that scanner with its stored values. Then
// the scanner's Z sensitivity and piezo range go to the controller (a rise
// to 200 V only when confirmed), the scan range is recomputed and the
// spectroscopy distances are kept within it.
VORLAN_EXPORT void dl_SetSPMCalParam(wint_SPMCalType* record);

// Copies the current scanner's distance adjustment; mode 1 also hides the
// distance-adjustment mesh; 0.
VORLAN_EXPORT std::int32_t dl_GetSPMCalDistAdjParam(wint_DistAdjType* record, std::int32_t mode);
// Keeps each factor within 0 .. 2 (NaN gives 0), stores the record in the
// current scanner's calibration and shows or hides the mesh by its flag; 0.
VORLAN_EXPORT std::int32_t dl_SetSPMCalDistAdjParam(wint_DistAdjType* record);
// Copies the maintenance positions; mode -1 switches the maintenance
// calibration on and applies the record, mode 1 switches it off; 0.
VORLAN_EXPORT std::int32_t dl_GetSPMCalMaintenanceParam(wint_SPMCalMaintenanceType* record,
                                                        std::int32_t mode);
// Keeps the record and drives the scanner to the active set's test
// position; a set other than 1 or 2 is reported and becomes 1 (also in the
// host's record); 0.
VORLAN_EXPORT std::int32_t dl_SetSPMCalMaintenanceParam(wint_SPMCalMaintenanceType* record);

// The user setting "Cantilever Parameters", or the defaults when it is not
// stored.
VORLAN_EXPORT void dl_GetCantiParam(wint_CantileverParamType* record);
// Stores the record as that setting, copies its numbers into the cantilever
// section of all six scanner records and takes its autotune settings.
VORLAN_EXPORT void dl_SetCantiParam(const wint_CantileverParamType* record);
// The defaults ("No Name", no calibrations, the default autotune settings); 0.
VORLAN_EXPORT int dl_SetDefaultCantiParam(wint_CantileverParamType* record);

// The value within 0 .. piezo voltage x Z sensitivity of the current
// scanner (NaN gives 0).
VORLAN_EXPORT double dl_CheckZOffsetValue(double value);

// Normalises LMCantileverParam and copies all 7099 bytes out; 0.
VORLAN_EXPORT std::int32_t dl_GetLMCantileverParam(wint_LMCantileverType* record);
// Clamps the host's record in place, keeps it and applies the drive; 0.
VORLAN_EXPORT std::int32_t dl_SetLMCantileverParam(wint_LMCantileverType* record);
VORLAN_EXPORT double dl_GetLMCCantiVibSens();
// Starts the LMC measurement of LMCantileverParam, or resumes a paused one;
// a running one is reported as "Scan already in progress". 0.
VORLAN_EXPORT std::int32_t dl_pb_LMCantilever_Start();
// Non-zero: the LMC soft force-curve dialogue is used. Cleared by the
// start-up; the host may set it afterwards.
VORLAN_EXPORT std::int16_t Enable_LMCSoftFC_Dlg;

// The cantilever calculators: amplitudes, forces and frequency shifts from
// the current scanner's calibration record and the last frequency sweep's
// free amplitude and Q, and the mean live reading of a signal source. A
// missing calibration gives 0, never a failure.
//
// |RMS-to-amplitude sensitivity x rms| (nm); 0 without an RMS calibration.
VORLAN_EXPORT double dl_CalcRMS2Amplitude(double rms);
// Spring constant x deflection sensitivity x (volts - zero-deflection
// voltage); 0 without a force calibration.
VORLAN_EXPORT double dl_CalcV2Force(double volts);
// 1 when the last frequency sweep left a non-zero free amplitude A0 and Q.
VORLAN_EXPORT std::int16_t dl_CanCalcRMS2Force();
// Spring constant x (a0^2 - a^2) / (2 a Q) with a0 and a the amplitudes of
// A0 and of rms; 0 when rms, Q or A0 is 0 or the amplitude a is 0.
VORLAN_EXPORT double dl_CalcRMS2Force(double rms);
// (volts - FM-detector origin) / (10 V / PLL dynamic range) in Hz; 0 without
// an FM-detector calibration or a dynamic range.
VORLAN_EXPORT double dl_CalcFreqShift(double volts);
// Mean of `count` readings (volts) of a source with the filter of its ADC set
// to `filter_hz` for the readings; the output selection and the filter are
// restored. A count below 1 takes one reading.
VORLAN_EXPORT double dl_GetCurrentSignalValue(std::int32_t source, double filter_hz,
                                              std::int32_t count);
