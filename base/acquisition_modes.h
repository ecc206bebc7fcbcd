// Acquisition modes as stored in data headers (`mode`, and `mappingMode`
// for the curve of a mapping set) and as the scan engine runs them, with the
// sets of modes that the engine asks about. Code compares and reports these
// names (`acq::kForceCurve`, `acq::IsCurveMode(mode)`), never the numbers.
#pragma once
#include <cstdint>

namespace vorlan::acq {

inline constexpr std::int32_t kLine1024 = 1;               // "Line(1024)"
inline constexpr std::int32_t kMirrorImage = 2;            // "Mirror Image"
inline constexpr std::int32_t kImage512 = 3;               // "Image(512)"
inline constexpr std::int32_t kImage256 = 4;               // "Image(256)"
inline constexpr std::int32_t kImage128 = 5;               // "Image(128)"
inline constexpr std::int32_t kLine512 = 6;                // "Line(512)"
inline constexpr std::int32_t kLine256 = 7;                // "Line(256)"
inline constexpr std::int32_t kLine128 = 8;                // "Line(128)"
inline constexpr std::int32_t kTwoInputs = 9;              // "2 Inputs"
inline constexpr std::int32_t kFourInputs = 10;            // "4 Inputs"
inline constexpr std::int32_t kSpsMapping = 11;            // "SPS Mapping" (CITS)
inline constexpr std::int32_t kIVCurve = 12;               // "I-V Curve"
inline constexpr std::int32_t kSVCurve = 13;               // "S-V Curve"
inline constexpr std::int32_t kISCurve = 14;               // "I-S Curve"
inline constexpr std::int32_t kForceCurve = 15;            // "Force Curve"
inline constexpr std::int32_t kFrictionForceCurve = 16;    // "Friction Force Curve"
inline constexpr std::int32_t kMontage128 = 17;            // "Montage(128)"
inline constexpr std::int32_t kMontage256 = 18;            // "Montage(256)"
inline constexpr std::int32_t kSingleSps = 19;             // "Single SPS"
inline constexpr std::int32_t kPrepareForSps = 20;         // "Prepare for SPS"
inline constexpr std::int32_t kFrequencySweep = 21;        // "Frequency Sweep"
inline constexpr std::int32_t kMirrorImage512 = 22;        // "Image(512)" of the mirror dialogue
inline constexpr std::int32_t kVeAfm = 23;                 // "VE-AFM"
inline constexpr std::int32_t kMfm = 24;                   // "MFM(L-L)" or "MFM(P-P)"
inline constexpr std::int32_t kLmFfm = 25;                 // "LM-FFM"
inline constexpr std::int32_t kSkpm = 26;                  // "SKPM"
inline constexpr std::int32_t kFfm = 27;                   // "FFM"
inline constexpr std::int32_t kImage1024 = 28;             // "Image(1024)"
inline constexpr std::int32_t kTwoInputs512 = 29;          // "2 Inputs(512)"
inline constexpr std::int32_t kScfm = 30;                  // "SCFM"
inline constexpr std::int32_t kMfmLiftLine = 31;           // "MFM(L-L)"
inline constexpr std::int32_t kImage64 = 32;               // "Image(64)"
inline constexpr std::int32_t kPhaseShift = 40;            // "Phase Shift"
inline constexpr std::int32_t kLineTrace = 41;             // "Line Trace Measurement"
inline constexpr std::int32_t kCoarseStageScan = 50;       // "Coarse Stage Scan"
inline constexpr std::int32_t kLmc = 51;                   // LMC measurements
inline constexpr std::int32_t kDpat = 52;                  // "DPAT Measurement"
inline constexpr std::int32_t kFVCurve = 60;               // "F-V Curve"
inline constexpr std::int32_t kNumericalCalculation = 70;  // "Numerical Calculation"
inline constexpr std::int32_t kFftAnalysisCurve = 71;      // "FFT Analysis Curve"

// The LM-cantilever measurement of an LMC item (`lmSubMode`; 0 for none).
namespace lmc {

inline constexpr std::uint32_t kForceCurve = 1;         // "LMC-Force Curve"
inline constexpr std::uint32_t kFrequencySweep = 2;     // "LMC-Frequency Sweep"
inline constexpr std::uint32_t kAmplitudeSweep = 4;     // "LMC-Amplitude Sweep"
inline constexpr std::uint32_t kForceCurveMapping = 8;  // "LMC-FC Mapping"

}  // namespace lmc

// The five spectroscopy curve modes (I-V, S-V, I-S, force and friction-force
// curves): a curve start, its line acquisition and its live display.
constexpr bool IsCurveMode(std::int32_t m) { return m >= kIVCurve && m <= kFrictionForceCurve; }

// A spectroscopy acquisition: the mapping (CITS) or one of the curves.
constexpr bool IsSpectroscopyMode(std::int32_t m) { return m == kSpsMapping || IsCurveMode(m); }

// The modes whose new data item is a spectrum with the clock of its curve
// record: the curves and the F-V curve.
constexpr bool IsSpectrumItemMode(std::int32_t m) { return IsCurveMode(m) || m == kFVCurve; }

// The modes whose measurement is saved as a spectrum file: the curves, the
// single spectroscopy point and the line trace.
constexpr bool IsSavedAsCurve(std::int32_t m) {
  return IsCurveMode(m) || m == kSingleSps || m == kLineTrace;
}

// The modes whose new data item is an image with the period of the scan
// clock: the raster modes and the mapping.
constexpr bool IsImageItemMode(std::int32_t m) {
  return (m >= kLine1024 && m <= kSpsMapping) || m == kMontage128 || m == kMontage256 ||
         m == kPrepareForSps || (m >= kMirrorImage512 && m <= kImage64);
}

// The modes of more than one channel, saved with a letter per channel.
constexpr bool IsMultiChannelMode(std::int32_t m) {
  return m == kTwoInputs || m == kFourInputs || (m >= kVeAfm && m <= kFfm) ||
         (m >= kTwoInputs512 && m <= kMfmLiftLine);
}

// The two MFM modes, whose channels 0 and 1 swap their sources.
constexpr bool IsMfmMode(std::int32_t m) { return m == kMfm || m == kMfmLiftLine; }

}  // namespace vorlan::acq

namespace acq = vorlan::acq;
