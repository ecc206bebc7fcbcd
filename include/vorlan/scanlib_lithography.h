// scanlib's lithography and manipulation: the job records the host's
// lithography dialogs build, the exports that run them on the instrument
// (vector, pulse, trace and map lithography, line traces and DPAT), the
// element lists of vector and pulse jobs with their files, and the
// controller condition that starts every job record.
//
// Probe positions are spot units 0..1023 in X and Y over the scan area. The
// element lists are the host's; elements the library makes are allocated
// with new and freed with delete, as the host frees its own.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vorlan/export.h"
#include "vorlan/scanlib_signals.h"

class CAG33220A;
namespace vorlan::platform {
class DeviceContext;
class Dialog;
}  // namespace vorlan::platform

#pragma pack(push, 1)
// One straight segment of a vector job, written with its own clock,
// set-point, bias, gain and controller bits.
struct wint_VectorDataType {
  std::uint32_t reserved0;        // 0: not read
  std::int32_t clock;             // 4
  double pointTime;               // 8: microseconds per step; 0 = move only
  std::uint8_t enable;            // 16
  std::int16_t gain;              // 17: current-amplifier gain code 1, 10 or 100
  double setpoint;                // 19
  double bias;                    // 27: V
  std::uint32_t applicableTime;   // 35: microseconds
  std::uint32_t feedbackHold;     // 39: main sample/hold
  std::int16_t addX;              // 43: SPS register 52 bit 4
  std::int16_t addY;              // 45: SPS register 52 bit 5
  std::int16_t addZ;              // 47: misc register 59 bit 0
  std::int16_t addB;              // 49: approach register 2 bit 7
  std::int32_t points;            // 51
  std::int32_t Xs, Ys, Xe, Ye;    // 55, 59, 63, 67: spot units
  double length;                  // 71: nm
  wint_VectorDataType* previous;  // 79
  wint_VectorDataType* next;      // 87
};
static_assert(sizeof(wint_VectorDataType) == 95);
static_assert(
    offsetof(wint_VectorDataType, clock) == 4 && offsetof(wint_VectorDataType, pointTime) == 8 &&
    offsetof(wint_VectorDataType, enable) == 16 && offsetof(wint_VectorDataType, gain) == 17 &&
    offsetof(wint_VectorDataType, setpoint) == 19 && offsetof(wint_VectorDataType, bias) == 27 &&
    offsetof(wint_VectorDataType, applicableTime) == 35 &&
    offsetof(wint_VectorDataType, feedbackHold) == 39 &&
    offsetof(wint_VectorDataType, addX) == 43 && offsetof(wint_VectorDataType, addB) == 49 &&
    offsetof(wint_VectorDataType, points) == 51 && offsetof(wint_VectorDataType, Xs) == 55 &&
    offsetof(wint_VectorDataType, Ye) == 67 && offsetof(wint_VectorDataType, length) == 71 &&
    offsetof(wint_VectorDataType, previous) == 79 && offsetof(wint_VectorDataType, next) == 87);

// A vector job: the condition block (its set-point, bias and controller
// bits are the job's resting values) and the element to start from.
struct wint_VectorLithographDataType {
  wint_SPMConditionDataType condition;  // 0
  wint_VectorDataType* current;         // 75
};
static_assert(sizeof(wint_VectorLithographDataType) == 83);
static_assert(offsetof(wint_VectorLithographDataType, current) == 75);

// One segment of a pulse job, walked to its end point where one voltage
// pulse is fired.
struct wint_PulseDataType {
  std::uint32_t reserved0;       // 0: not read
  std::int32_t clock;            // 4
  double pointTime;              // 8: microseconds per step; 0 = jump
  double setpoint;               // 16
  std::uint32_t feedbackHold;    // 24
  std::uint32_t pulseOn;         // 28
  double voltage;                // 32: V
  double width;                  // 40: s
  std::uint32_t waitTime;        // 48: ms
  std::int32_t points;           // 52
  std::int32_t Xs, Ys, Xe, Ye;   // 56, 60, 64, 68
  double length;                 // 72: nm
  wint_PulseDataType* previous;  // 80
  wint_PulseDataType* next;      // 88
};
static_assert(sizeof(wint_PulseDataType) == 96);
static_assert(
    offsetof(wint_PulseDataType, clock) == 4 && offsetof(wint_PulseDataType, pointTime) == 8 &&
    offsetof(wint_PulseDataType, setpoint) == 16 &&
    offsetof(wint_PulseDataType, feedbackHold) == 24 &&
    offsetof(wint_PulseDataType, pulseOn) == 28 && offsetof(wint_PulseDataType, voltage) == 32 &&
    offsetof(wint_PulseDataType, width) == 40 && offsetof(wint_PulseDataType, waitTime) == 48 &&
    offsetof(wint_PulseDataType, points) == 52 && offsetof(wint_PulseDataType, Xs) == 56 &&
    offsetof(wint_PulseDataType, Ye) == 68 && offsetof(wint_PulseDataType, length) == 72 &&
    offsetof(wint_PulseDataType, previous) == 80 && offsetof(wint_PulseDataType, next) == 88);

