// The steps of a host script that play a person's pointer, keys and sliders
// into a library, and the Cancel button of its progress dialog.
#include <string>
#include <vector>

#include "base/cancel_dialog.h"
#include "host/pick_events.h"
#include "host/script_steps.h"
#include "platform/ui.h"

namespace vorlan::host {
namespace {

// A position may lie outside the pick area (the library pins it), but not
// beyond the host's window coordinates.
constexpr long long kMaxPosition = 32767;
constexpr long long kMaxWheel = 32767;
constexpr long long kMaxSliderId = 32767;
constexpr long long kMaxPump = 1000000;
constexpr std::size_t kMaxSliderValues = 5;

// pick LIB X Y [move|click|primary|secondary|both] [shift] [wheel N] |
// pick LIB escape
struct PickArgs {
  Flavour flavour;
  bool escape;
  bool click;  // the button goes up again after the event
  PickEvent event;
};

struct PickButton {
  const char* name;
  int bits;
  bool click;
};
constexpr PickButton kPickButtons[] = {
    {"move", kPickMove, false},
    {"click", kPickPrimary, true},
    {"primary", kPickPrimary, false},
    {"secondary", kPickSecondary, false},
    {"both", kPickPrimary | kPickSecondary, false},
};

bool ParsePick(const Words& w, PickArgs& a, std::string& why) {
  if (!ExpectCount(w, 2, 7, why) || !ParseFlavour(w[0], a.flavour, why)) return false;
  a.escape = w[1] == "escape";
  if (a.escape) return ExpectCount(w, 2, 2, why);
  long long x = 0, y = 0;
  if (w.size() < 3) {
    why = "a pick is at X Y, or is escape";
    return false;
  }
  if (!ParseWhole(w[1], -kMaxPosition, kMaxPosition, x, why) ||
      !ParseWhole(w[2], -kMaxPosition, kMaxPosition, y, why))
    return false;
  a.event = PickEvent{static_cast<int>(x), static_cast<int>(y), kPickMove, 0, false};
  std::size_t i = 3;
  if (i < w.size()) {
    for (const PickButton& button : kPickButtons)
      if (w[i] == button.name) {
        a.event.buttons = button.bits;
        a.click = button.click;
        ++i;
        break;
      }
  }
  for (; i < w.size(); ++i) {
    if (w[i] == "shift" && !a.event.shift) {
      a.event.shift = true;
    } else if (w[i] == "wheel" && i + 1 < w.size()) {
      long long wheel = 0;
      if (!ParseWhole(w[++i], -kMaxWheel, kMaxWheel, wheel, why)) return false;
      a.event.wheel = static_cast<int>(wheel);
    } else {
      why = "\"" + w[i] + "\" is not move, click, primary, secondary, both, shift or wheel N";
      return false;
    }
  }
  return true;
}

// Positions are in the pick area the library asked for: 0 0 is its top left
// corner, as the person sees the image. A button named in the step is held
// down for the event; a click lets it go again at the same place, unless
// the press ended the pick.
bool Pick(ScriptContext& c, const PickArgs& a, std::string& why) {
  if (!c.Bind<void*>(a.flavour, "dl_SelectPointInVFS_Callback", why)) return false;
  Session& session = c.GetHost().For(a.flavour);
  const Library& library = c.GetHost().GetLibrary(a.flavour);
  if (a.escape) return SendEscape(session, library, &why) >= 0;
  PickEvent event = a.event;
  event.x += session.Pick().left;
  event.y += session.Pick().top;
  const int answer = SendPickEvent(session, library, event, &why);
  if (answer != 0 || !a.click || !session.Pick().open) return answer >= 0;
  event.buttons = kPickMove;
  event.wheel = 0;
  return SendPickEvent(session, library, event, &why) >= 0;
}

// slider LIB ID STATE VALUE [VALUE ...]
struct SliderArgs {
  Flavour flavour;
  long long id, state;
  std::vector<float> values;
};

bool ParseSlider(const Words& w, SliderArgs& a, std::string& why) {
  if (!ExpectCount(w, 4, 3 + kMaxSliderValues, why) || !ParseFlavour(w[0], a.flavour, why) ||
      !ParseWhole(w[1], 0, kMaxSliderId, a.id, why) ||
      !ParseWhole(w[2], -32768, 32767, a.state, why))
    return false;
  for (std::size_t i = 3; i < w.size(); ++i) {
    double value = 0;
    if (!ParseNumber(w[i], value, why)) return false;
    a.values.push_back(static_cast<float>(value));
  }
  return true;
}

bool Slider(ScriptContext& c, const SliderArgs& a, std::string& why) {
  if (!c.Bind<void*>(a.flavour, "dl_SelectPointInVFS_Callback", why)) return false;
  return MoveSlider(c.GetHost().For(a.flavour), c.GetHost().GetLibrary(a.flavour),
                    static_cast<int>(a.id), static_cast<int>(a.state), a.values, &why) >= 0;
}

// cancel after N: the person presses Cancel of the next progress dialog when
// it has been pumped N times (its loop's N-th step).
struct CancelArgs {
  long long pump;
};

bool ParseCancel(const Words& w, CancelArgs& a, std::string& why) {
  if (!ExpectCount(w, 2, 2, why)) return false;
  if (w[0] != "after") {
    why = "\"" + w[0] + "\" is not after";
    return false;
  }
  return ParseWhole(w[1], 1, kMaxPump, a.pump, why);
}

bool Cancel(ScriptContext& c, const CancelArgs& a, std::string&) {
  c.GetHost().Ui().InputOnPump(DllProcessingCancelDlg::kTemplate, static_cast<int>(a.pump),
                               platform::kIdCancel);
  return true;
}

}  // namespace

std::vector<ScriptStep> PointerSteps() {
  return {
      MakeStep<PickArgs>("pick",
                         "pick LIB X Y [move|click|primary|secondary|both] [shift] [wheel N] | "
                         "pick LIB escape",
                         &ParsePick, &Pick),
      MakeStep<SliderArgs>("slider", "slider LIB ID STATE VALUE [VALUE ...] (one to five)",
                           &ParseSlider, &Slider),
      MakeStep<CancelArgs>("cancel", "cancel after N", &ParseCancel, &Cancel),
  };
}

}  // namespace vorlan::host
