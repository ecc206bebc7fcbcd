// scanlib's developer test window: a small modeless dialog that exercises a
// few functions by hand (drift points, the time stamps of the current item,
// the pick-up and drop of displayed data, one raw controller word). It exists
// only when the start-up options hold "/TESTSTUFF ": the start-up opens it
// once and the shut-down closes it.
#pragma once
#include <cstddef>

#include "base/types.h"
#include "platform/dialog.h"

class CqvTstDlg : public vorlan::platform::Dialog {
 public:
  static constexpr int kTemplate = 1005;
  static constexpr int kClearOldestPoint = 1006;
  static constexpr int kNewPoint = 1007;
  static constexpr int kSetScanTimes = 1008;
  static constexpr int kPickUp = 1009;
  static constexpr int kDrop = 1010;
  static constexpr int kRegisterWord = 1011;  // edit: the word to send, in hex
  static constexpr int kDriftText1 = 1012;    // edit: the first drift-point text
  static constexpr int kDriftText2 = 1015;    // edit: the second drift-point text
  static constexpr int kFreeText = 1016;      // edit: free
  static constexpr int kSetRegister = 1017;
  static constexpr std::size_t kTextChars = 128;

  CqvTstDlg();

  // OK and Cancel only hide the window; it lives until the shut-down.
  void OnOK() override { hidden_ = true; }
  void OnCancel() override { hidden_ = true; }
  void OnCommand(int id) override;
  bool Hidden() const { return hidden_; }

 private:
  // The end of every handler: the drift-point texts into their edits.
  void Refresh();
  void SetScanTimes();
  void PickUp();
  void Drop();
  void SetRegister();

  bool hidden_ = false;
};

// Opens the window when none is open; closes it when one is.
void OpenTestDialog();
void CloseTestDialog();
// The open window, or nullptr.
CqvTstDlg* TestDialog();

// The start-up's and the shut-down's calls: with "/TESTSTUFF " the window
// opens once; it closes when it was opened.
void OpenDebugDialog();
void CloseDebugDialog();