// A pulse job. The host makes and connects the function generator; the
// job carries a pointer to it in the generator's 40 bytes.
struct wint_PulseLithographDataType {
  std::uint8_t waveform;  // 0: non-zero: program the waveform before every pulse
  std::uint8_t reserved1[3];
  CAG33220A* functionGenerator;  // 4
  std::uint8_t reserved12[32];
  wint_SPMConditionDataType condition;  // 44
  wint_PulseDataType* current;          // 119
};
static_assert(sizeof(wint_PulseLithographDataType) == 127);
static_assert(offsetof(wint_PulseLithographDataType, functionGenerator) == 4 &&
              offsetof(wint_PulseLithographDataType, condition) == 44 &&
              offsetof(wint_PulseLithographDataType, current) == 119);

// One tabulated condition of trace lithography.
struct wint_TraceLithographEntryType {
  std::uint16_t gain;          // 0: gain code
  double setpoint;             // 2
  double bias;                 // 10: V
  std::uint32_t time;          // 18: microseconds
  std::uint32_t feedbackHold;  // 22
  std::uint16_t addX, addY;    // 26, 28
  std::int16_t addZ;           // 30
  std::uint16_t addB;          // 32
};
static_assert(sizeof(wint_TraceLithographEntryType) == 34);
static_assert(offsetof(wint_TraceLithographEntryType, setpoint) == 2 &&
              offsetof(wint_TraceLithographEntryType, bias) == 10 &&
              offsetof(wint_TraceLithographEntryType, time) == 18 &&
              offsetof(wint_TraceLithographEntryType, feedbackHold) == 22 &&
              offsetof(wint_TraceLithographEntryType, addX) == 26 &&
              offsetof(wint_TraceLithographEntryType, addZ) == 30 &&
              offsetof(wint_TraceLithographEntryType, addB) == 32);

// The trace dialog's table of conditions.
inline constexpr int kTraceLithographEntries = 16;
struct wint_TraceLithographDataType {
  wint_SPMConditionDataType condition;                           // 0
  wint_TraceLithographEntryType entry[kTraceLithographEntries];  // 75
};
static_assert(sizeof(wint_TraceLithographDataType) == 75 + 34 * kTraceLithographEntries);
static_assert(offsetof(wint_TraceLithographDataType, entry) == 75);

// A line trace: one or two signals sampled along a line while the scan
// offsets move the tip.
struct wint_LineTraceDataType {
  double setpoint;  // 0: during the run
  double bias;      // 8: during the run, V
  std::uint8_t reserved16[4];
  double waitPerPoint;                  // 20: microseconds
  double lineLength;                    // 28: the spectra's X axis
  std::int32_t points;                  // 36
  std::uint32_t source1;                // 40: data source of signal 1
  std::uint32_t source2;                // 44: of signal 2 (0 = none)
  std::uint8_t roundTrip;               // 48
  std::uint32_t sampleHold;             // 49: main sample/hold during the run
  std::int16_t keepOscillator;          // 53
  double travelX;                       // 55: total X offset travel
  double travelY;                       // 63
  std::int32_t Xs, Ys, Xe, Ye;          // 71, 75, 79, 83: spot units
  wint_SPMConditionDataType condition;  // 87: the values to restore
};
static_assert(sizeof(wint_LineTraceDataType) == 162);
static_assert(offsetof(wint_LineTraceDataType, waitPerPoint) == 20 &&
              offsetof(wint_LineTraceDataType, lineLength) == 28 &&
              offsetof(wint_LineTraceDataType, points) == 36 &&
              offsetof(wint_LineTraceDataType, source1) == 40 &&
              offsetof(wint_LineTraceDataType, source2) == 44 &&
              offsetof(wint_LineTraceDataType, roundTrip) == 48 &&
              offsetof(wint_LineTraceDataType, sampleHold) == 49 &&
              offsetof(wint_LineTraceDataType, keepOscillator) == 53 &&
              offsetof(wint_LineTraceDataType, travelX) == 55 &&
              offsetof(wint_LineTraceDataType, travelY) == 63 &&
              offsetof(wint_LineTraceDataType, Xs) == 71 &&
              offsetof(wint_LineTraceDataType, Ye) == 83 &&
              offsetof(wint_LineTraceDataType, condition) == 87);

