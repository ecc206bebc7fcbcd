/*
 * Shows a long text in a modal box. The constructor adds the controls, DoModal hands the box to
 * the user interface, and OnInitDialog puts in the caller's caption and text.
 */
#include "display/scrollable_message_box.h"

#include "base/flavour.h"
#include "platform/ui.h"

namespace ui = vorlan::platform;

namespace {
// The same template carries another id in scanlib.
constexpr int kTemplate = vorlan::flavour::kScanLib ? 1015 : 1010;
}  // namespace

CScrollableMessageBox::CScrollableMessageBox(const char* text, const char* caption,
                                             std::uint32_t parent)
    : Dialog(kTemplate), text_(text), caption_(caption), parent_(parent) {
  // This caption stands only until OnInitDialog sets the caller's.
  SetCaption("Vorlan");
  AddControl(
      kTextControl, "",
      ui::kControlReadOnly | ui::kControlMultiLine | ui::kControlVScroll | ui::kControlHScroll);
  AddControl(ui::kIdOk, "OK", ui::kControlDefaultButton);
  AddControl(ui::kIdCancel, "Cancel");
}

int CScrollableMessageBox::DoModal() { return ui::GetUi().RunModal(*this); }

void CScrollableMessageBox::OnInitDialog() {
  // A null caption or text is shown as empty.
  SetCaption(caption_ ? caption_ : "");
  SetControlText(kTextControl, text_ ? text_ : "");
}
