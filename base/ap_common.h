// What the callback wrappers of both libraries do alike before a call.
#pragma once
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "base/messages.h"
#include "base/thread_posts.h"
#include "base/types.h"
#include "vorlan/callbacks.h"

// The library's copies of the host's slots, by slot index (base is built
// into each library, so each has its own); written once by dl_Initialise,
// read until the library is unloaded.
ApCallbackSlot* LibraryApSlots();

// Copies every slot whose byte offset `copied` accepts from the host's table
// into the library's copies (dl_Initialise keeps no pointer to the table); a
// null table clears them. True when the table is given and every copied slot
// that `required` accepts is non-null.
bool CopyApSlots(const ApCallbackFunctionTableType* table, bool (*copied)(int offset),
                 bool (*required)(int offset));

// Calls the library's copy of the slot at byte `offset` as `Fn`. A slot the
// host left null is not called and the wrapper answers 0: the libraries
// refuse such a table, but an export called after a refused start-up must
// not jump to address 0.
template <typename Fn, typename... Args>
auto CallSlot(int offset, Args... args) {
  using Result = std::invoke_result_t<Fn, Args...>;
  // The host is the user-interface thread's: a worker thread (one with a
  // post sink) never calls it, and gets the neutral answer.
  if (CurrentThreadPostSink()) return Result();
  auto fn = reinterpret_cast<Fn>(LibraryApSlots()[ApSlot(offset)]);
  if (!fn) return Result();
  return fn(args...);
}

// The two trailing 32-bit words of a 192-byte SliderBlock never reach the
// host both 0: a block that leaves them unset gets -1 and -1.
inline void PrepareSliderBlock(void* block) {
  constexpr int kFirstWord = 184, kSecondWord = 188;
  if (!block) return;
  auto* bytes = static_cast<unsigned char*>(block);
  i32 first, second;
  std::memcpy(&first, bytes + kFirstWord, 4);
  std::memcpy(&second, bytes + kSecondWord, 4);
  if (first == 0 && second == 0) {
    const i32 unset = -1;
    std::memcpy(bytes + kFirstWord, &unset, 4);
    std::memcpy(bytes + kSecondWord, &unset, 4);
  }
}

// The trace line of a pick request (level 2: logged under the debug option).
inline void TracePick(int x1, int y1, int x2, int y2, int handle) {
  char text[120];
  std::snprintf(text, sizeof text, "ap_SelectPointInVFS xy1 (%d %d) xy2 (%d %d) hndl %d)", x1, y1,
                x2, y2, handle);
  ShowMessageOrTrace(2, nullptr, text, "qvwint1", 0x2000);
}