// DPAT: a line trace at a lift height.
struct wint_DPATDataType {
  double liftHeight;            // 0
  wint_LineTraceDataType line;  // 8
};
static_assert(sizeof(wint_DPATDataType) == 170);

// A 512 x 512 map of levels written row by row; each row is read back as
// topography. Image row y is map row 511 - y.
struct wint_MapLithographDataType {
  double setpointLevel[256];   // 0
  double biasLevel[256];       // 2048: V
  std::uint8_t map[512][512];  // 4096
  std::uint8_t reserved266240[32];
  double setpointNonZero;  // 266272
  double setpointZero;     // 266280
  double biasNonZero;      // 266288: V
  double biasZero;         // 266296: V
  std::uint8_t reserved266304[2];
  std::uint8_t useLevelTables;   // 266306
  std::uint8_t writeSampleHold;  // 266307
  std::uint32_t dwellTime;       // 266308: microseconds per point
  std::int16_t writeGain;        // 266312: gain code while writing
  std::uint8_t highBias;         // 266314
  std::uint32_t stage;           // 266315: 1 AFM, 2 STM
  std::uint32_t afmMode;         // 266319
  double restSetpoint;           // 266323
  double restBias;               // 266331: V
  std::int16_t restGain;         // 266339
  std::uint16_t restSampleHold;  // 266341
  std::uint8_t reserved266343[4];
  float version;              // 266347: 700.0
  std::uint8_t keepSetpoint;  // 266351: leave the set-point alone
  std::uint8_t keepBias;      // 266352: leave the bias alone
  double scanSize;            // 266353: nm
  std::uint32_t clockType;    // 266361
  double settleTime;          // 266365: microseconds per point
};
static_assert(sizeof(wint_MapLithographDataType) == 266373);
static_assert(offsetof(wint_MapLithographDataType, biasLevel) == 2048 &&
              offsetof(wint_MapLithographDataType, map) == 4096 &&
              offsetof(wint_MapLithographDataType, setpointNonZero) == 266272 &&
              offsetof(wint_MapLithographDataType, biasZero) == 266296 &&
              offsetof(wint_MapLithographDataType, useLevelTables) == 266306 &&
              offsetof(wint_MapLithographDataType, dwellTime) == 266308 &&
              offsetof(wint_MapLithographDataType, writeGain) == 266312 &&
              offsetof(wint_MapLithographDataType, highBias) == 266314 &&
              offsetof(wint_MapLithographDataType, stage) == 266315 &&
              offsetof(wint_MapLithographDataType, afmMode) == 266319 &&
              offsetof(wint_MapLithographDataType, restSetpoint) == 266323 &&
              offsetof(wint_MapLithographDataType, restBias) == 266331 &&
              offsetof(wint_MapLithographDataType, restGain) == 266339 &&
              offsetof(wint_MapLithographDataType, restSampleHold) == 266341 &&
              offsetof(wint_MapLithographDataType, version) == 266347 &&
              offsetof(wint_MapLithographDataType, keepSetpoint) == 266351 &&
              offsetof(wint_MapLithographDataType, keepBias) == 266352 &&
              offsetof(wint_MapLithographDataType, scanSize) == 266353 &&
              offsetof(wint_MapLithographDataType, clockType) == 266361 &&
              offsetof(wint_MapLithographDataType, settleTime) == 266365);

// A line in pixels of an image: (x0, y0) to (x1, y1).
struct wint_LithoLineRectType {
  std::int32_t x0, y0, x1, y1;
};
static_assert(sizeof(wint_LithoLineRectType) == 16);
#pragma pack(pop)

// The controller condition into a job record. Vector, pulse, trace and map
// jobs make the current data item the parent image. A line trace keeps the
// host's line while the current item stays the parent image; for a new
// parent it gets the default line (length scan size / 4, travel (0, -length),
// spot (512, 384) to (512, 640)). Every line trace then takes the condition's
// set-point and bias as its run values. DPAT first sets the lift height to 0
// and the lift amplitude to the amplifier unit's present amplitude.
VORLAN_EXPORT void dl_GetCurrentSPMConditionVector(wint_VectorLithographDataType* job);
VORLAN_EXPORT void dl_GetCurrentSPMConditionPulse(wint_PulseLithographDataType* job);
VORLAN_EXPORT void dl_GetCurrentSPMConditionTrace(wint_TraceLithographDataType* job);
VORLAN_EXPORT void dl_GetCurrentSPMConditionLineTrace(wint_LineTraceDataType* job);
VORLAN_EXPORT void dl_GetCurrentSPMConditionDPAT(wint_DPATDataType* job);
VORLAN_EXPORT void dl_GetCurrentSPMConditionMap(wint_MapLithographDataType* job);

