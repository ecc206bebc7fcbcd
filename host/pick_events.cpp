/*
 * Plays pointer, Escape and slider actions into a library by calling its exported callbacks, then
 * journals each call that was made, together with its answer. A pick must already be open in the
 * session; SendEscape goes through SendPickEvent, so both close a pick by the same rule.
 * MoveSlider needs no pick and chooses the export by the number of values. A request refused
 * before the call returns -1 and adds no record.
 */
#include "host/pick_events.h"

#include <cstdint>

#include "host/journal.h"
#include "host/library.h"
#include "host/session.h"
#include "platform/keys.h"
#include "vorlan/pick_callbacks.h"

namespace vorlan::host {

namespace {

namespace keys = vorlan::platform;

int Refuse(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return -1;
}

// A key held down for the length of one event; the press was the event's,
// so it is not left for a later "was it pressed" query.
class HeldKey {
 public:
  HeldKey(int key, bool down) : key_(key), down_(down) {
    if (down_) keys::SetKeyDown(key_, true);
  }
  ~HeldKey() {
    if (!down_) return;
    keys::SetKeyDown(key_, false);
    keys::KeyPressedSinceLastCall(key_);
  }
  HeldKey(const HeldKey&) = delete;
  HeldKey& operator=(const HeldKey&) = delete;

 private:
  int key_;
  bool down_;
};

}  // namespace

int SendPickEvent(Session& session, const Library& library, const PickEvent& event,
                  std::string* error) {
  PickRequest& pick = session.Pick();
  if (!pick.open) return Refuse(error, "no pick is open");
  auto callback =
      library.Bind<decltype(&dl_SelectPointInVFS_Callback)>("dl_SelectPointInVFS_Callback");
  if (!callback) return Refuse(error, "the library has no dl_SelectPointInVFS_Callback");
  // An event at x 130 in a pick whose left edge is 100 is sent as 30; a point left of that edge
  // gives a negative number.
  const auto x = static_cast<std::int16_t>(event.x - pick.left);
  const auto y = static_cast<std::int16_t>(event.y - pick.top);
  // Copied before the call, because the library may begin another pick from within the callback; a
  // changed serial then keeps the new pick open.
  const int serial = pick.serial;
  // Kept in window coordinates, since SendEscape passes them back as an event and the pick's
  // corner is subtracted again.
  pick.last_x = event.x;
  pick.last_y = event.y;
  int answer;
  {
    // The inner block ends both guards as soon as the callback returns, so the keys are up before
    // the event is journalled.
    HeldKey shift(keys::kKeyShift, event.shift);
    HeldKey escape(keys::kKeyEscape, (event.buttons & kPickEscape) != 0);
    answer = callback(static_cast<std::int16_t>(pick.type), x, y,
                      static_cast<std::int16_t>(event.buttons), event.wheel);
  }
  session.Record(kJournalPickEvent, ArgText(pick.type, x, y, event.buttons, event.wheel,
                                            event.shift ? "shift" : "-", answer));
  // A pick the library started again from within the event stays open.
  if (answer != 0 && session.Pick().serial == serial) session.Pick().open = false;
  return answer;
}

int SendEscape(Session& session, const Library& library, std::string* error) {
  const PickRequest& pick = session.Pick();
  return SendPickEvent(session, library, PickEvent{pick.last_x, pick.last_y, kPickEscape, 0, false},
                       error);
}

int MoveSlider(Session& session, const Library& library, int id, int state,
               const std::vector<float>& values, std::string* error) {
  static const char* const kExports[] = {
      "dl_Horz_Scroll_Bar1_Callback", "dl_Horz_Scroll_Bar2_Callback",
      "dl_Horz_Scroll_Bar3_Callback", "dl_Horz_Vert_Scroll_Bar1_Callback",
      "dl_Horz2_Vert_Scroll_Bar1_Callback"};
  // Must precede the lookup below: with no values, size() - 1 would wrap round to a huge index.
  if (values.empty() || values.size() > std::size(kExports))
    return Refuse(error, "a slider has one to five values");
  const char* name = kExports[values.size() - 1];
  // Fetched untyped because each count of values has its own signature; the cast in the switch has
  // to match the export, and the compiler cannot check that.
  void* symbol = library.Symbol(name);
  if (!symbol) return Refuse(error, std::string("the library has no ") + name);
  using S = std::int16_t;
  const auto i = static_cast<S>(id);
  const auto st = static_cast<S>(state);
  const std::vector<float>& v = values;
  int answer = 0;
  switch (values.size()) {
    case 1: answer = reinterpret_cast<S (*)(S, S, float)>(symbol)(i, st, v[0]); break;
    case 2: answer = reinterpret_cast<S (*)(S, S, float, float)>(symbol)(i, st, v[0], v[1]); break;
    case 3:
      answer = reinterpret_cast<S (*)(S, S, float, float, float)>(symbol)(i, st, v[0], v[1], v[2]);
      break;
    case 4:
      answer = reinterpret_cast<S (*)(S, S, float, float, float, float)>(symbol)(i, st, v[0], v[1],
                                                                                 v[2], v[3]);
      break;
    default:
      answer = reinterpret_cast<S (*)(S, S, float, float, float, float, float)>(symbol)(
          i, st, v[0], v[1], v[2], v[3], v[4]);
  }
  std::string args = ArgText(name, id, state);
  for (float value : values) args += " " + ArgText(value);
  session.Record(kJournalSliderMove, args + " " + ArgText(answer));
  return answer;
}

}  // namespace vorlan::host
