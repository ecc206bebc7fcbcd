// The steps of a host script that play the host's multi-spectra dialog: it
// opens its "Group Plot" window (768 x 512, the legends right of the plot)
// as a frame store of proclib, takes proclib's one display, builds the plot
// items of every spectrum in memory, copies the parameters out, selects
// every item and hands them back, which plots them; the dialog's closing
// ends the display and keeps the items' settings. The class is exported
// whole: its methods are bound by their C++ names.
#include <memory>
#include <string>

#include "host/display_window.h"
#include "host/script_steps.h"
#include "vorlan/proclib_multi_spec.h"

namespace vorlan::host {
namespace {

using GetDisplayFn = CMultiSpecDisp* (*)();
using InitialiseFn = int (*)(CMultiSpecDisp*, int, int, int);
using CopyOutFn = void (*)(CMultiSpecDisp*, wint_MultiSpecParamType*,
                           const wint_MultiSpecParamType*);
using HandBackFn = int (*)(CMultiSpecDisp*, wint_MultiSpecParamType*);
using FinishFn = void (*)(CMultiSpecDisp*, bool);

constexpr long long kMaxWindow = 32767;

// multi-spec plot N | multi-spec finish
struct MultiSpecArgs {
  bool plot;
  long long window;
};

bool ParseMultiSpec(const Words& w, MultiSpecArgs& a, std::string& why) {
  if (!ExpectCount(w, 1, 2, why)) return false;
  a.plot = w[0] == "plot";
  if (a.plot && w.size() == 2) return ParseWhole(w[1], 0, kMaxWindow, a.window, why);
  if (!a.plot && w[0] == "finish" && w.size() == 1) return true;
  why = "multi-spec takes plot N or finish";
  return false;
}

// The host's copy of the parameters: its item array is its own.
struct HostCopy {
  wint_MultiSpecParamType set{};
  ~HostCopy() { delete[] set.items; }
};

bool MultiSpec(ScriptContext& c, const MultiSpecArgs& a, std::string& why) {
  auto display = c.Bind<GetDisplayFn>(Flavour::kProc, "dl_GetMultiSpecDisp", why);
  auto finish = c.Bind<FinishFn>(Flavour::kProc, "_ZN14CMultiSpecDisp6FinishEb", why);
  if (!display || !finish) return false;
  if (!a.plot) {
    finish(display(), true);
    return true;
  }
  auto initialise =
      c.Bind<InitialiseFn>(Flavour::kProc, "_ZN14CMultiSpecDisp10InitialiseEiii", why);
  auto copy_out = c.Bind<CopyOutFn>(
      Flavour::kProc,
      "_ZN14CMultiSpecDisp24CopyParamsAndAllocateMemEP23wint_MultiSpecParamTypePKS0_", why);
  auto hand_back = c.Bind<HandBackFn>(
      Flavour::kProc,
      "_ZN14CMultiSpecDisp35CopyParams2DLLAndAllocateMemAndPlotEP23wint_MultiSpecParamType", why);
  if (!initialise || !copy_out || !hand_back) return false;
  Session& session = c.GetHost().Proc();
  const auto id = static_cast<std::uint32_t>(a.window);
  session.OpenWindow(id, 768, DisplayWindow::kSize, "Group Plot").Show(true);
  if (OpenFrameStore(session, c.GetHost().GetLibrary(Flavour::kProc), id, false) != 0) {
    why = "proclib did not take window " + std::to_string(id);
    return false;
  }
  CMultiSpecDisp* plot = display();
  if (initialise(plot, -1, -1, -1) <= 0) {
    why = "proclib has no spectrum to plot";
    return false;
  }
  const auto copy = std::make_unique<HostCopy>();
  copy_out(plot, &copy->set, &plot->params);
  for (int i = 0; i < copy->set.numberOfSpectra; ++i) copy->set.items[i].selected = 1;
  (void)hand_back(plot, &copy->set);
  return true;
}

}  // namespace

std::vector<ScriptStep> MultiSpecSteps() {
  return {MakeStep<MultiSpecArgs>("multi-spec", "multi-spec plot N | multi-spec finish",
                                  &ParseMultiSpec, &MultiSpec)};
}

}  // namespace vorlan::host