// True when a data item is current; with `verbose` it must also be an image
// scanned at an angle of exactly 0, and a message box says which it is not.
VORLAN_EXPORT bool dl_CheckSPMConditionForManipulation(bool verbose);
// Moves the probe one spot unit per 4 ms to (x, y); with `keep_scanning`
// scanning stays enabled afterwards.
VORLAN_EXPORT void dl_InitManipulationPosition(std::uint16_t x, std::uint16_t y,
                                               bool keep_scanning);
// Puts the probe at (x, y) at once.
VORLAN_EXPORT void dl_SetManipulationPosition(std::uint16_t x, std::uint16_t y);

// The jobs. Each runs synchronously, draws its points into `dc` (the
// dialog's client area) and sets its texts on the dialog's control 1042
// (1073 for the map); the host stops a run with dl_SetEscapeThread. Every
// job but trace lithography ends with the probe at spot (0, 0) and scanning
// disabled.
VORLAN_EXPORT void dl_DoVectorLithograph(vorlan::platform::DeviceContext* dc,
                                         vorlan::platform::Dialog* dialog,
                                         wint_VectorLithographDataType job);
VORLAN_EXPORT void dl_DoPulseLithograph(vorlan::platform::DeviceContext* dc,
                                        vorlan::platform::Dialog* dialog,
                                        wint_PulseLithographDataType job);
// Applies entry 0..15 of the table at the probe's present position.
VORLAN_EXPORT void dl_DoTraceLithograph(wint_TraceLithographDataType* job, std::int32_t entry);
VORLAN_EXPORT void dl_DoLineTrace(vorlan::platform::DeviceContext* dc,
                                  vorlan::platform::Dialog* dialog, wint_LineTraceDataType* job);
VORLAN_EXPORT void dl_DoDPAT(vorlan::platform::DeviceContext* dc, vorlan::platform::Dialog* dialog,
                             wint_DPATDataType* job);
// True when all 512 rows were written.
VORLAN_EXPORT bool dl_DoMapLithograph(vorlan::platform::DeviceContext* dc,
                                      vorlan::platform::Dialog* dialog,
                                      wint_MapLithographDataType* job);

// Length (nm) and point count of the job's current element.
VORLAN_EXPORT void dl_CalcVectorPoints(wint_VectorLithographDataType* job);
VORLAN_EXPORT void dl_CalcPulsePoints(wint_PulseLithographDataType* job);
// A new element after `element`, starting and ending at its end point with
// its values; null without an element.
VORLAN_EXPORT wint_VectorDataType* dl_MakeNewVectorData(wint_VectorDataType* element);
VORLAN_EXPORT wint_PulseDataType* dl_MakeNewPulseData(wint_PulseDataType* element);

// The line of the record in pixels of its condition's image size; all zero
// for a size outside 1..1024.
VORLAN_EXPORT void dl_ChangeVectorCoordinate2ImageCoordinate(const wint_LineTraceDataType* job,
                                                             wint_LithoLineRectType* rect);
// Shows, titles, saves and keeps the spectra of the last completed line
// trace or DPAT run.
VORLAN_EXPORT void dl_StoreLineTraceResult(wint_LineTraceDataType* job);
// Processes and keeps the read-back image of the last completed map run.
VORLAN_EXPORT void dl_StoreMapLithographResult();
// Shows the parent image in window 0.
VORLAN_EXPORT void dl_ShowManipulationParentImage();

// The element files. Writers write from `first` along the next links;
// readers fill the list from the job's current element, which must be
// followed by the end element. Each returns false when done, true when it
// failed.
VORLAN_EXPORT bool dl_WriteVecLithographFile(const char* path, const wint_VectorDataType* first);
VORLAN_EXPORT bool dl_ReadVecLithographFile(const char* path, wint_VectorLithographDataType* job);
VORLAN_EXPORT bool dl_WritePulseLithographFile(const char* path, const wint_PulseDataType* first);
VORLAN_EXPORT bool dl_ReadPulseLithographFile(const char* path, wint_PulseLithographDataType* job);
