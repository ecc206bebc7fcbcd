// Pieces shared by the host's two callback tables.
#pragma once
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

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

}  // namespace vorlan::host
