// The library's questions to the person: task-modal message boxes without an
// owner window, captioned "Vorlan" unless another caption is given. `warning`
// selects the exclamation icon, else the question icon; `default_first` makes
// the first button the default, else the second.
#pragma once
#include <cstdint>

// An OK box; returns the box's answer. A null caption gives "Vorlan".
int MessageBoxCaption(const char* text, const char* caption, bool warning);
int MessageOK(const char* text, bool warning);
// Yes, No, Cancel: 2 Yes, 1 No, 0 Cancel (also when the box is closed).
int AskYesNoCancel(const char* text, bool default_first, bool warning);
// OK, Cancel: true on OK.
bool AskOkCancel(const char* text, bool default_first, bool warning);
// Yes, No on top of the given style flags: true on Yes.
bool AskYesNoIcon(const char* text, bool default_first, bool warning, std::uint32_t base_style);
// Yes, No, task-modal: true on Yes.
bool AskYesNo(const char* text, bool default_first, bool warning);
// Yes, No with the stop icon, Yes the default, task-modal: true on Yes.
bool AskYesNoStop(const char* text);
