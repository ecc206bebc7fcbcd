// What a person does with the pointer and the sliders, played into a
// library: mouse events of the pick the library asked for, the Escape key,
// and slider movements. Each is recorded in the session's journal with the
// library's answer, so that tests and the demo can pick as a person would.
#pragma once
#include <string>
#include <vector>

namespace vorlan::host {

class Session;
class Library;

// Journal offsets of the host's own events (the libraries' callbacks use
// the slot offsets, 0 and up).
inline constexpr int kJournalPickEvent = -1;
inline constexpr int kJournalSliderMove = -2;

// Button bits of a mouse event.
inline constexpr int kPickMove = 0;
inline constexpr int kPickPrimary = 1;
inline constexpr int kPickSecondary = 2;
inline constexpr int kPickEscape = 4;

struct PickEvent {
  int x = 0, y = 0;  // window position
  int buttons = kPickMove;
  int wheel = 0;
  bool shift = false;  // Shift held during the event
};

// Reports one mouse event of the open pick through the library's
// dl_SelectPointInVFS_Callback (position relative to the pick rectangle,
// the pick type echoed). Returns the library's answer (non-zero: the pick
// has ended and is closed), or -1 with `error` set when no pick is open or
// the export is missing.
int SendPickEvent(Session& session, const Library& library, const PickEvent& event,
                  std::string* error = nullptr);
// Escape: the key goes down, the pick gets the abort event at the pointer's
// last position, the key comes up.
int SendEscape(Session& session, const Library& library, std::string* error = nullptr);

// Moves slider `id`: one to five values go to dl_Horz_Scroll_Bar1_Callback,
// ...Bar2..., ...Bar3..., dl_Horz_Vert_Scroll_Bar1_Callback and
// dl_Horz2_Vert_Scroll_Bar1_Callback. Returns the library's answer, or -1
// with `error` set for another count or a missing export.
int MoveSlider(Session& session, const Library& library, int id, int state,
               const std::vector<float>& values, std::string* error = nullptr);

}  // namespace vorlan::host
