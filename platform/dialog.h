// Dialogs of the libraries as models: the controls are state (texts, icons,
// styles), the handlers are methods. A UI service shows a dialog, delivers the
// person's input to its handlers and draws its state; the libraries never
// touch a window. Ids of templates and controls are the system's resource ids.
#pragma once
#include <cstdint>
#include <map>
#include <string>

namespace vorlan::platform {

// Styles of a control that change what input it takes.
enum : std::uint32_t {
  kControlReadOnly = 0x1,
  kControlMultiLine = 0x2,
  kControlVScroll = 0x4,
  kControlHScroll = 0x8,
  kControlDefaultButton = 0x10,
  kControlCheckBox = 0x20,  // a click toggles its check before the dialog hears of it
  kControlDisabled = 0x40,  // takes no input
};

struct DialogControl {
  std::string text;
  std::uint32_t style = 0;
  int icon = 0;  // icon resource shown by a picture control, 0 none
  bool checked = false;
  bool hidden = false;
};

// What a person can do to a dialog besides pressing one of its buttons.
enum : int {
  kInputEnter = -1,  // the Enter key: OK, as the platform's dialog manager sends it
  kInputClose = -2,  // the close button of the title bar or the system menu
};

// The line steps of a vertical scroll bar (the platform's codes).
enum : int {
  kScrollLineUp = 0,
  kScrollLineDown = 1,
};

class Dialog {
 public:
  explicit Dialog(int template_id) : template_id_(template_id) {}
  virtual ~Dialog() = default;
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  int TemplateId() const { return template_id_; }
  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption) { caption_ = std::move(caption); }

  // A control of the template; an id not in the template reads as empty.
  void AddControl(int id, std::string text, std::uint32_t style = 0);
  const DialogControl* Control(int id) const;
  std::string ControlText(int id) const;
  void SetControlText(int id, std::string text);
  void SetControlIcon(int id, int icon);
  // The check of a check box; an id not in the template reads unchecked.
  void SetCheck(int id, bool checked);
  bool IsChecked(int id) const;
  void ShowControl(int id, bool shown);
  bool IsShown(int id) const;
  const std::map<int, DialogControl>& Controls() const { return controls_; }
  // The disabled state (a style bit) of a control.
  void Enable(int id, bool enabled) { SetStyleBit(id, kControlDisabled, !enabled); }
  bool IsEnabled(int id) const;

  // The window id the UI service gave the shown dialog; 0 while not shown.
  std::uint32_t Window() const { return window_; }
  void SetWindow(std::uint32_t window) { window_ = window; }

  // Delivers one input: a button id, kInputEnter or kInputClose. A button
  // other than OK and Cancel goes to OnCommand (a check box toggled first),
  // unless it is disabled.
  void Input(int input);
  // A step on a scroll-bar control: to OnVScroll unless it is disabled.
  void Scroll(int id, int code);
  // Typing into an edit control; refused (false) for a read-only or disabled
  // one.
  bool Type(int id, const std::string& text);

  // Handlers. The defaults are the platform's: OK ends with 1, Cancel with 2,
  // closing counts as Cancel.
  virtual void OnInitDialog() {}
  virtual void OnOK() { EndDialog(1); }
  virtual void OnCancel() { EndDialog(2); }
  virtual void OnClose() { OnCancel(); }
  // Any other button of the template, by its id.
  virtual void OnCommand(int id) { (void)id; }
  // A scroll bar's step (kScrollLineUp, kScrollLineDown).
  virtual void OnVScroll(int id, int code) {
    (void)id;
    (void)code;
  }
  // The button a person with no script of their own presses in a shown
  // modeless dialog now (the one that answers what it waits for), 0 for
  // none; the scripted UI presses it at a pump that brings no scheduled
  // input. Called on the thread that pumps.
  virtual int DefaultInput() const { return 0; }

  void EndDialog(int result) {
    ended_ = true;
    result_ = result;
  }
  bool Ended() const { return ended_; }
  int Result() const { return result_; }

 private:
  void SetStyleBit(int id, std::uint32_t bit, bool on);

  int template_id_;
  std::string caption_;
  std::map<int, DialogControl> controls_;
  std::uint32_t window_ = 0;
  bool ended_ = false;
  int result_ = 0;
};

}  // namespace vorlan::platform
