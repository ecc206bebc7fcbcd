/*
 * Turns script words such as Field=value into changes to the parameter structs that scanlib and
 * proclib exchange with their host. A table built once describes each record: its library, its
 * size, the fields a script may name with their offset, kind and count, and a pair of functions
 * that read and write the struct through library exports. A record is looked up by library and
 * name, a word is then checked against its fields, and the parsed value is finally stored into the
 * struct's raw bytes. Those bytes should be filled by the record's reader first, because its
 * writer hands over the whole struct and not just the changed field. Parsed values point into the
 * table, so they depend on it staying in place.
 */
#include "host/script_records.h"

#include <cstring>
#include <limits>

#include "scan/engine/lmc_parameters.h"
#include "scan/hardware/coarse_stage.h"
#include "scan/hardware/spm_calibration.h"
#include "vorlan/proclib_colour.h"
#include "vorlan/proclib_fft.h"
#include "vorlan/proclib_find_file.h"
#include "vorlan/proclib_levelling.h"
#include "vorlan/scanlib_params.h"
#include "vorlan/scanlib_spectroscopy.h"
#include "vorlan/scanlib_stage.h"

namespace vorlan::host {
namespace {

// scanlib's scanner calibration of the current head, as the host's
// calibration dialogue reads and sets it.
bool GetScanCalibration(ScriptContext& context, std::uint8_t* bytes, std::string& why) {
  // Bind gets the signature spelled out here, so the compiler does not compare it with the
  // export's declaration. It has to be kept in step with the library by hand.
  auto get = context.Bind<void (*)(wint_SPMCalType*)>(Flavour::kScan, "dl_GetSPMCalParam", why);
  // When the export cannot be bound the bytes stay as they were, and the reason is whatever Bind
  // left in why.
  if (!get) return false;
  get(reinterpret_cast<wint_SPMCalType*>(bytes));
  // True means that the export was found and called. The export reports nothing back here, so no
  // other failure can be told apart.
  return true;
}

// Hands over the complete calibration, both 14-element coefficient arrays included. The bytes must
// hold a full wint_SPMCalType, normally the one GetScanCalibration read, or the fields the script
// did not name would be overwritten with whatever the buffer held.
bool SetScanCalibration(ScriptContext& context, std::uint8_t* bytes, std::string& why) {
  auto set = context.Bind<void (*)(wint_SPMCalType*)>(Flavour::kScan, "dl_SetSPMCalParam", why);
  if (!set) return false;
  set(reinterpret_cast<wint_SPMCalType*>(bytes));
  return true;
}

// proclib's "Subtract Background" dialogue: reading the record opens the
// subtraction on the current image.
bool GetSubtraction(ScriptContext& context, std::uint8_t* bytes, std::string& why) {
  // Taking the type from the declared function with decltype keeps the signature in step with the
  // header: if the declaration changes, the call below stops compiling instead of passing wrong
  // arguments.
  auto get = context.Bind<decltype(&dl_GetSubtBckgrndParam)>(Flavour::kProc,
                                                             "dl_GetSubtBckgrndParam", why);
  if (!get) return false;
  get(reinterpret_cast<wint_SubtBckgrndParamType*>(bytes), 0);
  return true;
}

// The counterpart of GetSubtraction, which has to run first because reading is what opens the
// subtraction these settings apply to.
bool SetSubtraction(ScriptContext& context, std::uint8_t* bytes, std::string& why) {
  auto set = context.Bind<decltype(&dl_SetSubtBckgrndParam)>(Flavour::kProc,
                                                             "dl_SetSubtBckgrndParam", why);
  if (!set) return false;
  (void)set(reinterpret_cast<const wint_SubtBckgrndParamType*>(bytes));
  // The export's own result is dropped, so true says that the settings were delivered, not what
  // the library made of them.
  return true;
}

// proclib's file finder: the search settings the host keeps for it.
bool GetFindFile(ScriptContext& context, std::uint8_t* bytes, std::string& why) {
  auto get =
      context.Bind<decltype(&dl_GetFindFileParam)>(Flavour::kProc, "dl_GetFindFileParam", why);
  if (!get) return false;
  get(reinterpret_cast<wint_FindFileParamType*>(bytes));
  return true;
}

// Passes the search settings back as a whole struct. The export takes a const pointer, so the
// bytes are input only and are not a way to learn what the library kept.
bool SetFindFile(ScriptContext& context, std::uint8_t* bytes, std::string& why) {
  auto set =
      context.Bind<decltype(&dl_SetFindFileParam)>(Flavour::kProc, "dl_SetFindFileParam", why);
  if (!set) return false;
  set(reinterpret_cast<const wint_FindFileParamType*>(bytes));
  return true;
}

// proclib's colour dialog: the table shown (the editor edits user tables 6
// and 7) and where an item's colours come from.
bool GetColour(ScriptContext& context, std::uint8_t* bytes, std::string& why) {
  auto get = context.Bind<decltype(&dl_GetColourParam)>(Flavour::kProc, "dl_GetColourParam", why);
  if (!get) return false;
  get(reinterpret_cast<wint_ColourParamType*>(bytes));
  return true;
}

// Writes both table choices and the colour source in one call, so a script that changes only
// colourTable still sends the other two as GetColour read them.
bool SetColour(ScriptContext& context, std::uint8_t* bytes, std::string& why) {
  auto set = context.Bind<decltype(&dl_SetColourParam)>(Flavour::kProc, "dl_SetColourParam", why);
  if (!set) return false;
  set(reinterpret_cast<const wint_ColourParamType*>(bytes));
  return true;
}

// proclib's FFT mask dialog: the ring the mask is made of.
bool GetFftWindow(ScriptContext& context, std::uint8_t* bytes, std::string& why) {
  auto get = context.Bind<decltype(&dl_GetFFTWinParam)>(Flavour::kProc, "dl_GetFFTWinParam", why);
  if (!get) return false;
  get(reinterpret_cast<wint_FFTWinParamType*>(bytes));
  return true;
}

// All four radii, the window type and the flags travel together. No relation between the radii,
// such as inner below outer, is checked on this side.
bool SetFftWindow(ScriptContext& context, std::uint8_t* bytes, std::string& why) {
  auto set = context.Bind<decltype(&dl_SetFFTWinParam)>(Flavour::kProc, "dl_SetFFTWinParam", why);
  if (!set) return false;
  set(reinterpret_cast<const wint_FFTWinParamType*>(bytes));
  return true;
}

// A scanlib parameter dialogue's Get or Set export over the record's bytes.
template <typename Record, typename Result = std::int16_t>
bool CallScanExport(ScriptContext& context, const char* name, std::uint8_t* bytes,
                    std::string& why) {
  // The signature is built from the template arguments, so nothing ties the name to Record at
  // compile time. A table row that pairs an export with the wrong struct would still build and
  // would let the library read or write past the buffer. Result must match the export's real
  // return type too, since calling through a pointer of another function type is undefined.
  auto call = context.Bind<Result (*)(Record*)>(Flavour::kScan, name, why);
  if (!call) return false;
  (void)call(reinterpret_cast<Record*>(bytes));
  // The cast to void lets one body serve exports that return a status and those instantiated with
  // a void Result. In both cases the status does not reach the script.
  return true;
}

// The scan dialogue: the host tells the library it shows the scan family
// before it reads the record, as when the dialogue opens.
bool GetScan(ScriptContext& context, std::uint8_t* bytes, std::string& why) {
  auto show = context.Bind<decltype(&dl_SPMParam_ActiveDialogue)>(
      Flavour::kScan, "dl_SPMParam_ActiveDialogue", why);
  // Without the announcement the record is not read at all, so a missing export here fails the
  // step before the bytes are touched.
  if (!show) return false;
  (void)show(1, 0, 0);
  return CallScanExport<wint_SPMParamScanType>(context, "dl_GetSPMParam_Scan", bytes, why);
}

// The tip-approach dialogue opens from the scan dialogue: the host tells
// the library it shows the scan family before it reads the record.
bool GetTip(ScriptContext& context, std::uint8_t* bytes, std::string& why) {
  auto show = context.Bind<decltype(&dl_SPMParam_ActiveDialogue)>(
      Flavour::kScan, "dl_SPMParam_ActiveDialogue", why);
  if (!show) return false;
  (void)show(1, 0, 0);
  // void overrides the default 16-bit Result, because this export is called as one that returns
  // nothing.
  return CallScanExport<wint_TipParamType, void>(context, "dl_GetTipParam", bytes, why);
}

// The coarse-stage dialogue polls the stage for its record; while the stage
// is busy or centring the library leaves the record alone, so the host has
// no record to change and hand back.
bool GetCoarseStage(ScriptContext& context, std::uint8_t* bytes, std::string& why) {
  auto poll = context.Bind<decltype(&dl_GetCoarseStageParam)>(Flavour::kScan,
                                                              "dl_GetCoarseStageParam", why);
  if (!poll) return false;
  // Zero is the answer that comes with a filled record; any other value means that the bytes were
  // left alone.
  if (poll(reinterpret_cast<wint_CoarseStageParamType*>(bytes), 0) == 0) return true;
  // Failing here, rather than returning true, keeps a caller from patching bytes the library never
  // filled and sending them to the stage as drive and speed values.
  why = "the coarse stage is busy";
  return false;
}

// Makes a table entry out of an export name. The lambda captures nothing, so it fits where a plain
// function such as GetScan is used. __VA_OPT__ adds the comma only when a result type is given:
// with Tip, "dl_SetTipParam", void it yields CallScanExport<Tip, void>, and without the third
// argument Result keeps its default.
#define VORLAN_SCAN_EXPORT(Record, name, ...)                                            \
  [](ScriptContext& context, std::uint8_t* bytes, std::string& why) {                    \
    return CallScanExport<Record __VA_OPT__(, ) __VA_ARGS__>(context, name, bytes, why); \
  }

// The script's name for a field is the member's own spelling, so renaming a member also changes
// what scripts must write. The offset follows the struct by itself, but kind and count are taken
// on trust: a kind wider than the member would make StoreField overwrite its neighbour. For kText
// the count is the size in bytes, not a number of elements.
#define VORLAN_FIELD(Record, field, kind, count) \
  RecordField { #field, offsetof(Record, field), FieldKind::kind, count }

// A field of one curve block of the spectroscopy record.
#define VORLAN_SPS_FIELD(block, field, kind)                                                      \
  RecordField {                                                                                   \
#block "." #field,                                                                            \
        offsetof(wint_SPSParamType, block) + offsetof(decltype(wint_SPSParamType::block), field), \
        FieldKind::kind, 1                                                                        \
  }

// A field of lock-in 0's settings in the scan-option record.
#define VORLAN_LOCKIN0_FIELD(field, kind)                                                \
  RecordField {                                                                          \
    "lockIn0." #field,                                                                   \
        offsetof(wint_SPMParamScanOptionType, lockIn) + offsetof(LockInSettings, field), \
        FieldKind::kind, 1                                                               \
  }

// Each row gives the name, library, struct size, settable fields, reader and writer, in that
// order. The size covers the whole struct while the list may name only part of it; a member that
// is not listed cannot be set, because ParseFieldValue refuses its name. To add a field, give it
// the kind of the member's real width and signedness, and a count above 1 only for arrays and
// text. Both functions of a row must work on the same struct as its size.
std::vector<ParamRecord> MakeRecords() {
  using Cal = wint_SPMCalType;
  using Subt = wint_SubtBckgrndParamType;
  using Find = wint_FindFileParamType;
  using Colour = wint_ColourParamType;
  using FftWindow = wint_FFTWinParamType;
  using Scan = wint_SPMParamScanType;
  using Bias = wint_SPMParamBiasType;
  using BiasAdv = wint_SPMParamBiasAdvType;
  using FBack = wint_SPMParamFbackFilterType;
  using FBackAdv = wint_SPMParamFbackFilterAdvType;
  using Filter = wint_SPMParamScanFilterType;
  using Options = wint_SPMParamScanOptionType;
  using Tip = wint_TipParamType;
  using Stage = wint_CoarseStageParamType;
  using StageAdv = wint_CoarseStageAdvParamType;
  using Lmc = wint_LMCantileverType;
  // Names need to be unique within a library, since a lookup stops at the first match, and field
  // names unique within a record.
  return {
      {"SPMCal",
       Flavour::kScan,
       sizeof(Cal),
       {VORLAN_FIELD(Cal, xCoeff, kF64, 14), VORLAN_FIELD(Cal, yCoeff, kF64, 14),
        VORLAN_FIELD(Cal, xOverScan, kF64, 1), VORLAN_FIELD(Cal, yOverScan, kF64, 1),
        VORLAN_FIELD(Cal, zSensitivity, kF64, 1), VORLAN_FIELD(Cal, piezoVoltage, kF64, 1),
        VORLAN_FIELD(Cal, speedCorrection, kI16, 1)},
       &GetScanCalibration,
       &SetScanCalibration},
      {"SubtBckgrnd",
       Flavour::kProc,
       sizeof(Subt),
       {VORLAN_FIELD(Subt, Method, kI32, 1), VORLAN_FIELD(Subt, DegreeX, kI16, 1),
        VORLAN_FIELD(Subt, DegreeY, kI16, 1), VORLAN_FIELD(Subt, Degree, kI16, 1),
        VORLAN_FIELD(Subt, UseRegion, kI16, 1), VORLAN_FIELD(Subt, RightAngle, kI16, 1),
        VORLAN_FIELD(Subt, UseRange, kI16, 1), VORLAN_FIELD(Subt, RangeLow, kU16, 1),
        VORLAN_FIELD(Subt, RangeHigh, kU16, 1), VORLAN_FIELD(Subt, TiltX, kI32, 1),
        VORLAN_FIELD(Subt, TiltY, kI32, 1), VORLAN_FIELD(Subt, ShowBackground, kU16, 1)},
       &GetSubtraction,
       &SetSubtraction},
      {"FindFile",
       Flavour::kProc,
       sizeof(Find),
       {VORLAN_FIELD(Find, includeSubfolders, kU16, 1),
        VORLAN_FIELD(Find, searchMask, kText, sizeof Find::searchMask),
        VORLAN_FIELD(Find, images, kU16, 1), VORLAN_FIELD(Find, captionSelector, kU32, 1)},
       &GetFindFile,
       &SetFindFile},
      {"Colour",
       Flavour::kProc,
       sizeof(Colour),
       {VORLAN_FIELD(Colour, colourTable, kU16, 1), VORLAN_FIELD(Colour, overlayColour, kU16, 1),
        VORLAN_FIELD(Colour, colourSource, kU32, 1)},
       &GetColour,
       &SetColour},
      {"FFTWin",
       Flavour::kProc,
       sizeof(FftWindow),
       {VORLAN_FIELD(FftWindow, windowType, kU32, 1),
        VORLAN_FIELD(FftWindow, innerRadius1, kF64, 1),
        VORLAN_FIELD(FftWindow, outerRadius1, kF64, 1),
        VORLAN_FIELD(FftWindow, innerRadius2, kF64, 1),
        VORLAN_FIELD(FftWindow, outerRadius2, kF64, 1), VORLAN_FIELD(FftWindow, add, kU32, 1),
        VORLAN_FIELD(FftWindow, reduction, kU16, 1)},
       &GetFftWindow,
       &SetFftWindow},
      {"SPMScan",
       Flavour::kScan,
       sizeof(Scan),
       {VORLAN_FIELD(Scan, acqMode, kI32, 1),
        RecordField{"clockTable.nCurrent", offsetof(Scan, clockTable) + 4, FieldKind::kI32, 1},
        VORLAN_FIELD(Scan, clockType, kI32, 1), VORLAN_FIELD(Scan, scanSize, kF64, 1),
        VORLAN_FIELD(Scan, xOffset, kF64, 1), VORLAN_FIELD(Scan, yOffset, kF64, 1),
        VORLAN_FIELD(Scan, stageMode, kI32, 1), VORLAN_FIELD(Scan, afmMode, kI32, 1),
        VORLAN_FIELD(Scan, spmScanMode, kI32, 1), VORLAN_FIELD(Scan, ScanOptionFlag, kU16, 1),
        VORLAN_FIELD(Scan, scanOptionFlags, kU16, 5)},
       &GetScan,
       VORLAN_SCAN_EXPORT(Scan, "dl_SetSPMParam_Scan")},
      {"SPMBias",
       Flavour::kScan,
       sizeof(Bias),
       {VORLAN_FIELD(Bias, bias, kF64, 1), VORLAN_FIELD(Bias, bias2, kF64, 1)},
       VORLAN_SCAN_EXPORT(Bias, "dl_GetSPMParam_Bias"),
       VORLAN_SCAN_EXPORT(Bias, "dl_SetSPMParam_Bias")},
      {"SPMBiasAdv",
       Flavour::kScan,
       sizeof(BiasAdv),
       {VORLAN_FIELD(BiasAdv, biasOffset, kF64, 1), VORLAN_FIELD(BiasAdv, backBias, kF64, 1),
        VORLAN_FIELD(BiasAdv, biasSelect, kU32, 1), VORLAN_FIELD(BiasAdv, highBias, kU16, 1)},
       VORLAN_SCAN_EXPORT(BiasAdv, "dl_GetSPMParam_BiasAdv"),
       VORLAN_SCAN_EXPORT(BiasAdv, "dl_SetSPMParam_BiasAdv")},
      {"SPMFBack",
       Flavour::kScan,
       sizeof(FBack),
       {VORLAN_FIELD(FBack, filter, kU16, 1), VORLAN_FIELD(FBack, setpoint, kF64, 1)},
       VORLAN_SCAN_EXPORT(FBack, "dl_GetSPMParam_FBack"),
       VORLAN_SCAN_EXPORT(FBack, "dl_SetSPMParam_FBack")},
      {"SPMFBackAdv",
       Flavour::kScan,
       sizeof(FBackAdv),
       {VORLAN_FIELD(FBackAdv, stageFlag, kU16, 1), VORLAN_FIELD(FBackAdv, sampling, kU16, 1),
        VORLAN_FIELD(FBackAdv, loopGain, kU16, 1), VORLAN_FIELD(FBackAdv, gainType, kU32, 1),
        VORLAN_FIELD(FBackAdv, externalOffset, kF64, 1)},
       VORLAN_SCAN_EXPORT(FBackAdv, "dl_GetSPMParam_FBackAdv"),
       VORLAN_SCAN_EXPORT(FBackAdv, "dl_SetSPMParam_FBackAdv")},
      {"SPMTest",
       Flavour::kScan,
       sizeof(Filter),
       {VORLAN_FIELD(Filter, filter, kU32, 1)},
       VORLAN_SCAN_EXPORT(Filter, "dl_GetSPMParamTest"),
       VORLAN_SCAN_EXPORT(Filter, "dl_SetSPMParamTest")},
      {"SPMScanOption",
       Flavour::kScan,
       sizeof(Options),
       {VORLAN_FIELD(Options, driveBit0, kU16, 1), VORLAN_FIELD(Options, driveBit1, kU16, 1),
        VORLAN_FIELD(Options, heaterLabel, kText, sizeof Options::heaterLabel),
        VORLAN_FIELD(Options, shutterLabel, kText, sizeof Options::shutterLabel),
        VORLAN_LOCKIN0_FIELD(enabled, kI16), VORLAN_LOCKIN0_FIELD(sensitivity, kF64),
        VORLAN_LOCKIN0_FIELD(timeConstant, kF64), VORLAN_LOCKIN0_FIELD(referencePhase, kF64),
        VORLAN_LOCKIN0_FIELD(oscFrequency, kF64), VORLAN_LOCKIN0_FIELD(oscLevel, kF64),
        VORLAN_LOCKIN0_FIELD(outputType, kU32), VORLAN_LOCKIN0_FIELD(mode2F, kU16)},
       VORLAN_SCAN_EXPORT(Options, "dl_GetSPMParam_ScanOption"),
       VORLAN_SCAN_EXPORT(Options, "dl_SetSPMParam_ScanOption")},
      {"Tip",
       Flavour::kScan,
       sizeof(Tip),
       {VORLAN_FIELD(Tip, hold, kU16, 1), VORLAN_FIELD(Tip, highBias, kU16, 1),
        VORLAN_FIELD(Tip, filterCode, kU16, 1), VORLAN_FIELD(Tip, setpoint, kF64, 1),
        VORLAN_FIELD(Tip, tipBias, kF64, 1), VORLAN_FIELD(Tip, step1Speed, kU32, 1),
        VORLAN_FIELD(Tip, step2Speed, kU32, 1), VORLAN_FIELD(Tip, approachZOffset, kF64, 1),
        VORLAN_FIELD(Tip, approachWord, kU16, 1)},
       &GetTip,
       VORLAN_SCAN_EXPORT(Tip, "dl_SetTipParam", void)},
      // The spectroscopy dialogue: the I-V curve and the mapping's bias count
      // and curve mode (host mode codes).
      {"SPS",
       Flavour::kScan,
       sizeof(wint_SPSParamType),
       {VORLAN_SPS_FIELD(iv, startVoltage, kF64), VORLAN_SPS_FIELD(iv, endVoltage, kF64),
        VORLAN_SPS_FIELD(iv, rampDirection, kU32), VORLAN_SPS_FIELD(iv, curveCount, kU16),
        VORLAN_SPS_FIELD(iv, dataSource, kU32), VORLAN_SPS_FIELD(iv, nPoints, kU16),
        VORLAN_FIELD(wint_SPSParamType, SPSAcqMode, kU32, 1),
        VORLAN_FIELD(wint_SPSParamType, mappingBiasCount, kU16, 1)},
       VORLAN_SCAN_EXPORT(wint_SPSParamType, "dl_GetSPSParam"),
       VORLAN_SCAN_EXPORT(wint_SPSParamType, "dl_SetSPSParam")},
      // The LM-cantilever measurement: force-curve maps and their sweeps.
      {"LMCantilever",
       Flavour::kScan,
       sizeof(Lmc),
       {VORLAN_FIELD(Lmc, LMCMode, kU32, 1), VORLAN_FIELD(Lmc, spsAcqMode, kU32, 1),
        VORLAN_FIELD(Lmc, rampCode, kU32, 1), VORLAN_FIELD(Lmc, imageSize, kI16, 1),
        VORLAN_FIELD(Lmc, pointsPerSweep, kU32, 1), VORLAN_FIELD(Lmc, zCentre, kF64, 1),
        VORLAN_FIELD(Lmc, zHalfRange, kF64, 1), VORLAN_FIELD(Lmc, rampDelay, kU32, 1),
        VORLAN_FIELD(Lmc, softForceCurve, kU8, 1),
        RecordField{"lmcClock.nCurrent", offsetof(Lmc, lmcClock) + offsetof(CClockTable, nCurrent),
                    FieldKind::kI32, 1}},
       VORLAN_SCAN_EXPORT(Lmc, "dl_GetLMCantileverParam", std::int32_t),
       VORLAN_SCAN_EXPORT(Lmc, "dl_SetLMCantileverParam", std::int32_t)},
      {"CoarseStage",
       Flavour::kScan,
       sizeof(Stage),
       {VORLAN_FIELD(Stage, drive, kI32, 3), VORLAN_FIELD(Stage, speed, kU16, 1)},
       &GetCoarseStage,
       VORLAN_SCAN_EXPORT(Stage, "dl_SetCoarseStageParam", void)},
      // limit[0..5]: X, Y and Z's {lower, upper} volts, X's pair upper first
      // as the dialogue shows it.
      {"CoarseStageAdv",
       Flavour::kScan,
       sizeof(StageAdv),
       {VORLAN_FIELD(StageAdv, limit, kF64, 6), VORLAN_FIELD(StageAdv, travel, kF64, 3)},
       VORLAN_SCAN_EXPORT(StageAdv, "dl_GetCoarseStageAdvParam", void),
       VORLAN_SCAN_EXPORT(StageAdv, "dl_SetCoarseStageAdvParam", void)},
  };
}

#undef VORLAN_FIELD
#undef VORLAN_SPS_FIELD
#undef VORLAN_LOCKIN0_FIELD
#undef VORLAN_SCAN_EXPORT

// Copies the value byte by byte, so the target needs no particular alignment and no typed pointer
// into the raw buffer is formed. T decides how many bytes are written, which is why StoreField
// casts to the exact field type before each call.
template <typename T>
void Put(std::uint8_t* at, T value) {
  std::memcpy(at, &value, sizeof value);
}

}  // namespace

// The table is built on the first call, and the language makes that initialisation safe when
// several threads arrive together. Nothing changes it afterwards, so pointers to its records and
// fields stay valid until static objects are destroyed at exit.
const std::vector<ParamRecord>& ParamRecords() {
  static const std::vector<ParamRecord> records = MakeRecords();
  return records;
}

// Both library and name must match, with case respected: "Colour" is found for kProc but not for
// kScan. The result points into the shared table, is not owned by the caller, and is null when
// nothing matches.
const ParamRecord* FindParamRecord(Flavour flavour, std::string_view name) {
  for (const ParamRecord& record : ParamRecords())
    if (record.flavour == flavour && record.name == name) return &record;
  return nullptr;
}

// Checks one word against the record and fills value for StoreField. For "xCoeff[3]=1.5" on SPMCal
// the name becomes "xCoeff", the index 3 and the number 1.5. Only the member that suits the
// field's kind is set (whole, number or text), and value may be half filled when the result is
// false, so it must not be stored then. The field pointer refers into record, which has to outlive
// value.
bool ParseFieldValue(const ParamRecord& record, const std::string& word, FieldValue& value,
                     std::string& why) {
  // The first equals sign splits the word, so a text value may contain further ones.
  const std::size_t equals = word.find('=');
  if (equals == std::string::npos) {
    why = "\"" + word + "\" is not Field=value";
    return false;
  }
  std::string name = word.substr(0, equals);
  const std::string number = word.substr(equals + 1);
  long long index = 0;
  bool indexed = false;
  if (const std::size_t open = name.find('['); open != std::string::npos) {
    // The name holds at least the opening bracket here, so back() is valid. Requiring ] at the end
    // also guarantees that the length computed below cannot go under zero.
    if (name.back() != ']') {
      why = "\"" + name + "\" has no closing ]";
      return false;
    }
    // For "xCoeff[3]" open is 6 and the size 9, so one character is taken from position 7: "3".
    // Empty brackets give a length of 0 and pass an empty string on to ParseWhole.
    const std::string inside = name.substr(open + 1, name.size() - open - 2);
    name.resize(open);
    // This limit only keeps the number in a sane range; the array's real length is applied once
    // the field is known.
    if (!ParseWhole(inside, 0, std::numeric_limits<int>::max(), index, why)) return false;
    indexed = true;
  }
  // Cleared first, so that a value object used for an earlier word cannot carry its old field past
  // the check below.
  value.field = nullptr;
  for (const RecordField& field : record.fields)
    if (field.name == name) value.field = &field;
  if (!value.field) {
    why = std::string(record.name) + " has no field \"" + name + "\" a script may set";
    return false;
  }
  // Text has a count above 1 as well, but is set as a whole and therefore counts as a single
  // value.
  const bool array = value.field->count > 1 && value.field->kind != FieldKind::kText;
  // An array must have an index and anything else must not, so even "bias[0]" is refused. Without
  // an index the number is still 0, which passes the range test. xCoeff has 14 elements: 13 is
  // accepted, and 14 gets the message "needs an index 0 to 13".
  if (indexed != array || std::size_t(index) >= value.field->count) {
    why = array ? name + " needs an index 0 to " + std::to_string(value.field->count - 1) + ": " +
                      name + "[i]"
                : name + " takes no index";
    return false;
  }
  value.index = std::size_t(index);
  // Each kind is limited to the range of its stored type, so the narrowing casts in StoreField
  // lose nothing. Without this, 70000 for a 16-bit unsigned field would be stored as 4464.
  switch (value.field->kind) {
    case FieldKind::kI16:
      return ParseWhole(number, std::numeric_limits<std::int16_t>::min(),
                        std::numeric_limits<std::int16_t>::max(), value.whole, why);
    case FieldKind::kU8:
      return ParseWhole(number, 0, std::numeric_limits<std::uint8_t>::max(), value.whole, why);
    case FieldKind::kU16:
      return ParseWhole(number, 0, std::numeric_limits<std::uint16_t>::max(), value.whole, why);
    case FieldKind::kI32:
      return ParseWhole(number, std::numeric_limits<std::int32_t>::min(),
                        std::numeric_limits<std::int32_t>::max(), value.whole, why);
    case FieldKind::kU32:
      return ParseWhole(number, 0, std::numeric_limits<std::uint32_t>::max(), value.whole, why);
    case FieldKind::kF64: return ParseNumber(number, value.number, why);
    case FieldKind::kText:
      // One byte is kept for the terminating zero, so the length must stay below the field's size.
      // An empty text is allowed and clears the field.
      if (number.size() >= value.field->count) {
        why = name + " holds at most " + std::to_string(value.field->count - 1) + " characters";
        return false;
      }
      value.text = number;
      return true;
  }
  // Reached only if kind holds a value that no case lists; why is not set on this path.
  return false;
}

// Patches one field inside the record's raw bytes. It checks nothing itself: value must come from
// a successful ParseFieldValue, and bytes must hold the struct of that same record, as both the
// offset and the index were checked against it.
void StoreField(std::uint8_t* bytes, const FieldValue& value) {
  // Element sizes indexed by the numeric value of FieldKind, so the order must follow the enum's
  // declaration. A kind added or moved there needs the same change here, or array elements land at
  // wrong offsets.
  static constexpr std::size_t kWidth[] = {2, 2, 4, 4, 8, 1, 1};
  const FieldKind kind = value.field->kind;
  // scanOptionFlags[4] lies 4 * 2 = 8 bytes after the field's start, and xCoeff[3] lies 3 * 8 = 24
  // bytes after it. For scalars and text the index is 0 and the width plays no part.
  std::uint8_t* at = bytes + value.field->offset + value.index * kWidth[int(kind)];
  switch (kind) {
    case FieldKind::kI16: Put(at, static_cast<std::int16_t>(value.whole)); break;
    case FieldKind::kU8: Put(at, static_cast<std::uint8_t>(value.whole)); break;
    case FieldKind::kU16: Put(at, static_cast<std::uint16_t>(value.whole)); break;
    case FieldKind::kI32: Put(at, static_cast<std::int32_t>(value.whole)); break;
    case FieldKind::kU32: Put(at, static_cast<std::uint32_t>(value.whole)); break;
    case FieldKind::kF64: Put(at, value.number); break;
    case FieldKind::kText:
      // The whole field is zeroed before the copy, so a shorter text leaves no tail of the
      // previous one and always ends in a zero, given the length limit applied in parsing.
      std::memset(at, 0, value.field->count);
      std::memcpy(at, value.text.data(), value.text.size());
      break;
  }
}

}  // namespace vorlan::host
