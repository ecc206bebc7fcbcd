// The host's services as proclib reads the callback table.
#include <cstring>

#include "host/callback_support.h"
#include "proc/interface/ap_slots.h"
#include "vorlan/proclib_view3d.h"

namespace vorlan::host {

namespace {

namespace ap = vorlan::proc::ap;

// The table's functions get no context argument, so the session is looked up afresh on each call.
// It can be null, and the handlers test for that before they use it.
Session* S() { return ActiveSession(Flavour::kProc); }

// A number prompt: the answer (cut to `digits` characters when digits is
// set) must read as a whole number; anything else cancels the prompt.
std::optional<long long> NumberAnswer(Session& s, const std::string& default_text, int digits) {
  // With digits 3 the reply 12345 is cut to 123 and read as 123; with digits 0 it is read whole.
  // The cut comes before the parsing, so characters beyond the limit cannot spoil the number.
  PromptAnswer reply = AnswerPrompt(s.GetScript(), default_text);
  if (!reply.answered) return std::nullopt;
  if (digits > 0 && reply.text.size() > std::size_t(digits)) reply.text.resize(digits);
  return ParseInteger(reply.text);
}

// The initial value is offered as text, so a default that is accepted comes back as whatever that
// text parses to.
std::optional<double> DoubleAnswer(Session& s, double initial) {
  PromptAnswer reply = AnswerPrompt(s.GetScript(), ArgText(initial));
  if (!reply.answered) return std::nullopt;
  return ParseDouble(reply.text);
}

}  // namespace

// Starts from the table that RecordingTable fills and then sets the slots below on top of it. The
// handlers are lambdas without captures or plain functions, because a slot holds a bare function
// pointer; state has to come from S(). Drawing handlers journal the call before they look for a
// window, so a call made with no current window still leaves its record.
ApCallbackFunctionTableType MakeProcCallbackTable() {
  auto t = RecordingTable<Flavour::kProc>();

  // Pixel output into the current display window.
  SetSlot<ap::PutLineFn>(t, ap::kPutLine, [](const u8* p, i16 n, i16 x, i16 y) {
    Session* s = S();
    if (!s) return;
    s->Record(ap::kPutLine, ArgText(n, x, y));
    if (DisplayWindow* w = s->Current()) w->PutLine(p, n, x, y);
  });
  SetSlot<ap::GetLineFn>(t, ap::kGetLine, [](u8* p, u16 n, u16 x, u16 y) {
    Session* s = S();
    if (!s) return;
    s->Record(ap::kGetLine, ArgText(n, x, y));
    // Without a current window the caller's buffer is zeroed, so the library reads index 0 for
    // each pixel and not leftover memory. The null test guards only this branch; the window gets
    // the pointer as it came.
    if (DisplayWindow* w = s->Current())
      w->GetLine(p, n, x, y);
    else if (p)
      std::memset(p, 0, n);
  });
  SetSlot<ap::FillLineFn>(t, ap::kFillLine, [](i16 v, i16 n, i16 x, i16 y) {
    Session* s = S();
    if (!s) return;
    s->Record(ap::kFillLine, ArgText(v, n, x, y));
    // The colour is narrowed to one byte, a palette index: 255 stays 255, 256 becomes 0 and -1
    // becomes 255. The journal keeps the value as it was passed.
    if (DisplayWindow* w = s->Current()) w->FillLine(static_cast<u8>(v), n, x, y);
  });
  // The host's windows hold palette indices: a blended pixel takes the index.
  SetSlot<ap::PutPixelFn>(t, ap::kPutPixel, [](i16 v, u8 blend, i16 x, i16 y) {
    Session* s = S();
    if (!s) return;
    s->Record(ap::kPutPixel, ArgText(v, blend, x, y));
    if (DisplayWindow* w = s->Current()) w->PutPixel(static_cast<u8>(v), x, y);
  });
  // The flavour and the slot offset are template arguments, so one shared body yields a plain
  // function that still knows whose session to use and which offset to journal.
  SetSlot<ap::SetPaletteFn>(t, ap::kSetPalette, &SetPaletteSlot<Flavour::kProc, ap::kSetPalette>);
  SetSlot<ap::UpdateRectFn>(t, ap::kUpdateRect, [](u16 x1, u16 y1, u16 x2, u16 y2) {
    Session* s = S();
    if (!s) return;
    s->Record(ap::kUpdateRect, ArgText(x1, y1, x2, y2));
    // The rectangle goes to the journal only; the window is refreshed as a whole.
    if (DisplayWindow* w = s->Current()) w->Refresh();
  });

  // Display and graph windows.
  SetSlot<ap::OpenGraphWindowFn>(
      t, ap::kOpenGraphWindow, [](u32 width, u32 height, const char* title) {
        Session* s = S();
        if (!s) return;
        s->Record(ap::kOpenGraphWindow, ArgText(width, height, title));
        // Compared while still unsigned, so that a huge value such as 4294967295 cannot turn into
        // a negative int. A side above kMaxSize is passed on as 0, and the other side keeps its
        // own value.
        const int w = width > u32(DisplayWindow::kMaxSize) ? 0 : int(width);
        const int h = height > u32(DisplayWindow::kMaxSize) ? 0 : int(height);
        // This slot carries no window number, so the session supplies the next one. The same holds
        // for kOpenVFS below, which opens a square of kSize.
        s->OpenWindow(s->NextWindowId(), w, h, Text(title)).Show(true);
      });
  SetSlot<ap::TextFn>(t, ap::kOpenVFS, [](const char* title) {
    Session* s = S();
    if (!s) return;
    s->Record(ap::kOpenVFS, ArgText(title));
    s->OpenWindow(s->NextWindowId(), DisplayWindow::kSize, DisplayWindow::kSize, Text(title))
        .Show(true);
  });
  // Journalled only: the display windows opened before stay open.
  SetSlot<ap::VoidFn>(t, ap::kEndVFSSession, [] {
    if (Session* s = S()) s->Record(ap::kEndVFSSession, "");
  });
  SetSlot<ap::SetVFSModeFn>(t, ap::kSetVFSMode, [](u8 flag) {
    if (Session* s = S()) s->Record(ap::kSetVFSMode, ArgText(flag));
  });
  SetSlot<ap::SelectVFSFn>(t, ap::kSelectVFS, [](u32 window, u8 flag) {
    Session* s = S();
    if (!s) return;
    s->Record(ap::kSelectVFS, ArgText(window, flag));
    // The flag is journalled and has no effect on the selection.
    s->SelectWindow(window);
  });
  SetSlot<ap::ResultFn>(t, ap::kClearOverlay, []() -> i32 {
    Session* s = S();
    if (!s) return 0;
    s->Record(ap::kClearOverlay, "");
    if (DisplayWindow* w = s->Current()) w->ClearOverlay();
    return 0;
  });
  SetSlot<ap::DrawTextFn>(t, ap::kDrawText, DrawTextSlot<Flavour::kProc, ap::kDrawText>);
  // The mesh is journalled as a pointer and nothing is drawn; the result is 0 with or without a
  // session.
  SetSlot<ap::MeshOverlayFn>(t, ap::kMeshOverlay, [](u16 window, const void* mesh) -> i32 {
    if (Session* s = S()) s->Record(ap::kMeshOverlay, ArgText(window, mesh));
    return 0;
  });
  SetSlot<ap::ParticleDisplayFn>(t, ap::kParticleDisplay, [](u32 kind, i32 mode) -> i32 {
    if (Session* s = S()) s->Record(ap::kParticleDisplay, ArgText(kind, mode));
    return 0;
  });
  SetSlot<ap::SetCITSModeFn>(t, ap::kSetCITSMode, [](i32 mode) {
    if (Session* s = S()) s->Record(ap::kSetCITSMode, ArgText(mode));
  });

  // Sliders and picks: recorded; the host answers through the exports later.
  SetSlot<ap::CreateSliderFn>(t, ap::kCreateSlider, [](void* block, u16 id) -> i32 {
    if (Session* s = S()) s->Record(ap::kCreateSlider, ArgText(block, id));
    return 0;
  });
  SetSlot<ap::CreateSliderPairFn>(
      t, ap::kCreateSliderPair, [](void* first, void* second, u16 id, u16 flag) -> i32 {
        if (Session* s = S()) s->Record(ap::kCreateSliderPair, ArgText(first, second, id, flag));
        return 0;
      });
  SetSlot<ap::CreateSliderTripleFn>(
      t, ap::kCreateSliderTriple,
      [](void* first, void* second, void* third, u16 id, u16 flag) -> i32 {
        if (Session* s = S())
          s->Record(ap::kCreateSliderTriple, ArgText(first, second, third, id, flag));
        return 0;
      });
  SetSlot<ap::SelectPointInVFSFn>(
      t, ap::kSelectPointInVFS, [](i16 x1, i16 y1, i16 x2, i16 y2, i16 handle, u16 kind) -> i16 {
        Session* s = S();
        if (!s) return 0;
        s->Record(ap::kSelectPointInVFS, ArgText(x1, y1, x2, y2, handle, kind));
        // Opens the pick that SendPickEvent later serves. The 0 returned here carries no chosen
        // point: positions reach the library afterwards, through its dl_SelectPointInVFS_Callback.
        s->BeginPick(x1, y1, x2, y2, handle, kind);
        return 0;
      });

  // Text windows, progress, abort and status line.
  SetSlot<ap::OpenInfoWindowFn>(t, ap::kOpenInfoWindow,
                                OpenInfoWindowSlot<Flavour::kProc, ap::kOpenInfoWindow>);
  SetSlot<ap::InfoWindowTextFn>(t, ap::kInfoWindowText,
                                InfoWindowTextSlot<Flavour::kProc, ap::kInfoWindowText>);
  SetSlot<ap::InfoWindowFn>(t, ap::kCloseInfoWindow, [](u32 handle) -> i32 {
    Session* s = S();
    if (!s) return 0;
    s->Record(ap::kCloseInfoWindow, ArgText(handle));
    s->CloseInfoWindow(handle);
    return 0;
  });
  SetSlot<ap::InfoWindowFn>(t, ap::kClearInfoWindow, [](u32 handle) -> i32 {
    Session* s = S();
    if (!s) return 0;
    s->Record(ap::kClearInfoWindow, ArgText(handle));
    // A handle without a window is still journalled, and the clearing is then skipped.
    if (InfoWindow* w = s->Info(handle)) w->Clear();
    return 0;
  });
  SetSlot<ap::ShowProgressFn>(t, ap::kShowProgress, [](const char* text, u16 percent) {
    Session* s = S();
    if (!s) return;
    s->Record(ap::kShowProgress, ArgText(text, percent));
    s->ShowProgress(Text(text), percent);
  });
  SetSlot<ap::VoidFn>(t, ap::kCloseProgress, CloseProgressSlot<Flavour::kProc, ap::kCloseProgress>);
  SetSlot<ap::ResultFn>(t, ap::kCheckAbort, []() -> i32 {
    Session* s = S();
    if (!s) return 0;
    // Asked for once and kept, so that the journal and the library get the same answer. The record
    // therefore has to follow the query here, unlike in the drawing slots.
    const i32 abort = s->GetScript().TakeAbort() ? 1 : 0;
    s->Record(ap::kCheckAbort, ArgText(abort));
    return abort;
  });
  SetSlot<ap::TextFn>(t, ap::kShowStatusMessage,
                      ShowStatusMessageSlot<Flavour::kProc, ap::kShowStatusMessage>);
  SetSlot<ap::VoidFn>(t, ap::kCloseStatusMessage,
                      CloseStatusMessageSlot<Flavour::kProc, ap::kCloseStatusMessage>);

  // Prompts.
  SetSlot<ap::InputValueFn>(
      t, ap::kInputValue,
      [](u32 initial, const char* prompt, const char* title, i32* result, u16 digits) -> i16 {
        Session* s = S();
        if (!s) return 0;
        s->Record(ap::kInputValue, ArgText(initial, prompt, title, digits));
        auto value = NumberAnswer(*s, std::to_string(initial), digits);
        // The reply is parsed as a wider integer, so a number outside the i32 range can be refused
        // before it is narrowed: 2147483647 passes, 3000000000 counts as a cancelled prompt. On
        // any return of 0 the caller's result keeps its old value.
        if (!value || *value < INT32_MIN || *value > INT32_MAX) return 0;
        if (result) *result = static_cast<i32>(*value);
        return 1;
      });
  // The answer goes back as text in the caller's buffer, limited by length; this handler does not
  // check that it reads as a number.
  SetSlot<ap::InputTextFn>(t, ap::kInputFloat,
                           [](const char* initial, const char* prompt, const char* title,
                              char* result, u16 length) -> i16 {
                             Session* s = S();
                             if (!s) return 0;
                             s->Record(ap::kInputFloat, ArgText(initial, prompt, title, length));
                             return AnswerTextPrompt(*s, Text(initial), result, length);
                           });
  SetSlot<ap::InputDoubleFn>(
      t, ap::kInputDouble,
      [](f64 initial, const char* prompt, const char* title, f64* result, u16 width) -> i16 {
        Session* s = S();
        if (!s) return 0;
        s->Record(ap::kInputDouble, ArgText(initial, prompt, title, width));
        // The width is journalled but does not shorten the reply, unlike digits in kInputValue.
        auto value = DoubleAnswer(*s, initial);
        if (!value) return 0;
        if (result) *result = *value;
        return 1;
      });
  SetSlot<ap::InputTwoDoublesFn>(
      t, ap::kInputTwoDoubles,
      [](f64 initial_max, f64 initial_min, const char* max_prompt, const char* min_prompt,
         const char* title, f64* max_result, f64* min_result, u16 width) -> i16 {
        Session* s = S();
        if (!s) return 0;
        s->Record(ap::kInputTwoDoubles,
                  ArgText(initial_max, initial_min, max_prompt, min_prompt, title, width));
        // The maximum is asked for first, so a script has to supply its answers in that order.
        // Cancelling it leaves the minimum unasked. Both results are written only after both
        // replies have been read, so a cancelled pair changes neither.
        auto max = DoubleAnswer(*s, initial_max);
        if (!max) return 0;
        auto min = DoubleAnswer(*s, initial_min);
        if (!min) return 0;
        if (max_result) *max_result = *max;
        if (min_result) *min_result = *min;
        return 1;
      });
  SetSlot<ap::InputTextFn>(t, ap::kInputText,
                           [](const char* initial, const char* prompt, const char* title,
                              char* result, u16 length) -> i16 {
                             Session* s = S();
                             if (!s) return 0;
                             s->Record(ap::kInputText, ArgText(initial, prompt, title, length));
                             return AnswerTextPrompt(*s, Text(initial), result, length);
                           });

  // Data items and dialogs.
  SetSlot<ap::SelectDataItemFn>(t, ap::kSelectDataItem, [](u16 size_filter, u16 kind) -> i32 {
    Session* s = S();
    if (!s) return -1;
    s->Record(ap::kSelectDataItem, ArgText(size_filter, kind));
    // Digits 0 leaves the reply uncut. Item 0 is a valid choice and also the default offered,
    // which is why a cancelled, negative or too large reply is reported as -1.
    auto choice = NumberAnswer(*s, "0", 0);
    if (!choice || *choice < 0 || *choice > INT32_MAX) return -1;
    return static_cast<i32>(*choice);
  });
  SetSlot<ap::AnnounceDataItemFn>(t, ap::kAnnounceDataItem, [](void* view, i32 flag) -> i32 {
    // The record lives only for the call: the host keeps the image's title.
    const char* title = view ? static_cast<const C3DParam*>(view)->title.c_str() : nullptr;
    if (Session* s = S()) s->Record(ap::kAnnounceDataItem, ArgText(title, flag));
    return 0;
  });
  SetSlot<ap::NotifyDataErasedFn>(t, ap::kNotifyDataErased, [](u32 item_id) -> i32 {
    if (Session* s = S()) s->Record(ap::kNotifyDataErased, ArgText(item_id));
    return 0;
  });
  // No dialog is opened; the request is journalled and answered with 0.
  SetSlot<ap::ShowSelectItemDialogFn>(t, ap::kShowSelectItemDialog, [](i32 dialog) -> i32 {
    if (Session* s = S()) s->Record(ap::kShowSelectItemDialog, ArgText(dialog));
    return 0;
  });
  SetSlot<ap::VoidFn>(t, ap::kColourEditEnded, [] {
    if (Session* s = S()) s->Record(ap::kColourEditEnded, "");
  });
  return t;
}

}  // namespace vorlan::host
