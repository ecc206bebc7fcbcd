/*
 * Runs a small modeless dialog whose buttons call library functions directly, from drift points to
 * a raw controller word. g_dialog owns the one window: OpenTestDialog creates it, CloseTestDialog
 * frees it. OpenDebugDialog and CloseDebugDialog wrap these two with g_opened_at_start, so a
 * repeated start-up call does not open it again. A handled button ends in Refresh, and Drop uses
 * what an earlier PickUp left in g_pickup.
 */
#include "scan/interface/test_window.h"

#include <cstdio>
#include <new>

#include "base/data_items.h"
#include "base/image_header.h"
#include "base/message_boxes.h"
#include "base/messages.h"
#include "base/strings.h"
#include "base/timers.h"
#include "platform/ui.h"
#include "scan/engine/drift_points.h"
#include "scan/hardware/controller_port.h"
#include "scan/hardware/option_flags.h"
#include "vorlan/drag_drop.h"
#include "vorlan/scanlib_live.h"

namespace ui = vorlan::platform;

namespace {

CqvTstDlg* g_dialog = nullptr;
// Set by OpenDebugDialog even when the window could not be created; that does no harm at the
// close, because CloseTestDialog accepts a null g_dialog.
bool g_opened_at_start = false;
// The library's one pick-up record, filled by "Pick Up" and read by "Drop".
VFSPickUpType g_pickup{};

// 100 s in units of 100 ns: the scan time "Set Scan Times" gives an item.
constexpr u64 kTestScanTime = 1000000000;
// "Pick Up" takes the item shown at this display position.
constexpr int kPickUpAt = 64;

}  // namespace

CqvTstDlg::CqvTstDlg() : Dialog(kTemplate) {
  SetCaption("Dialog");
  AddControl(ui::kIdOk, "OK", ui::kControlDefaultButton);
  AddControl(ui::kIdCancel, "Cancel");
  AddControl(kClearOldestPoint, "Clear Oldest Point");
  AddControl(kNewPoint, "New pnt");
  AddControl(kSetScanTimes, "Set Scan Times");
  AddControl(kPickUp, "Pick Up");
  AddControl(kDrop, "Drop");
  for (int edit : {kRegisterWord, kDriftText1, kDriftText2, kFreeText}) AddControl(edit, "");
  AddControl(kSetRegister, "Set Register");
}

void CqvTstDlg::OnCommand(int id) {
  switch (id) {
    case kClearOldestPoint: dl_pb_ClearDriftPoint(); break;
    case kNewPoint: dl_pb_SetDriftPoint(); break;
    case kSetScanTimes: SetScanTimes(); break;
    case kPickUp: PickUp(); break;
    case kDrop: Drop(); break;
    case kSetRegister: SetRegister(); break;
    // An id without a handler returns here, so the drift-point edits are not rewritten for it.
    default: return;
  }
  Refresh();
}

void CqvTstDlg::Refresh() {
  // Both buffers start empty, so an edit goes blank if DriftPointText writes nothing.
  char first[kTextChars] = "", second[kTextChars] = "";
  DriftPointText(0, first, kTextChars);
  DriftPointText(1, second, kTextChars);
  SetControlText(kDriftText1, first);
  SetControlText(kDriftText2, second);
}

void CqvTstDlg::SetScanTimes() {
  ImageHeaderType* item = GetCurrentData();
  if (!item) return;
  u64 now = 0;
  GetLocalFileTime(&now);
  // Both stamps come from one clock reading, so they lie exactly kTestScanTime apart.
  item->acqStart = now;
  item->acqEnd = now + kTestScanTime;
}

void CqvTstDlg::PickUp() {
  if (dl_VFS_pickup_image(kPickUpAt, kPickUpAt, &g_pickup) != 0) MessageOK("FAILED PICK", false);
}

void CqvTstDlg::Drop() {
  if (dl_VFS_drop_image(&g_pickup) != 0) MessageOK("FAILED DROP", false);
}

// The edit's text as hexadecimal; its low 16 bits go to the controller as
// one word, past the register shadow.
void CqvTstDlg::SetRegister() {
  char text[kTextChars];
  std::snprintf(text, sizeof text, "%s", ControlText(kRegisterWord).c_str());
  // Longer input loses its upper digits: 12345 is sent as 0x2345.
  const auto word = static_cast<ControllerWord>(HexStr2Int(text) & 0xFFFF);
  stm_send(word);
  TracePrintf("Set Register 0x%x\n", word);
}

void OpenTestDialog() {
  if (g_dialog) return;
  g_dialog = new (std::nothrow) CqvTstDlg();
  if (!g_dialog) return;
  // An answer of 0 means the window did not open; freeing the object and clearing the pointer lets
  // a later call try again.
  if (ui::GetUi().OpenModeless(*g_dialog) == 0) {
    delete g_dialog;
    g_dialog = nullptr;
  }
}

void CloseTestDialog() {
  if (g_dialog) {
    // The UI must let go of the dialog before the object is deleted.
    ui::GetUi().CloseModeless(*g_dialog);
    delete g_dialog;
  }
  g_dialog = nullptr;
}

CqvTstDlg* TestDialog() { return g_dialog; }

void OpenDebugDialog() {
  if (!TestStuffFlag || g_opened_at_start) return;
  OpenTestDialog();
  g_opened_at_start = true;
}

void CloseDebugDialog() {
  if (!g_opened_at_start) return;
  CloseTestDialog();
  g_opened_at_start = false;
}
