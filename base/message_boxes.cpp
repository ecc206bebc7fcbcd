/*
 * Builds the style bits for each kind of question, shows the box and turns the pressed button into
 * a plain answer. The calls all end in Show, which replaces missing texts and passes the rest to
 * the platform's user interface. Nothing is remembered between calls.
 */
#include "base/message_boxes.h"

#include "platform/ui.h"

namespace {

namespace ui = vorlan::platform;

constexpr const char* kCaption = "Vorlan";

std::uint32_t Icon(bool warning) { return warning ? ui::kMbIconExclamation : ui::kMbIconQuestion; }

// 0 adds no flag, which leaves the first button as the default.
std::uint32_t DefaultButton(bool default_first) {
  return default_first ? 0u : std::uint32_t{ui::kMbDefButton2};
}

int Show(const char* text, const char* caption, std::uint32_t style) {
  return ui::GetUi().MessageBox(text ? text : "", caption ? caption : kCaption, style);
}

}  // namespace

int MessageBoxCaption(const char* text, const char* caption, bool warning) {
  return Show(text, caption, ui::kMbOk | ui::kMbTaskModal | Icon(warning));
}

int MessageOK(const char* text, bool warning) { return MessageBoxCaption(text, nullptr, warning); }

int AskYesNoCancel(const char* text, bool default_first, bool warning) {
  const int answer =
      Show(text, nullptr,
           ui::kMbYesNoCancel | ui::kMbTaskModal | Icon(warning) | DefaultButton(default_first));
  // An answer other than Yes or No ends as 0, so a caller that tests for 2 or 1 never takes it for
  // a decision.
  if (answer == ui::kIdYes) return 2;
  if (answer == ui::kIdNo) return 1;
  return 0;
}

bool AskOkCancel(const char* text, bool default_first, bool warning) {
  return Show(text, nullptr,
              ui::kMbOkCancel | ui::kMbTaskModal | Icon(warning) | DefaultButton(default_first)) ==
         ui::kIdOk;
}

// Adds no modality of its own: base_style has to bring it, as AskYesNo does with the task-modal
// flag.
bool AskYesNoIcon(const char* text, bool default_first, bool warning, std::uint32_t base_style) {
  return Show(text, nullptr,
              base_style | ui::kMbYesNo | Icon(warning) | DefaultButton(default_first)) ==
         ui::kIdYes;
}

bool AskYesNo(const char* text, bool default_first, bool warning) {
  return AskYesNoIcon(text, default_first, warning, ui::kMbTaskModal);
}

bool AskYesNoStop(const char* text) {
  return Show(text, nullptr, ui::kMbYesNo | ui::kMbTaskModal | ui::kMbIconHand) == ui::kIdYes;
}
