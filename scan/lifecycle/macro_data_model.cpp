/*
 * Keeps the macro that the host edits as rows of text, together with a fixed table of the controls
 * a row may name. A control's position in that table is its type number, and the numbered cases in
 * FilterMask and CheckValue depend on it. A control name is turned into its type, and the type
 * leads to its units, its list of values or its numeric range. Lists are filtered and limits
 * computed from the instrument's state at the time of the call, so the same text can give
 * different results later. The host works on the single instance g_instance.
 */
#include "vorlan/scanlib_macro.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "scan/engine/lmc_parameters.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/feature_mask.h"
#include "scan/hardware/scan_geometry.h"
#include "scan/hardware/spm_calibration.h"
#include "scan/lifecycle/macro_engine.h"

namespace {

using List = std::vector<std::string>;

// In the order of the column numbers that GetColumn and SetColumn use.
const char* const kColumnTitles[CMacro_DataRecord::kColumns] = {"SPM Control", "Value", "Units",
                                                                "Comment / Scan Title"};

const List kGains = {"1", "2", "4", "8", "16", "32"};
// These are texts for display and comparison; the thousands commas are part of an entry and must
// be typed to match it.
const List kClocks = {"10.0",   "16.67",  "20.00",  "33.33",  "50.00",  "66.67",  "100.0",
                      "166.7",  "200.0",  "333.3",  "500.0",  "666.7",  "833.3",  "1,000",
                      "1,666",  "2,000",  "3,333",  "5,000",  "6,666",  "8,333",  "10,000",
                      "16,666", "20,000", "33,333", "50,000", "66,667", "83,333", "100,000"};
// Leaves out the first six clocks, so the list begins at "100.0". It copies kClocks during
// start-up and therefore has to stay below it.
const List kMapClocks(kClocks.begin() + 6, kClocks.end());
const List kFilters = {"0.01", "0.05", "0.06", "0.10", "0.20", "0.50", "0.75", "1.0",
                       "1.2",  "1.4",  "1.6",  "1.8",  "2.0",  "3.0",  "4.0",  "5.0"};
const List kLoopGains = {"1", "2", "4", "8", "16", "32", "64", "100"};
const List kOnOff = {"On", "Off"};
const List kMapModes = {"SPS", "Mapping"};
const List kImageSizes = {"16", "32", "64", "128", "256", "512"};
const List kMapPoints = {"64", "128", "256", "512", "1024", "2048", "4096"};
const List kAverages = {"1", "2", "4", "8", "16", "32", "64", "128"};
const List kScanOrders = {"X, then Y", "Y, then X"};
const List kSpsPoints = {"128", "256", "512", "1024", "2048"};
const List kUpDownRamps = {"Auto", "Up", "Down"};
const List kISRamps = {"In->Out", "Out->In"};
const List kForceRamps = {"In->Out->In", "Out->In->Out"};
const List kFrictionRamps = {"Right->Left", "Left->Right"};

// The controls applied by their position in a list. Each list holds one
// name per position, every name once, so that the name a user picks from
// the offered (filtered) list gives back its own position in the full one.
//
// The host's acquisition codes 0 to 31 (also the SPS codes): the name of the
// acquisition mode each code stands for. Of two codes for one mode the code
// the SPM dialogue offers keeps the plain name; code 24 stands for no mode.
const List kAcquisitionCodes = {"VE-AFM",
                                "LM-FFM",
                                "SKPM",
                                "MFM(P-P)",
                                "Image(512) [4]",
                                "Image(1024)",
                                "Image(512)",
                                "Image(256)",
                                "Image(128)",
                                "Mirror Image",
                                "I-V Curve",
                                "S-V Curve",
                                "I-S Curve",
                                "FFM",
                                "Friction Force Curve",
                                "Force Curve",
                                "SPS Mapping [16]",
                                "2 Inputs(512)",
                                "2 Inputs",
                                "4 Inputs",
                                "Line(128)",
                                "Line(256)",
                                "Line(512)",
                                "Line(1024)",
                                "Code 24",
                                "Prepare for SPS",
                                "LMC",
                                "SPS",
                                "SPS Mapping",
                                "Frequency Sweep",
                                "SCFM",
                                "MFM(L-L)"};
// The data-source bits 2^0 to 2^22, by the signal each carries.
const List kSources = {"Topography",     "Bias Voltage", "Linear Current", "Log Current", "Force",
                       "Friction Force", "ADC 6",        "Amplitude",      "Frequency",   "Phase",
                       "LIA1(Aux1)",     "LIA2(Aux2)",   "CPD(Aux3)",      "ADC 13",      "ADC 14",
                       "ADC 15",         "ADC 4",        "Force(2)",       "Pre-scan",    "Bit 19",
                       "ADC 5",          "No Signal",    "Dissipation"};
// The SPM scan-mode words 2^0 to 2^8.
const List kScanModes = {"Normal",  "VE-AFM",   "LM-FFM",   "SKPM", "Mode 16",
                         "Mode 32", "MFM(P-P)", "MFM(L-L)", "SCFM"};
// STM, then the AFM modes 2^0 to 2^4.
const List kStmAfm = {"STM", "AFM Contact", "AFM AC", "NC-AFM", "AFM FMS", "AFM Phase"};
// The LM-cantilever's SPS acquisition modes 1 (Z) and 2 (bias).
const List kLmcSpsModes = {"Z", "Bias"};
// The SPM mode setting whose sub-modes the macro offers.
constexpr i16 kMacroSpmModeSetting = 3;

List MontageCounts() {
  List out;
  for (int i = 1; i <= 20; ++i) out.push_back(std::to_string(i));
  return out;
}

// One line of the control table; the type number is not stored here but follows from the line's
// position.
struct Row {
  const char* name;
  const char* units;
  const List* values;  // null: empty list
};

// Builds the table whose index is the control type. Inserting or moving a row shifts the later
// types, and the case numbers in FilterMask and CheckValue must then move with them.
std::vector<CMacro_DataModel::ControlEntry> BuildTable() {
  static const List montage = MontageCounts();
  // The row count must equal kControlTypeCount: a row left out would leave a null name at the end,
  // which a std::string cannot be assigned from.
  const Row rows[kControlTypeCount] = {
      {"", "", nullptr},
      {"Acquisition", "", &kAcquisitionCodes},
      {"ADC Gain Z", "", &kGains},
      {"Bias", "V", nullptr},
      {"Clock", "us", &kClocks},
      {"Delay", "s", nullptr},
      {"Delay after Scan", "s", nullptr},
      {"Filter", "Hz", &kFilters},
      {"Loop Gain", "", &kLoopGains},
      {"Offset X", "nm", nullptr},
      {"Offset Y", "nm", nullptr},
      {"Reference/Current", "V/nA", nullptr},
      {"Scan Angle", "degrees", nullptr},
      {"Scan, multiple", "", nullptr},
      {"Scan Size", "nm", nullptr},
      {"Source 1", "", &kSources},
      {"Source 2", "", &kSources},
      {"Source 3", "", &kSources},
      {"Source 4", "", &kSources},
      {"SPM Scan Mode", "", &kScanModes},
      {"STM/AFM", "", &kStmAfm},
      {"Tip Retract", "", &kOnOff},
      {"MAP: Mode", "", &kMapModes},
      {"MAP: Clock/Topo", "us", &kMapClocks},
      {"MAP: Image Size", "", &kImageSizes},
      {"MAP: SPS Clock", "us", &kMapClocks},
      {"MAP: SPS Mode", "", &kLmcSpsModes},
      {"MAP: Low Voltage", "V", nullptr},
      {"MAP: High Voltage", "V", nullptr},
      {"MAP: Tip Displacement", "nm", nullptr},
      {"MAP: Tip Offset", "nm", nullptr},
      {"MAP: No of points", "", &kMapPoints},
      {"MAP: No to average", "", &kAverages},
      {"MAP: Source 1", "", &kSources},
      {"MAP: Source 2", "", &kSources},
      {"MAP: Source 3", "", &kSources},
      {"MAP: Scan, multiple", "", nullptr},
      {"Montage: Shift X", "nm", nullptr},
      {"Montage: Shift Y", "nm", nullptr},
      {"Montage: Scan #X", "", &montage},
      {"Montage: Scan #Y", "", &montage},
      {"Montage: Scan Order", "", &kScanOrders},
      {"Montage: Scan multiple", "", nullptr},
      {"SPS IV: Low Voltage", "V", nullptr},
      {"SPS IV: High Voltage", "V", nullptr},
      {"SPS IV: No to average", "", &kAverages},
      {"SPS IV: No of points", "", &kSpsPoints},
      {"SPS IV: Ramp direction", "", &kUpDownRamps},
      {"SPS IV: Source", "", &kSources},
      {"SPS IV: Clock", "us", &kClocks},
      {"SPS SV: Low Voltage", "V", nullptr},
      {"SPS SV: High Voltage", "V", nullptr},
      {"SPS SV: No to average", "", &kAverages},
      {"SPS SV: No of points", "", &kSpsPoints},
      {"SPS SV: Ramp direction", "", &kUpDownRamps},
      {"SPS SV: Source", "", &kSources},
      {"SPS SV: Clock", "us", &kClocks},
      {"SPS IS: Dip Displacement", "nm", nullptr},
      {"SPS IS: Tip Offset", "nm", nullptr},
      {"SPS IS: No to average", "", &kAverages},
      {"SPS IS: No of points", "", &kSpsPoints},
      {"SPS IS: Ramp direction", "", &kISRamps},
      {"SPS IS: Source", "", &kSources},
      {"SPS IS: Clock", "us", &kClocks},
      {"SPS FC: Dip Displacement", "nm", nullptr},
      {"SPS FC: Tip Offset", "nm", nullptr},
      {"SPS FC: No to average", "", &kAverages},
      {"SPS FC: No of points", "", &kSpsPoints},
      {"SPS FC: Ramp direction", "", &kForceRamps},
      {"SPS FC: Source", "", &kSources},
      {"SPS FC: Clock", "us", &kClocks},
      {"SPS FFC: Dip Displacement", "nm", nullptr},
      {"SPS FFC: Tip Offset", "nm", nullptr},
      {"SPS FFC: No to average", "", &kAverages},
      {"SPS FFC: No of points", "", &kSpsPoints},
      {"SPS FFC: Ramp direction", "", &kFrictionRamps},
      {"SPS FFC: Source", "", &kSources},
      {"SPS FFC: Clock", "us", &kClocks},
      {"SPS: SPS Mode", "", &kAcquisitionCodes},
  };
  std::vector<CMacro_DataModel::ControlEntry> table(kControlTypeCount);
  for (e_control_type t = 0; t < kControlTypeCount; ++t) {
    table[t].type = t;
    table[t].name = rows[t].name;
    table[t].units = rows[t].units;
    // Each model gets its own copy of the values; a type with a null pointer keeps an empty list,
    // which marks it as free entry.
    if (rows[t].values) table[t].values = *rows[t].values;
  }
  return table;
}

std::string Trim(const std::string& text) {
  // std::isspace is defined for unsigned char values, so a negative char must be converted before
  // the call.
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  std::size_t b = 0, e = text.size();
  while (b < e && blank(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && blank(static_cast<unsigned char>(text[e - 1]))) --e;
  // For text made up of blanks the two ends meet and the result is empty.
  return text.substr(b, e - b);
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  // The lengths are compared first, so a mere beginning such as "Image" does not match
  // "Image(512)".
  return a.size() == b.size() && ::strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

f64 Clamp(f64 v, f64 low, f64 high) { return v <= low ? low : v >= high ? high : v; }

// The value with a fixed number of decimals ("%.3f", "%.1f", "%.0f").
std::string Format(int decimals, f64 v) {
  // Large enough for the biggest f64, which has 309 digits before the point.
  char text[400];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

// "%.1f" below 100, else "%.0f".
std::string FormatByMagnitude(f64 v) { return Format(v < 100.0 ? 1 : 0, v); }

// Has to stay below the lists: its constructor copies them, and objects in one source file are
// initialised in the order of their definition.
CMacro_DataModel g_instance;
u32 g_get_counter = 0;
u32 g_set_counter = 0;

}  // namespace

CMacro_DataRecord::CMacro_DataRecord(std::string c, std::string v, std::string u, std::string m)
    : control(std::move(c)), value(std::move(v)), units(std::move(u)), comment(std::move(m)) {}

// With title set the answer is the heading, independent of the record's contents; a column outside
// the range gives an empty text.
std::string CMacro_DataRecord::GetColumn(int column, bool title) const {
  if (column < 0 || column >= kColumns) return {};
  if (title) return kColumnTitles[column];
  switch (column) {
    case 0: return control;
    case 1: return value;
    case 2: return units;
    default: return comment;
  }
}

// Returns 0 when the text was stored and 1 for a column that does not exist.
int CMacro_DataRecord::SetColumn(int column, const std::string& text) {
  switch (column) {
    case 0: control = text; return 0;
    case 1: value = text; return 0;
    case 2: units = text; return 0;
    case 3: comment = text; return 0;
    default: return 1;
  }
}

// A new model starts with one blank record, whereas DeleteAllRecords leaves none.
CMacro_DataModel::CMacro_DataModel() : records_(1), table_(BuildTable()) {}
CMacro_DataModel::CMacro_DataModel(const CMacro_DataModel& other) = default;
CMacro_DataModel::CMacro_DataModel(CMacro_DataModel&& other) noexcept = default;
CMacro_DataModel& CMacro_DataModel::operator=(const CMacro_DataModel& other) = default;
CMacro_DataModel& CMacro_DataModel::operator=(CMacro_DataModel&& other) noexcept = default;
CMacro_DataModel::~CMacro_DataModel() = default;

unsigned CMacro_DataModel::GetSize() const { return static_cast<unsigned>(records_.size()); }
std::vector<CMacro_DataRecord>& CMacro_DataModel::GetRecords() { return records_; }
int CMacro_DataModel::GetColCount() const { return CMacro_DataRecord::kColumns; }

std::string CMacro_DataModel::GetColTitle(int column) const {
  return CMacro_DataRecord().GetColumn(column, true);
}

std::string CMacro_DataModel::GetCellText(unsigned row, int column) const {
  if (records_.empty()) return {};
  // A row past the end reads the first record, while SetCellText refuses such a row with 1.
  if (row >= records_.size()) row = 0;
  return records_[row].GetColumn(column);
}

int CMacro_DataModel::SetCellText(unsigned row, int column, const std::string& text) {
  if (row >= records_.size()) return 1;
  return records_[row].SetColumn(column, text);
}

// Puts a new record before the given row, with name and units from the table and an empty value. A
// row at or past the end appends, a negative row does nothing, and a type outside the table gives
// the blank control 0.
void CMacro_DataModel::InsertRecord(int row, e_control_type type) {
  if (row < 0) return;
  const ControlEntry& entry = table_[type >= 0 && type < kControlTypeCount ? type : 0];
  CMacro_DataRecord record(entry.name, "", entry.units, "");
  if (static_cast<std::size_t>(row) < records_.size())
    records_.insert(records_.begin() + row, record);
  else
    records_.push_back(record);
}

void CMacro_DataModel::DeleteRecord(int row) {
  if (row >= 0 && static_cast<std::size_t>(row) < records_.size())
    records_.erase(records_.begin() + row);
}

void CMacro_DataModel::DeleteAllRecords() { records_.clear(); }

// Names come in table order, so a position in this list is the control type; position 0 is the
// blank control.
std::vector<std::string> CMacro_DataModel::GetCombo_Controls() const {
  std::vector<std::string> names;
  for (const ControlEntry& entry : table_) names.push_back(entry.name);
  return names;
}

// Blank or null text is the blank control 0. Unlike the values, names must match in upper and
// lower case; an unknown name gives kNoControlType.
e_control_type CMacro_DataModel::GetControlTypeFromStr(const char* name) const {
  const std::string trimmed = Trim(name ? name : "");
  if (trimmed.empty()) return 0;
  for (const ControlEntry& entry : table_)
    if (entry.name == trimmed) return entry.type;
  return kNoControlType;
}

std::string CMacro_DataModel::GetUnitsFromControlStr(const std::string& name) const {
  const e_control_type type = GetControlTypeFromStr(name.c_str());
  // The test comes before the lookup because kNoControlType stands for no table entry.
  return type == kNoControlType ? std::string() : table_[type].units;
}

// Bit i of the mask allows position i of the type's full list. False means that the type has no
// filter, which differs from a mask of 0, where nothing is allowed. A link that is not set allows
// everything.
bool CMacro_DataModel::FilterMask(e_control_type type, u32* mask) const {
  const MacroLinks& links = GetMacroLinks();
  switch (type) {
    case 1: *mask = links.valid_acq_modes ? links.valid_acq_modes(1, 0) : 0xFFFFFFFFu; return true;
    case 15:
    case 16:
    case 17:
    case 18:
    case 48:
    case 55:
    case 62:
    case 69:
    case 76: *mask = GetFeatureMask(); return true;
    case 19:
      *mask = links.valid_sub_modes ? links.valid_sub_modes(kMacroSpmModeSetting) : 0xFFFFFFFFu;
      return true;
    // A sub-mode code of 5 (bits 0 and 2) gives 11, the bits 0, 1 and 3: "STM", "AFM Contact" and
    // "NC-AFM".
    case 20:
      // STM always; then bit i + 1 for the AFM mode of bit i.
      *mask = links.sub_mode_code ? 2 * links.sub_mode_code(kMacroSpmModeSetting) + 1 : 0xFFFFFFFFu;
      return true;
    // This mask and the three source masks below come from LMCantileverParam, which
    // dl_GetLMCantileverParam renews.
    case 26: *mask = LMCantileverParam.spsAcqModeMask; return true;
    case 33:
    case 34:
    case 35: *mask = LMCantileverParam.sourceMask[type - 33]; return true;
    // Bits 10, 11, 12, 14 and 15: the I-V, S-V, I-S, friction force and force curves, matching the
    // five SPS groups of the table.
    case 78: *mask = 0xDC00; return true;
    default: return false;
  }
}

std::vector<std::string> CMacro_DataModel::GetCombo_Values(e_control_type type,
                                                           bool filtered) const {
  // A type outside the table is answered with the list of type 1, "Acquisition".
  if (type < 0 || type >= kControlTypeCount) type = 1;
  std::vector<std::string> values = table_[type].values;
  u32 mask = 0;
  if (!filtered || !FilterMask(type, &mask)) return values;
  // Runs from the end so that an erased entry does not shift the positions still to be tested.
  // Positions from 32 on have no bit in the mask and are dropped before the shift, which would be
  // undefined for them.
  for (int i = static_cast<int>(values.size()) - 1; i >= 0; --i)
    if (i >= 32 || !(mask & (1u << i))) values.erase(values.begin() + i);
  return values;
}

std::vector<std::string> CMacro_DataModel::GetCombo_Values(const std::string& name,
                                                           bool filtered) const {
  return GetCombo_Values(GetControlTypeFromStr(name.c_str()), filtered);
}

bool CMacro_DataModel::GetCombo_IsDropdownlist(e_control_type type) const {
  // Judged by the filtered list: when the mask allows nothing, a control that has values also
  // counts as free entry.
  return !GetCombo_Values(type, true).empty();
}

bool CMacro_DataModel::GetCombo_IsDropdownlist(const std::string& name) const {
  return GetCombo_IsDropdownlist(GetControlTypeFromStr(name.c_str()));
}

// The index counts within the list asked for. For type 78, "Force Curve" is 4 in the filtered list
// but 15 in the full one, and the full position is the code. No match, or a type without a list,
// gives -1.
int CMacro_DataModel::GetValueIndex(e_control_type type, const std::string& value,
                                    bool filtered) const {
  if (!GetCombo_IsDropdownlist(type)) return -1;
  const std::vector<std::string> values = GetCombo_Values(type, filtered);
  for (std::size_t i = 0; i < values.size(); ++i)
    if (EqualNoCase(values[i], value)) return static_cast<int>(i);
  return -1;
}

// Turns typed text into a value the control accepts. With a list, the entry matching without
// regard to case is returned in the list's own spelling; otherwise the number is limited to its
// range and formatted.
std::string CMacro_DataModel::CheckValue(e_control_type type, const std::string& value) {
  const std::string trimmed = Trim(value);
  if (GetCombo_IsDropdownlist(type)) {
    const std::vector<std::string> values = GetCombo_Values(type, true);
    for (const std::string& entry : values)
      if (EqualNoCase(Trim(entry), trimmed)) return entry;
    // The list has a first entry here, because GetCombo_IsDropdownlist has just found it not
    // empty.
    return values.front();
  }
  // Commas are taken as thousands separators and dropped, so "1,250" is 1250 and "12,5" is 125.
  std::string digits;
  for (char c : trimmed)
    if (c != ',') digits += c;
  // Text that does not begin with a number counts as 0 and is then limited like any other value:
  // "abc" gives "0.0" for a delay and "1" for a scan count.
  const f64 v = std::atof(digits.c_str());
  // Limits follow the present state: f widens the voltage ranges in high-bias mode, r is the
  // largest scan size and z the reach of the piezo.
  const f64 f = stm_getHighBias() ? 20.0 : 1.0;
  const f64 r = ScanGeometry.maxScanSize;
  const f64 z = CurrentSPMCal().piezoVoltage * CurrentSPMCal().zSensitivity;
  switch (type) {
    case 3:
    // These two keep 10 V as their limit in either bias mode, since f is not applied.
    case 11: return Format(3, Clamp(v, -10.0, 10.0));
    case 5:
    // At most one day in seconds: 100000 becomes "86400" and 2.5 stays "2.5".
    case 6: return FormatByMagnitude(Clamp(v, 0.0, 86400.0));
    case 9:
    case 10:
    case 37:
    case 38: return Format(0, Clamp(v, -r, r));
    case 12: {
      char text[32];
      // The cast cuts the fraction off towards zero, so 45.9 gives "45" and -45.9 gives "-45".
      std::snprintf(text, sizeof text, "%d", static_cast<int>(Clamp(v, -180.0, 180.0)));
      return text;
    }
    case 13:
    case 36: return Format(0, Clamp(v, 1.0, 1000.0));
    case 14: return Format(0, Clamp(v, 0.0, r));
    case 27:
    case 28: return FormatByMagnitude(Clamp(v, -10.0 * f, 10.0 * f));
    case 29:
    case 30: return FormatByMagnitude(Clamp(v, -z, z));
    // The low voltage ends at 0 and the high one begins there, so the pair cannot cross; a low
    // voltage of 2 becomes "0.000".
    case 43: return Format(3, Clamp(v, -10.0 * f, 0.0));
    case 44: return Format(3, Clamp(v, 0.0, 10.0 * f));
    case 50:
    case 51: return Format(3, Clamp(v, -10.0 * f, 10.0 * f));
    case 57:
    case 58:
    case 64:
    case 65:
    case 71:
    case 72: return Format(3, Clamp(v, -r, r));
    default: return {};
  }
}

// The host receives a pointer to the library's own object and must not delete it.
CMacro_DataModel* dl_GetMacroDataModel() { return &g_instance; }

// Gets count in ones and sets in thousands within one sum: two gets and one set give 1002. A call
// with a null record is counted too.
void dl_GetMacroParam(wint_MacroType* record) {
  g_get_counter += 1;
  if (record) record->counter = g_get_counter + g_set_counter;
}

void dl_SetMacroParam(wint_MacroType* record) {
  g_set_counter += 1000;
  if (record) record->counter = g_get_counter + g_set_counter;
}
