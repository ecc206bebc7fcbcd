/*
 * These modal dialogs set up an autotune before it runs. OnInitDialog fills the controls from
 * AutotuneSetting, ApproachSetPoint, ReconfirmApproach or the unit's parameters. OnCommand then
 * changes the controls and the dialog's own working values, and OnOK writes the choice back. The
 * reconfirm option is the exception and is stored at the click. Choices that exclude one another
 * are kept exclusive by hand, and typed numbers are forced into range before they are stored.
 */
#include "scan/procedures/autotune_setup_dialogs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/message_boxes.h"
#include "platform/kolt_unit.h"
#include "platform/ui.h"
#include "scan/engine/context_help.h"
#include "scan/engine/scan_actions.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/device_options.h"
#include "scan/hardware/register_fields.h"
#include "vorlan/scanlib.h"

namespace ui = vorlan::platform;

i32 ReconfirmApproach = 1;
// A confirmed Cancel of the approach-condition dialog leaves 0.0 here; its OK leaves a value from
// a factor or from the edit.
f64 ApproachSetPoint = 0.0;

namespace {

constexpr int kStaticText = -1;  // the templates' unnamed texts
// Help topics: the approach condition, the two autotune set-ups.
constexpr i32 kApproachHelpTopic = 107, kAutotuneHelpTopic = 108;

// A value as the dialogs show it ("%.3f"; "%.3lf" reads the same).
std::string Fixed3(f64 value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

std::string FormatInt(i32 value) { return std::to_string(value); }

// The approach conditions of AC_AutotuneDlg: button and per cent.
struct ApproachChoice {
  int id;
  u16 percent;
};
// The percentage falls as the approach gets heavier. OnInitDialog also repeats these three values
// in its range test, so change both together.
constexpr ApproachChoice kApproaches[] = {{965, 85}, {966, 70}, {967, 55}};

// Makes check buttons act as a radio group: the listed button equal to `id` is set and the others
// are cleared. An id outside the list clears them all.
void CheckAlone(ui::Dialog& dialog, const int* ids, int count, int id) {
  for (int i = 0; i < count; ++i) dialog.SetCheck(ids[i], ids[i] == id);
}

}  // namespace

AC_AutotuneDlg::AC_AutotuneDlg() : Dialog(kTemplate) {
  SetCaption("AC Autotune");
  AddControl(kStaticText, "Please select approach condition");
  AddControl(965, "Light Approach");
  AddControl(966, "Normal Approach");
  AddControl(967, "Heavy Approach");
  AddControl(1036, "Reconfirm before starting the approach");
}

void AC_AutotuneDlg::OnInitDialog() {
  u16 target = AutotuneSetting.acTargetAmplitude;
  // A stored target that matches no button is shown as 70, so one button is checked from the
  // start. Only the local copy is corrected; the setting changes on OK.
  if (target != 85 && target != 70 && target != 55) target = 70;
  for (const ApproachChoice& c : kApproaches) SetCheck(c.id, c.percent == target);
  SetCheck(1036, ReconfirmApproach != 0);
  ap_InitDialog(this);
}

void AC_AutotuneDlg::OnCommand(int id) {
  if (id == ui::kIdHelp) {
    ShowContextHelp(kAutotuneHelpTopic);
    return;
  }
  if (id == 1036) {
    // The box is toggled by hand and the option stored at once, so the new choice holds whichever
    // way the dialog is closed.
    SetCheck(1036, !IsChecked(1036));
    ReconfirmApproach = IsChecked(1036) ? 1 : 0;
    return;
  }
  static const int kIds[] = {965, 966, 967};
  for (int choice : kIds)
    if (choice == id) CheckAlone(*this, kIds, 3, id);
}

void AC_AutotuneDlg::OnOK() {
  // At most one button is checked, because OnInitDialog and CheckAlone keep them exclusive, so at
  // most one row writes the target.
  for (const ApproachChoice& c : kApproaches)
    if (IsChecked(c.id)) AutotuneSetting.acTargetAmplitude = c.percent;
  EndDialog(ui::kIdOk);
}

void AC_AutotuneDlg::OnCancel() {
  dl_SetEscapeThread();
  EndDialog(ui::kIdCancel);
}

namespace {
// The approach set-point factors of AC_ApproachConditionDlg's buttons.
struct FactorChoice {
  int id;
  f64 factor;
};
// The set-point is negative in this dialog's convention, so the lighter factor moves it away from
// zero: from -2.0, lighter gives -2.3 and heavier -1.7.
constexpr FactorChoice kFactors[] = {{965, 1.15}, {966, 1.0}, {967, 0.85}};
constexpr int kApproachIds[] = {965, 966, 967, 968};
constexpr int kTargetEdit = 1037;
}  // namespace

AC_ApproachConditionDlg::AC_ApproachConditionDlg() : Dialog(kTemplate) {
  SetCaption("AC-AFM Approach Condition");
  AddControl(965, "Approach by lighter than current reference");
  AddControl(966, "Approach by current reference");
  AddControl(967, "Approach by heavier than current reference");
  AddControl(968, "Approach by optional target reference");
  AddControl(kTargetEdit, "");
}

void AC_ApproachConditionDlg::Show() { SetControlText(kTargetEdit, Fixed3(value_)); }

void AC_ApproachConditionDlg::OnInitDialog() {
  // Opens on the current reference with the edit locked; only button 968 unlocks it.
  CheckAlone(*this, kApproachIds, 4, 966);
  Enable(kTargetEdit, false);
  value_ = ApproachSetPoint;
  Show();
  ap_InitDialog(this);
}

// Takes the typed set-point. While the edit is disabled nothing is read, so a value computed from
// a factor is not replaced by its three-decimal text.
void AC_ApproachConditionDlg::LeaveEdit() {
  if (!IsEnabled(kTargetEdit)) return;
  // The sign typed does not matter, and the magnitude is limited to 10: "2.5" and "-2.5" both give
  // -2.5, "12" gives -10. Text that is not a number counts as zero.
  f64 v = -std::fabs(std::atof(ControlText(kTargetEdit).c_str()));
  if (v < -10.0) v = -10.0;
  value_ = v;
  Show();
}

void AC_ApproachConditionDlg::OnCommand(int id) {
  if (id == ui::kIdHelp) {
    ShowContextHelp(kApproachHelpTopic);
    return;
  }
  // The typed value must be read before the buttons are handled, while the edit is still enabled;
  // a factor button pressed next then overrides it.
  LeaveEdit();
  for (const FactorChoice& c : kFactors) {
    if (c.id != id) continue;
    CheckAlone(*this, kApproachIds, 4, id);
    Enable(kTargetEdit, false);
    // The factor is applied to ApproachSetPoint and not to value_, so repeated clicks do not add
    // up: lighter pressed twice at -2.0 stays at -2.3.
    value_ = ApproachSetPoint * c.factor;
    Show();
  }
  if (id == 968) {
    // value_ is left alone, so typing starts from the number last shown.
    CheckAlone(*this, kApproachIds, 4, id);
    Enable(kTargetEdit, true);
  }
}

void AC_ApproachConditionDlg::OnOK() {
  // Picks up a value typed without pressing another button afterwards.
  LeaveEdit();
  ApproachSetPoint = value_;
  EndDialog(ui::kIdOk);
}

void AC_ApproachConditionDlg::OnCancel() {
  // Answering no keeps the dialog open. A confirmed cancel overwrites the set-point with 0.0, so a
  // caller that needs the former value must keep a copy.
  if (!AskYesNo("Cancel?", true, false)) return;
  ApproachSetPoint = 0.0;
  EndDialog(ui::kIdCancel);
}

namespace {

// The detector ranges of FM_AutotuneDlg's buttons: first-generation range
// (Hz) and loop gain, second-generation range code; each with its largest
// approach shift (Hz).
struct RangeChoice {
  int id;
  const char* label;
  i16 range_hz, loop_gain;
  i32 max_df;
  const char* label2;
  u16 code;
  i32 max_df2;
};
constexpr RangeChoice kRanges[] = {
    {1021, "Range1 ( 76Hz)", 76, 30, 76, "+/-100Hz", 4, 95},
    {1022, "Range2 (152Hz)", 152, 20, 152, "+/-500Hz", 21, 500},
    {1020, "Range3 (305Hz)", 305, 10, 305, "+/-1kHz", 42, 1001},
    {1023, "Range4 (610Hz)", 610, 5, 610, "+/-2kHz", 84, 2003},
};
// Has to name the same buttons as kRanges: CheckAlone clears only the ids listed here.
constexpr int kRangeIds[] = {1021, 1022, 1020, 1023};
constexpr int kRmsEdit = 1035, kDfEdit = 1039, kDfLimits = 1068;
constexpr int kAgc = 1065, kLagLead = 1066, kNegative = 1071, kPositive = 1072;
constexpr int kRmsDcCombo = 1310, kAbCombo = 1196;
constexpr int kRmsDcScroll = 1309, kAbScroll = 1197;
// The combo boxes hold an index from 0 to 3 as text; these tables turn it into the gain.
constexpr u16 kRmsDcGains[] = {1, 10, 50, 100};
constexpr u16 kAbGains[] = {5, 10, 50, 100};

// Expects four entries. A gain not in the table gives index 0, so it is shown as the first gain,
// and OK then stores that one.
int IndexOf(const u16* values, u16 value) {
  for (int i = 0; i < 4; ++i)
    if (values[i] == value) return i;
  return 0;
}

}  // namespace

FM_AutotuneDlg::FM_AutotuneDlg()
    : Dialog(SecondGenerationKolt() ? 1014 : 1008), second_(SecondGenerationKolt()) {
  SetCaption("NC-AFM Cantilever Autotune");
  for (const RangeChoice& r : kRanges) AddControl(r.id, second_ ? r.label2 : r.label);
  AddControl(kRmsEdit, "");
  AddControl(kDfEdit, "");
  AddControl(kDfLimits, "");
  if (second_) {
    AddControl(kAgc, "Use auto amplitude control (AGC)");
    AddControl(kLagLead, "Use pahse compensation filter (Lag/Leed filter)");
    AddControl(kNegative, "Negative FMD");
    AddControl(kPositive, "Pisitive FMD");
    AddControl(kRmsDcCombo, "0");
    AddControl(kAbCombo, "0");
    AddControl(kRmsDcScroll, "");
    AddControl(kAbScroll, "");
  }
}

void FM_AutotuneDlg::OnInitDialog() {
  const AutotuneSettingParam& s = AutotuneSetting;
  // 0 matches no button. If a first-generation unit reports a range outside the table, none is
  // checked and max_df_ stays 0, which limits the shift to 0 until a range is picked.
  int checked = 0;
  if (second_) {
    SetCheck(kLagLead, s.usePhaseFilter != 0);
    SetCheck(kAgc, s.useAmplitudeControl != 0);
    // The fallback when the stored code is not in the table.
    checked = 1020;
    for (const RangeChoice& r : kRanges)
      if (r.code == s.pllRange) checked = r.id;
    SetCheck(kNegative, s.fmPolarity == 0);
    SetCheck(kPositive, s.fmPolarity != 0);
    SetControlText(kRmsDcCombo, FormatInt(IndexOf(kRmsDcGains, s.rmsDcGain)));
    SetControlText(kAbCombo, FormatInt(IndexOf(kAbGains, s.abGain)));
  } else {
    const i16 range = KOLTParam.GetPLLDynamicRange(-1);
    for (const RangeChoice& r : kRanges)
      if (r.range_hz == range) checked = r.id;
  }
  for (const RangeChoice& r : kRanges) {
    SetCheck(r.id, r.id == checked);
    if (r.id == checked) max_df_ = second_ ? r.max_df2 : r.max_df;
  }
  SetControlText(kRmsEdit, Fixed3(s.ncTargetRms));
  SetControlText(kDfEdit, FormatInt(s.approachShift));
  SetControlText(kDfLimits, "(0 - " + FormatInt(max_df_) + ")");
  ap_InitDialog(this);
}

// Normalises both edits and rewrites them. An RMS of "3" becomes -3.000 and "-8" becomes -5.000;
// with a limit of 152, a shift of "-200" becomes 152.
void FM_AutotuneDlg::LeaveEdits() {
  f64 rms = -std::fabs(std::atof(ControlText(kRmsEdit).c_str()));
  if (rms < -5.0) rms = -5.0;
  SetControlText(kRmsEdit, Fixed3(rms));
  i32 df = std::abs(std::atoi(ControlText(kDfEdit).c_str()));
  if (df > max_df_) df = max_df_;
  SetControlText(kDfEdit, FormatInt(df));
  SetControlText(kDfLimits, "(0 - " + FormatInt(max_df_) + ")");
}

// Moves the shift limit along with the range. OnCommand calls LeaveEdits afterwards, so a shift of
// 300 drops to 76 on changing to Range1 and does not come back on returning to Range4.
void FM_AutotuneDlg::CheckRange(int id) {
  CheckAlone(*this, kRangeIds, 4, id);
  for (const RangeChoice& r : kRanges)
    if (r.id == id) max_df_ = second_ ? r.max_df2 : r.max_df;
}

void FM_AutotuneDlg::OnCommand(int id) {
  if (id == ui::kIdHelp) {
    ShowContextHelp(kAutotuneHelpTopic);
    return;
  }
  for (int range : kRangeIds)
    if (range == id) CheckRange(id);
  if (second_) {
    // These two toggle independently, while the polarity pair below excludes one another.
    if (id == kAgc || id == kLagLead) SetCheck(id, !IsChecked(id));
    if (id == kNegative || id == kPositive) {
      SetCheck(kNegative, id == kNegative);
      SetCheck(kPositive, id == kPositive);
    }
  }
  LeaveEdits();
}

void FM_AutotuneDlg::OnVScroll(int id, int code) {
  if (!second_) return;
  // 0 stands for a scroll bar that belongs to neither combo box; such messages are ignored.
  const int combo = id == kRmsDcScroll ? kRmsDcCombo : id == kAbScroll ? kAbCombo : 0;
  if (combo == 0) return;
  // Up lowers the index, as the platform's up-down buttons do.
  const int step = code == ui::kScrollLineUp ? -1 : code == ui::kScrollLineDown ? 1 : 0;
  const int index = std::atoi(ControlText(combo).c_str()) + step;
  // The index stops at both ends instead of wrapping.
  SetControlText(combo, FormatInt(std::clamp(index, 0, 3)));
}

void FM_AutotuneDlg::OnOK() {
  // Must come first: the edits are read again below and rely on the limits applied here.
  LeaveEdits();
  // Changes are collected in a copy and handed over in one call at the end, so fields this dialog
  // does not show keep their values.
  AutotuneSettingParam s = AutotuneSetting;
  const RangeChoice* checked = nullptr;
  for (const RangeChoice& r : kRanges)
    if (IsChecked(r.id)) checked = &r;
  if (second_) {
    if (checked) s.pllRange = checked->code;
    s.useAmplitudeControl = IsChecked(kAgc) ? 1 : 0;
    s.usePhaseFilter = IsChecked(kLagLead) ? 1 : 0;
    s.fmPolarity = IsChecked(kPositive) ? 1 : 0;
    const int rms = std::atoi(ControlText(kRmsDcCombo).c_str());
    const int ab = std::atoi(ControlText(kAbCombo).c_str());
    // An index outside the table falls back to the first gain.
    s.rmsDcGain = kRmsDcGains[rms >= 0 && rms < 4 ? rms : 0];
    s.abGain = kAbGains[ab >= 0 && ab < 4 ? ab : 0];
  } else if (checked) {
    // On a first-generation unit the range and its loop gain go into KOLTParam directly and not
    // into the settings copy.
    KOLTParam.SetPLLDynamicRange(checked->range_hz);
    KOLTParam.SetPLLLoopGain(checked->loop_gain);
    ap_KOLTDebugUpdate();
  }
  s.ncTargetRms = -std::fabs(std::atof(ControlText(kRmsEdit).c_str()));
  // The cast cannot lose digits: LeaveEdits has limited the shift to max_df_, at most 2003.
  s.approachShift = static_cast<u16>(std::abs(std::atoi(ControlText(kDfEdit).c_str())));
  SetAutotuneSettings(s);
  EndDialog(ui::kIdOk);
}

void FM_AutotuneDlg::OnCancel() {
  dl_SetEscapeThread();
  EndDialog(ui::kIdCancel);
}
