// Pieces shared by the host's two callback tables.
#pragma once
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "base/types.h"
#include "host/journal.h"
#include "host/session.h"
#include "vorlan/callbacks.h"

namespace vorlan::host {

// Sets the slot at byte `offset` to `fn`, which must have the slot's exact
// signature `Fn`.
template <typename Fn>
void SetSlot(ApCallbackFunctionTableType& table, int offset, std::type_identity_t<Fn> fn) {
  table.slot[ApSlot(offset)] = reinterpret_cast<ApCallbackSlot>(fn);
}

// A slot the library never calls: it only records that it was called.
template <Flavour F, int Index>
void UnusedSlot() {
  if (Session* session = ActiveSession(F)) session->Record(Index * 4, "");
}

// A table whose 65 slots all record themselves; the flavour's callbacks then
// replace the slots the library calls.
template <Flavour F, int... Index>
ApCallbackFunctionTableType RecordingTable(std::integer_sequence<int, Index...>) {
  ApCallbackFunctionTableType table{};
  ((table.slot[Index] = &UnusedSlot<F, Index>), ...);
  return table;
}

template <Flavour F>
ApCallbackFunctionTableType RecordingTable() {
  return RecordingTable<F>(std::make_integer_sequence<int, 65>{});
}

inline std::string Text(const char* text) { return text ? text : ""; }

// A text prompt answered from the script into `answer` (`length` bytes):
// 1 when answered, 0 when cancelled.
inline std::int16_t AnswerTextPrompt(Session& session, const std::string& default_text,
                                     char* answer, int length) {
  PromptAnswer reply = AnswerPrompt(session.GetScript(), default_text);
  if (!reply.answered) return 0;
  CopyAnswer(reply.text, answer, length);
  return 1;
}

// The services both libraries call alike, only at different offsets: F picks
// the library's session, Offset is the slot's byte offset in that library's
// table, recorded with each call.
template <Flavour F, int Offset>
void DrawTextSlot(u16 x, u16 y, const char* text) {
  Session* s = ActiveSession(F);
  if (!s) return;
  s->Record(Offset, ArgText(x, y, text));
  if (DisplayWindow* w = s->Current()) w->DrawText(x, y, Text(text));
}

// The palette both libraries hand over as three 256-entry channel tables.
template <Flavour F, int Offset>
void SetPaletteSlot(const u16* r, const u16* g, const u16* b) {
  Session* s = ActiveSession(F);
  if (!s) return;
  s->Record(Offset, ArgText(r, g, b));
  if (!r || !g || !b) return;
  Palette& palette = s->GetPalette();
  for (int i = 0; i < 256; ++i) {
    palette.red[i] = r[i];
    palette.green[i] = g[i];
    palette.blue[i] = b[i];
  }
}

template <Flavour F, int Offset>
u32 OpenInfoWindowSlot(u16 rows, u16 columns, u16 x, u16 y, const char* title) {
  Session* s = ActiveSession(F);
  if (!s) return 0;
  s->Record(Offset, ArgText(rows, columns, x, y, title));
  return s->OpenInfoWindow(rows, columns, Text(title));
}

template <Flavour F, int Offset>
void InfoWindowTextSlot(u32 handle, u16 row, u16 column, const char* text) {
  Session* s = ActiveSession(F);
  if (!s) return;
  s->Record(Offset, ArgText(handle, row, column, text));
  if (InfoWindow* w = s->Info(handle)) w->Write(row, column, Text(text));
}

template <Flavour F, int Offset>
void CloseProgressSlot() {
  Session* s = ActiveSession(F);
  if (!s) return;
  s->Record(Offset, "");
  s->CloseProgress();
}

template <Flavour F, int Offset>
void ShowStatusMessageSlot(const char* text) {
  Session* s = ActiveSession(F);
  if (!s) return;
  s->Record(Offset, ArgText(text));
  s->SetStatus(Text(text));
}

template <Flavour F, int Offset>
void CloseStatusMessageSlot() {
  Session* s = ActiveSession(F);
  if (!s) return;
  s->Record(Offset, "");
  s->SetStatus("");
}

}  // namespace vorlan::host
