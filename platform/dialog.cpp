/*
 * Keeps a dialog's controls in a map keyed by id and turns raw input into handler calls. The
 * readers go through Control and fall back to empty, unchecked or not shown for an id that was
 * never added; the setters other than AddControl look the id up and do nothing when it is absent,
 * so they never create a control by accident.
 */
#include "platform/dialog.h"

#include "platform/ui.h"

namespace vorlan::platform {

void Dialog::AddControl(int id, std::string text, std::uint32_t style) {
  // Adding an id a second time replaces the whole control, so its icon, check and hidden state
  // return to their defaults.
  controls_[id] = DialogControl{std::move(text), style, 0, false, false};
}

const DialogControl* Dialog::Control(int id) const {
  // Entries of a std::map do not move, so the returned pointer stays valid while further controls
  // are added.
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : &it->second;
}

std::string Dialog::ControlText(int id) const {
  const DialogControl* control = Control(id);
  return control ? control->text : std::string();
}

void Dialog::SetControlText(int id, std::string text) {
  auto it = controls_.find(id);
  if (it != controls_.end()) it->second.text = std::move(text);
}

void Dialog::SetControlIcon(int id, int icon) {
  auto it = controls_.find(id);
  if (it != controls_.end()) it->second.icon = icon;
}

void Dialog::SetCheck(int id, bool checked) {
  auto it = controls_.find(id);
  if (it != controls_.end()) it->second.checked = checked;
}

bool Dialog::IsChecked(int id) const {
  const DialogControl* control = Control(id);
  return control && control->checked;
}

void Dialog::ShowControl(int id, bool shown) {
  auto it = controls_.find(id);
  if (it != controls_.end()) it->second.hidden = !shown;
}

bool Dialog::IsShown(int id) const {
  const DialogControl* control = Control(id);
  return control && !control->hidden;
}

void Dialog::Input(int input) {
  if (input == kInputClose) {
    OnClose();
    return;
  }
  if (input == kInputEnter || input == kIdOk)
    OnOK();
  else if (input == kIdCancel)
    OnCancel();
  else if (input > 0 && IsEnabled(input)) {
    auto it = controls_.find(input);
    if (it != controls_.end() && (it->second.style & kControlCheckBox))
      it->second.checked = !it->second.checked;
    OnCommand(input);
  }
}

void Dialog::Scroll(int id, int code) {
  if (IsEnabled(id)) OnVScroll(id, code);
}

bool Dialog::IsEnabled(int id) const {
  const DialogControl* control = Control(id);
  // An id without a control counts as enabled, so Input and Scroll still pass it on to the
  // handlers.
  return !control || !(control->style & kControlDisabled);
}

void Dialog::SetStyleBit(int id, std::uint32_t bit, bool on) {
  auto it = controls_.find(id);
  if (it == controls_.end()) return;
  if (on)
    it->second.style |= bit;
  else
    it->second.style &= ~bit;
}

bool Dialog::Type(int id, const std::string& text) {
  auto it = controls_.find(id);
  if (it == controls_.end() || (it->second.style & (kControlReadOnly | kControlDisabled)))
    return false;
  // The new text replaces the old contents; it is not appended.
  it->second.text = text;
  return true;
}

}  // namespace vorlan::platform
