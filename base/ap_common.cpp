/*
 * Fills the slot copies that CallSlot reads; byte offsets 0 to 256 in steps of 4 make the 65
 * entries.
 */
#include "base/ap_common.h"

namespace {

ApCallbackSlot g_slots[65];

}  // namespace

ApCallbackSlot* LibraryApSlots() { return g_slots; }

bool CopyApSlots(const ApCallbackFunctionTableType* table, bool (*copied)(int offset),
                 bool (*required)(int offset)) {
  bool complete = table != nullptr;
  for (int offset = 0; offset <= 256; offset += 4) {
    // A slot that is not accepted keeps its earlier value and cannot make the result false.
    if (!copied(offset)) continue;
    ApCallbackSlot slot = table ? table->slot[ApSlot(offset)] : nullptr;
    g_slots[ApSlot(offset)] = slot;
    if (!slot && required(offset)) complete = false;
  }
  return complete;
}
