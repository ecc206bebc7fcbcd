// The host callback table handed to dl_Initialise. The host fills 65 slots;
// slot i is the code pointer at byte offset 4 * i of the original 32-bit
// table. Each library reads its own selection of slots and casts each one to
// the signature that library gives it.
#pragma once

extern "C" {

using ApCallbackSlot = void (*)();

struct ApCallbackFunctionTableType {
  ApCallbackSlot slot[65];
};

}  // extern "C"

// Slot index of a byte offset in the original table.
constexpr int ApSlot(int byte_offset) { return byte_offset / 4; }
