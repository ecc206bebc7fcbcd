#include "host/script_records.h"

#include <cstring>
#include <limits>

#include "scan/hardware/spm_calibration.h"
#include "vorlan/proclib_colour.h"
#include "vorlan/proclib_find_file.h"
#include "vorlan/proclib_levelling.h"

namespace vorlan::host {
namespace {

// scanlib's scanner calibration of the current head, as the host's
// calibration dialogue reads and sets it.
bool GetScanCalibration(ScriptContext& context, std::uint8_t* bytes, std::string& why) {
  auto get = context.Bind<void (*)(wint_SPMCalType*)>(Flavour::kScan, "dl_GetSPMCalParam", why);
  if (!get) return false;
  get(reinterpret_cast<wint_SPMCalType*>(bytes));
  return true;
}

bool SetScanCalibration(ScriptContext& context, std::uint8_t* bytes, std::string& why) {
  auto set = context.Bind<void (*)(wint_SPMCalType*)>(Flavour::kScan, "dl_SetSPMCalParam", why);
  if (!set) return false;
  set(reinterpret_cast<wint_SPMCalType*>(bytes));
  return true;
}

// proclib's "Subtract Background" dialogue: reading the record opens the
// subtraction on the current image.
bool GetSubtraction(ScriptContext& context, std::uint8_t* bytes, std::string& why) {
  auto get = context.Bind<decltype(&dl_GetSubtBckgrndParam)>(Flavour::kProc,
                                                             "dl_GetSubtBckgrndParam", why);
  if (!get) return false;
  get(reinterpret_cast<wint_SubtBckgrndParamType*>(bytes), 0);
  return true;
}

bool SetSubtraction(ScriptContext& context, std::uint8_t* bytes, std::string& why) {
  auto set = context.Bind<decltype(&dl_SetSubtBckgrndParam)>(Flavour::kProc,
                                                             "dl_SetSubtBckgrndParam", why);
  if (!set) return false;
  (void)set(reinterpret_cast<const wint_SubtBckgrndParamType*>(bytes));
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

bool SetColour(ScriptContext& context, std::uint8_t* bytes, std::string& why) {
  auto set = context.Bind<decltype(&dl_SetColourParam)>(Flavour::kProc, "dl_SetColourParam", why);
  if (!set) return false;
  set(reinterpret_cast<const wint_ColourParamType*>(bytes));
  return true;
}

#define VORLAN_FIELD(Record, field, kind, count) \
  RecordField { #field, offsetof(Record, field), FieldKind::kind, count }

std::vector<ParamRecord> MakeRecords() {
  using Cal = wint_SPMCalType;
  using Subt = wint_SubtBckgrndParamType;
  using Find = wint_FindFileParamType;
  using Colour = wint_ColourParamType;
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
  };
}

#undef VORLAN_FIELD

template <typename T>
void Put(std::uint8_t* at, T value) {
  std::memcpy(at, &value, sizeof value);
}

}  // namespace

const std::vector<ParamRecord>& ParamRecords() {
  static const std::vector<ParamRecord> records = MakeRecords();
  return records;
}

const ParamRecord* FindParamRecord(Flavour flavour, std::string_view name) {
  for (const ParamRecord& record : ParamRecords())
    if (record.flavour == flavour && record.name == name) return &record;
  return nullptr;
}

bool ParseFieldValue(const ParamRecord& record, const std::string& word, FieldValue& value,
                     std::string& why) {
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
    if (name.back() != ']') {
      why = "\"" + name + "\" has no closing ]";
      return false;
    }
    const std::string inside = name.substr(open + 1, name.size() - open - 2);
    name.resize(open);
    if (!ParseWhole(inside, 0, std::numeric_limits<int>::max(), index, why)) return false;
    indexed = true;
  }
  value.field = nullptr;
  for (const RecordField& field : record.fields)
    if (field.name == name) value.field = &field;
  if (!value.field) {
    why = std::string(record.name) + " has no field \"" + name + "\" a script may set";
    return false;
  }
  const bool array = value.field->count > 1 && value.field->kind != FieldKind::kText;
  if (indexed != array || std::size_t(index) >= value.field->count) {
    why = array ? name + " needs an index 0 to " + std::to_string(value.field->count - 1) + ": " +
                      name + "[i]"
                : name + " takes no index";
    return false;
  }
  value.index = std::size_t(index);
  switch (value.field->kind) {
    case FieldKind::kI16:
      return ParseWhole(number, std::numeric_limits<std::int16_t>::min(),
                        std::numeric_limits<std::int16_t>::max(), value.whole, why);
    case FieldKind::kU16:
      return ParseWhole(number, 0, std::numeric_limits<std::uint16_t>::max(), value.whole, why);
    case FieldKind::kI32:
      return ParseWhole(number, std::numeric_limits<std::int32_t>::min(),
                        std::numeric_limits<std::int32_t>::max(), value.whole, why);
    case FieldKind::kU32:
      return ParseWhole(number, 0, std::numeric_limits<std::uint32_t>::max(), value.whole, why);
    case FieldKind::kF64: return ParseNumber(number, value.number, why);
    case FieldKind::kText:
      if (number.size() >= value.field->count) {
        why = name + " holds at most " + std::to_string(value.field->count - 1) + " characters";
        return false;
      }
      value.text = number;
      return true;
  }
  return false;
}

void StoreField(std::uint8_t* bytes, const FieldValue& value) {
  static constexpr std::size_t kWidth[] = {2, 2, 4, 4, 8, 1};
  const FieldKind kind = value.field->kind;
  std::uint8_t* at = bytes + value.field->offset + value.index * kWidth[int(kind)];
  switch (kind) {
    case FieldKind::kI16: Put(at, static_cast<std::int16_t>(value.whole)); break;
    case FieldKind::kU16: Put(at, static_cast<std::uint16_t>(value.whole)); break;
    case FieldKind::kI32: Put(at, static_cast<std::int32_t>(value.whole)); break;
    case FieldKind::kU32: Put(at, static_cast<std::uint32_t>(value.whole)); break;
    case FieldKind::kF64: Put(at, value.number); break;
    case FieldKind::kText:
      std::memset(at, 0, value.field->count);
      std::memcpy(at, value.text.data(), value.text.size());
      break;
  }
}

}  // namespace vorlan::host
