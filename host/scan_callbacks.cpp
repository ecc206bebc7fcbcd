// The host's services as scanlib reads the callback table.
#include "host/callback_support.h"
#include "scan/hardware/ap_slots.h"

namespace vorlan::host {

namespace {

namespace ap = vorlan::scan::ap;

// Looks up scanlib's own session, so its windows and journal are reached separately from those of
// proclib. It can be null when a slot is called.
Session* S() { return ActiveSession(Flavour::kScan); }

// The thumbnail-strip frame; drawing into it leaves the current window.
DisplayWindow* Browser(Session& s) { return &s.EnsureWindow(Session::kBrowserFrame); }

// Serves both the current window and the browser frame: the caller passes the target and the
// slot's offset, and the offset keeps the two apart in the journal. A null window drops the pixels
// but not the record.
void PutLine(Session& s, DisplayWindow* w, int offset, const u8* p, u16 n, u16 x, u16 y) {
  s.Record(offset, ArgText(n, x, y));
  if (w) w->PutLine(p, n, x, y);
}

void FillLine(Session& s, DisplayWindow* w, int offset, u16 c, u16 n, u16 x, u16 y) {
  s.Record(offset, ArgText(c, n, x, y));
  // Narrowed to a one-byte palette index, so 300 is drawn as 44, while the journal shows 300.
  if (w) w->FillLine(static_cast<u8>(c), n, x, y);
}

void PutPixel(Session& s, DisplayWindow* w, int offset, u16 c, u16 x, u16 y) {
  s.Record(offset, ArgText(c, x, y));
  if (w) w->PutPixel(static_cast<u8>(c), x, y);
}

void UpdateRect(Session& s, DisplayWindow* w, int offset, u16 x0, u16 y0, u16 x1, u16 y1) {
  s.Record(offset, ArgText(x0, y0, x1, y1));
  // The whole window is refreshed; the rectangle's corners are only journalled.
  if (w) w->Refresh();
}

}  // namespace

// Sets scanlib's handlers on top of the table from RecordingTable. Several slots bear the same
// names as in proclib's table but take other argument types or return nothing, so a handler cannot
// simply be moved from one table to the other: the signature has to fit the ap type named in
// SetSlot.
ApCallbackFunctionTableType MakeScanCallbackTable() {
  auto t = RecordingTable<Flavour::kScan>();

  SetSlot<ap::PutLineFn>(t, ap::kPutLine, [](const u8* p, u16 n, u16 x, u16 y) {
    // The current window is looked up on each call, so output follows the latest selection without
    // the table being changed.
    if (Session* s = S()) PutLine(*s, s->Current(), ap::kPutLine, p, n, x, y);
  });
  SetSlot<ap::FillLineFn>(t, ap::kFillLine, [](u16 c, u16 n, u16 x, u16 y) {
    if (Session* s = S()) FillLine(*s, s->Current(), ap::kFillLine, c, n, x, y);
  });
  SetSlot<ap::PutPixelFn>(t, ap::kPutPixel, [](u16 c, u16 x, u16 y) {
    if (Session* s = S()) PutPixel(*s, s->Current(), ap::kPutPixel, c, x, y);
  });
  SetSlot<ap::UpdateRectFn>(t, ap::kUpdateRect, [](u16 x0, u16 y0, u16 x1, u16 y1) {
    if (Session* s = S()) UpdateRect(*s, s->Current(), ap::kUpdateRect, x0, y0, x1, y1);
  });
  SetSlot<ap::SetPaletteFn>(t, ap::kSetPalette, &SetPaletteSlot<Flavour::kScan, ap::kSetPalette>);

  // The browser slots reuse the helpers above with the thumbnail frame as their target. The frame
  // is fetched through EnsureWindow, so scanlib need not open it before drawing.
  SetSlot<ap::PutLineFn>(t, ap::kBrowserPutLine, [](const u8* p, u16 n, u16 x, u16 y) {
    if (Session* s = S()) PutLine(*s, Browser(*s), ap::kBrowserPutLine, p, n, x, y);
  });
  SetSlot<ap::GetLineFn>(t, ap::kBrowserGetLine, [](u8* p, u16 n, u16 x, u16 y) {
    Session* s = S();
    if (!s) return;
    s->Record(ap::kBrowserGetLine, ArgText(n, x, y));
    // No null test is needed: Browser returns the address of a reference. That is also why there
    // is no zero-filled fallback as in proclib's kGetLine.
    Browser(*s)->GetLine(p, n, x, y);
  });
  SetSlot<ap::FillLineFn>(t, ap::kBrowserFillLine, [](u16 c, u16 n, u16 x, u16 y) {
    if (Session* s = S()) FillLine(*s, Browser(*s), ap::kBrowserFillLine, c, n, x, y);
  });
  SetSlot<ap::PutPixelFn>(t, ap::kBrowserPutPixel, [](u16 c, u16 x, u16 y) {
    if (Session* s = S()) PutPixel(*s, Browser(*s), ap::kBrowserPutPixel, c, x, y);
  });
  SetSlot<ap::UpdateRectFn>(t, ap::kBrowserUpdateRect, [](u16 x0, u16 y0, u16 x1, u16 y1) {
    if (Session* s = S()) UpdateRect(*s, Browser(*s), ap::kBrowserUpdateRect, x0, y0, x1, y1);
  });

  // Display windows.
  SetSlot<ap::SelectDisplayWindowFn>(t, ap::kSelectDisplayWindow, [](u32 window) {
    Session* s = S();
    if (!s) return;
    s->Record(ap::kSelectDisplayWindow, ArgText(window));
    s->SelectWindow(window);
  });
  SetSlot<ap::OpenDisplayWindowFn>(
      t, ap::kOpenDisplayWindow, [](u16 window, i32 width, i32 height, const char* title) {
        Session* s = S();
        if (!s) return;
        s->Record(ap::kOpenDisplayWindow, ArgText(window, width, height, title));
        // Here the library chooses the window number, whereas proclib's windows are numbered by
        // the session.
        s->OpenWindow(window, width, height, Text(title)).Show(true);
      });
  SetSlot<ap::CloseDisplayWindowFn>(t, ap::kCloseDisplayWindow, [](u16 window) {
    Session* s = S();
    if (!s) return;
    s->Record(ap::kCloseDisplayWindow, ArgText(window));
    // 65535, the largest u16, means every window, so this slot cannot close a single window of
    // that number.
    if (window == 65535)
      s->CloseAllWindows();
    else
      s->CloseWindow(window);
  });
  SetSlot<ap::ShowDisplayWindowFn>(t, ap::kShowDisplayWindow, [](u16 window, i32 flag) -> i32 {
    Session* s = S();
    if (!s) return 0;
    s->Record(ap::kShowDisplayWindow, ArgText(window, flag));
    // Like the real host: the main scan window 0 is always there; any other
    // is available only once it has been opened.
    if (window != 0 && !s->Window(window)) return 0;
    // Window 0 skips the lookup above and gets here even if it was never opened, so SelectWindow
    // has to supply a window for it. Showing a window also selects it. An unopened window other
    // than 0 is answered with 0, and the selection stays as it was.
    s->SelectWindow(window).Show(true);
    return 1;
  });
  SetSlot<ap::ResultFn>(t, ap::kGetDisplayWindowSize, []() -> i32 {
    Session* s = S();
    if (!s) return DisplayWindow::kSize;
    s->Record(ap::kGetDisplayWindowSize, "");
    DisplayWindow* w = s->Current();
    // Only the width is reported: a window 640 wide and 480 high answers 640. With no window or no
    // session the answer is kSize, not 0, so scanlib still gets a usable size.
    return w ? w->Width() : DisplayWindow::kSize;
  });
  SetSlot<ap::GetWindowDataItemFn>(t, ap::kGetWindowDataItem, [](u16 window) -> void* {
    if (Session* s = S()) s->Record(ap::kGetWindowDataItem, ArgText(window));
    // Each window is reported as having no data item, so scanlib must cope with null here.
    return nullptr;
  });
  SetSlot<ap::DisplayImageLineFn>(t, ap::kDisplayImageLine,
                                  [](const u8* row, u16 n, u16 x, u16 y, u16 window) {
                                    Session* s = S();
                                    if (!s) return;
                                    s->Record(ap::kDisplayImageLine, ArgText(n, x, y, window));
                                    // The target is named by its number and the current selection
                                    // is neither used nor changed. A line for a window that is not
                                    // open is journalled and then dropped.
                                    if (DisplayWindow* w = s->Window(window))
                                      w->PutLine(row, n, x, y);
                                  });
  SetSlot<ap::VoidFn>(t, ap::kClearOverlay, [] {
    Session* s = S();
    if (!s) return;
    s->Record(ap::kClearOverlay, "");
    if (DisplayWindow* w = s->Current()) w->ClearOverlay();
  });
  SetSlot<ap::DrawTextFn>(t, ap::kDrawText, DrawTextSlot<Flavour::kScan, ap::kDrawText>);
  // The frame, the corners and the mesh pointer are journalled; no overlay is drawn. The marker
  // and tip position slots below work in the same way.
  SetSlot<ap::MeshOverlayFn>(
      t, ap::kMeshOverlay,
      [](u16 frame, u16 x0, u16 y0, u16 x1, u16 y1, u16 kind, const void* mesh) {
        if (Session* s = S())
          s->Record(ap::kMeshOverlay, ArgText(frame, x0, y0, x1, y1, kind, mesh));
      });
  SetSlot<ap::DrawScanLineMarkerFn>(
      t, ap::kDrawScanLineMarker, [](u16 kind, u16 x, u16 y, u16 z, u16 k) {
        if (Session* s = S()) s->Record(ap::kDrawScanLineMarker, ArgText(kind, x, y, z, k));
      });
  SetSlot<ap::DrawScanPointMarkerFn>(
      t, ap::kDrawScanPointMarker, [](u16 kind, u16 x, u16 y, u16 z) {
        if (Session* s = S()) s->Record(ap::kDrawScanPointMarker, ArgText(kind, x, y, z));
      });
  SetSlot<ap::ShowTipPositionFn>(t, ap::kShowTipPosition, [](u16 x, u16 y, i32 value) {
    if (Session* s = S()) s->Record(ap::kShowTipPosition, ArgText(x, y, value));
  });

  // Sliders.
  SetSlot<ap::CreateSliderFn>(t, ap::kCreateSlider, [](void* block, u16 id) {
    if (Session* s = S()) s->Record(ap::kCreateSlider, ArgText(block, id));
  });
  SetSlot<ap::CreateSliderPairFn>(
      t, ap::kCreateSliderPair, [](void* first, void* second, u16 id, u16 flag) {
        if (Session* s = S()) s->Record(ap::kCreateSliderPair, ArgText(first, second, id, flag));
      });
  // Has the same arguments as kCreateSlider; its own offset lets the journal tell the two requests
  // apart.
  SetSlot<ap::CreateSliderFn>(t, ap::kCreateSlider2, [](void* block, u16 id) {
    if (Session* s = S()) s->Record(ap::kCreateSlider2, ArgText(block, id));
  });
  // The four block pointers are left unnamed and out of the journal, so a record shows just the
  // value and the id. kCreateOffsetSliders below leaves out its four pointers too.
  SetSlot<ap::CreateSliderQuadFn>(t, ap::kCreateSliderQuad,
                                  [](void*, void*, void*, void*, f32 value, u16 id) {
                                    if (Session* s = S())
                                      s->Record(ap::kCreateSliderQuad, ArgText(value, id));
                                  });
  SetSlot<ap::CreateOffsetSlidersFn>(
      t, ap::kCreateOffsetSliders, [](void*, void*, void*, void*, i32 value, f32 angle, u16 id) {
        if (Session* s = S()) s->Record(ap::kCreateOffsetSliders, ArgText(value, angle, id));
      });

  SetSlot<ap::SelectPointInVFSFn>(
      t, ap::kSelectPointInVFS, [](u16 x1, u16 y1, u16 x2, u16 y2, u16 handle, u16 mode) -> i16 {
        Session* s = S();
        if (!s) return 0;
        s->Record(ap::kSelectPointInVFS, ArgText(x1, y1, x2, y2, handle, mode));
        // The pick opened here is answered later through SendPickEvent, and the 0 returned now
        // says nothing about a position. The corners are unsigned in this table and signed in
        // proclib's, but both end in the same BeginPick.
        s->BeginPick(x1, y1, x2, y2, handle, mode);
        return 0;
      });

  // Texts, information windows, progress and status line.
  SetSlot<ap::TextFn>(t, ap::kMessageText, [](const char* text) {
    Session* s = S();
    if (!s) return;
    s->Record(ap::kMessageText, ArgText(text));
    // The text is handed to the session as a message in addition to its journal record; approach
    // texts go through Echo instead.
    s->AddMessage(Text(text));
  });
  SetSlot<ap::OpenInfoWindowFn>(t, ap::kOpenInfoWindow,
                                OpenInfoWindowSlot<Flavour::kScan, ap::kOpenInfoWindow>);
  SetSlot<ap::InfoWindowTextFn>(t, ap::kInfoWindowText,
                                InfoWindowTextSlot<Flavour::kScan, ap::kInfoWindowText>);
  SetSlot<ap::InfoWindowFn>(t, ap::kCloseInfoWindow, [](u32 handle) {
    Session* s = S();
    if (!s) return;
    s->Record(ap::kCloseInfoWindow, ArgText(handle));
    s->CloseInfoWindow(handle);
  });
  SetSlot<ap::InfoWindowFn>(t, ap::kClearInfoWindow, [](u32 handle) {
    Session* s = S();
    if (!s) return;
    s->Record(ap::kClearInfoWindow, ArgText(handle));
    if (InfoWindow* w = s->Info(handle)) w->Clear();
  });
  SetSlot<ap::ShowProgressFn>(t, ap::kShowProgress, [](const char* text, u16 percent, u8 flag) {
    Session* s = S();
    if (!s) return;
    s->Record(ap::kShowProgress, ArgText(text, percent, flag));
    // The extra flag, which proclib's version of the slot does not have, is journalled but not
    // passed on.
    s->ShowProgress(Text(text), percent);
  });
  SetSlot<ap::VoidFn>(t, ap::kCloseProgress, CloseProgressSlot<Flavour::kScan, ap::kCloseProgress>);
  SetSlot<ap::TextFn>(t, ap::kShowStatusMessage,
                      ShowStatusMessageSlot<Flavour::kScan, ap::kShowStatusMessage>);
  SetSlot<ap::VoidFn>(t, ap::kCloseStatusMessage,
                      CloseStatusMessageSlot<Flavour::kScan, ap::kCloseStatusMessage>);
  SetSlot<ap::StatusLineInfoFn>(t, ap::kStatusLineInfo, [](const void* record) -> i16 {
    // The record is journalled as a pointer, and its contents are not shown on the status line.
    if (Session* s = S()) s->Record(ap::kStatusLineInfo, ArgText(record));
    return 0;
  });

  // Prompts: value and text, both answered as text.
  SetSlot<ap::PromptFn>(
      t, ap::kInputValue,
      [](void*, const char* caption, const char* default_text, char* answer, u16 length) -> i16 {
        Session* s = S();
        if (!s) return 0;
        s->Record(ap::kInputValue, ArgText(caption, default_text, length));
        return AnswerTextPrompt(*s, Text(default_text), answer, length);
      });
  SetSlot<ap::PromptFn>(
      t, ap::kInputText,
      [](void*, const char* prompt, const char* default_text, char* answer, u16 length) -> i16 {
        Session* s = S();
        if (!s) return 0;
        s->Record(ap::kInputText, ArgText(prompt, default_text, length));
        return AnswerTextPrompt(*s, Text(default_text), answer, length);
      });

  // Scan and instrument notifications: recorded.
  SetSlot<ap::BlockFn>(t, ap::kShowScanInfo, [](const void* info) {
    if (Session* s = S()) {
      s->Record(ap::kShowScanInfo, ArgText(info));
      // Besides being journalled, the block is handed to the session, and kShowScanStatus does the
      // same with the live view. These slots therefore feed state kept by the host, while many of
      // their neighbours leave only a record.
      s->SetScanInfo(info);
    }
  });
  SetSlot<ap::BlockFn>(t, ap::kShowScanStatus, [](const void* status) {
    if (Session* s = S()) {
      s->Record(ap::kShowScanStatus, ArgText(status));
      s->Live().SetStatus(status);
    }
  });
  SetSlot<ap::StateFn>(t, ap::kOscilloscopeState, [](u16 state) {
    if (Session* s = S()) s->Record(ap::kOscilloscopeState, ArgText(state));
  });
  SetSlot<ap::VoidFn>(t, ap::kRefreshParamDisplays, [] {
    if (Session* s = S()) s->Record(ap::kRefreshParamDisplays, "");
  });
  SetSlot<ap::ResultFn>(t, ap::kRefreshMapParamDisplays, []() -> i32 {
    if (Session* s = S()) s->Record(ap::kRefreshMapParamDisplays, "");
    return 0;
  });
  SetSlot<ap::NewScanLineFn>(t, ap::kNewScanLine,
                             [](const void* line, u16 count, i32 index, f64 value) {
                               // The line must point to count floats, because the cast below takes
                               // the slot's untyped pointer at its word. Index and value go to the
                               // journal only.
                               if (Session* s = S()) {
                                 s->Record(ap::kNewScanLine, ArgText(line, count, index, value));
                                 // The line comes in the oscilloscope's screen units.
                                 s->Live().SetLine(static_cast<const float*>(line), count);
                               }
                             });
  SetSlot<ap::TextFn>(t, ap::kApproachStarted, [](const char* text) {
    Session* s = S();
    if (!s) return;
    s->Record(ap::kApproachStarted, ArgText(text));
    // Echoed under the label approach, so the text can be told from others in the output.
    s->Echo("approach", Text(text));
  });
  // The state is journalled only; no flag in the session is set here.
  SetSlot<ap::FlagFn>(t, ap::kSetScanningState, [](u8 scanning) {
    if (Session* s = S()) s->Record(ap::kSetScanningState, ArgText(scanning));
  });
  // The item is not read, only its address is journalled; proclib's slot of this name looks up a
  // title instead.
  SetSlot<ap::AnnounceDataItemFn>(t, ap::kAnnounceDataItem, [](void* item, u16 flag) {
    if (Session* s = S()) s->Record(ap::kAnnounceDataItem, ArgText(item, flag));
  });
  SetSlot<ap::ResultFn>(t, ap::kNotifyDataChanged, []() -> i32 {
    if (Session* s = S()) s->Record(ap::kNotifyDataChanged, "");
    return 0;
  });
  // Nothing is written to the block, so it keeps the contents it had before the call.
  SetSlot<ap::PointerFn>(t, ap::kGetTemperatureInfo, [](void* block) {
    if (Session* s = S()) s->Record(ap::kGetTemperatureInfo, ArgText(block));
  });
  // The dialog pointer is journalled and not followed.
  SetSlot<ap::PointerFn>(t, ap::kInitDialog, [](void* dialog) {
    if (Session* s = S()) s->Record(ap::kInitDialog, ArgText(dialog));
  });
  SetSlot<ap::VoidFn>(t, ap::kKOLTDebugUpdate, [] {
    if (Session* s = S()) s->Record(ap::kKOLTDebugUpdate, "");
  });
  SetSlot<ap::VoidFn>(t, ap::kPreScanFinished, [] {
    if (Session* s = S()) s->Record(ap::kPreScanFinished, "");
  });

  // Reserved slots with a known shape; scanlib requires them but never calls.
  SetSlot<ap::Reserved124Fn>(t, ap::kReserved124, [](u32 a, u32 b, u32 c, u32 d) {
    if (Session* s = S()) s->Record(ap::kReserved124, ArgText(a, b, c, d));
  });
  // The argument widths have to agree with Reserved228Fn, one u32 and three u16, for the lambda to
  // convert to the slot's function pointer type.
  SetSlot<ap::Reserved228Fn>(t, ap::kReserved228, [](u32 a, u16 b, u16 c, u16 d) {
    if (Session* s = S()) s->Record(ap::kReserved228, ArgText(a, b, c, d));
  });
  // Returned by value. The handlers hold no reference to anything local to this function, so the
  // table stays usable after the return.
  return t;
}

}  // namespace vorlan::host
