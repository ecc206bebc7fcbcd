// Host callback tables for the tests of either library: every slot set to a
// function that is never called, and single slots set by byte offset.
#pragma once
#include "vorlan/callbacks.h"

inline void UnusedCallback() {}

// A table with every slot set to a function that is never called.
inline ApCallbackFunctionTableType FullCallbackTable() {
  ApCallbackFunctionTableType table{};
  for (auto& slot : table.slot) slot = &UnusedCallback;
  return table;
}

// Sets the slot at byte `offset` to `fn`, cast as the library casts it back.
template <typename Fn>
void SetCallback(ApCallbackFunctionTableType& table, int offset, Fn fn) {
  table.slot[ApSlot(offset)] = reinterpret_cast<ApCallbackSlot>(fn);
}
