// The host's timer tick for scanlib. The simulated board posts its window
// messages to the host; the tick keeps them in one queue per window, and on
// every tick lets the board complete what is due, forwards the messages of
// the host window that belong to the board driver (1124 to 1135) to
// dl_DTScanMessages, in the order they came, and then calls
// dl_MainScanFunction1 with a status record of its own. A modal loop inside
// the library reads the same queues through the board layer's message peek
// (the oldest message of a window within a range, removed), which the tick
// installs.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>

#include "host/host.h"
#include "host/library.h"
#include "vorlan/scanlib.h"

namespace vorlan::host {

struct WindowMessage {
  std::uint32_t message, wparam, lparam;
};

class ScanTick {
 public:
  // Binds the two exports of the loaded scanlib and installs the board's
  // message sink and the message peek (removed again by the destructor).
  explicit ScanTick(const Library& scanlib, std::uint32_t host_window = kHostWindowId);
  ~ScanTick();
  ScanTick(const ScanTick&) = delete;
  ScanTick& operator=(const ScanTick&) = delete;

  // False when scanlib lacks one of the two exports (Tick then does nothing).
  bool Bound() const { return messages_ && tick_; }
  // One timer tick; the ControlMask the library returned (0 when unbound).
  std::int32_t Tick();
  const wint_MainScanFunctionType& Record() const { return record_; }
  // Messages still queued for a window (the host window keeps those that
  // are not the board driver's).
  std::deque<WindowMessage> Pending(std::uint32_t window);
  std::uint64_t Forwarded() const { return forwarded_; }
  // Removes the oldest message of `window` numbered first .. last; false
  // when there is none.
  bool Take(std::uint32_t window, std::uint32_t first, std::uint32_t last, std::uint32_t* message,
            std::uint32_t* wparam, std::uint32_t* lparam);

 private:
  using MessagesFn = std::int32_t (*)(std::int32_t, std::int32_t, std::int32_t);
  using TickFn = std::int32_t (*)(wint_MainScanFunctionType*);
  MessagesFn messages_ = nullptr;
  TickFn tick_ = nullptr;
  std::uint32_t host_window_;
  std::mutex mutex_;  // the board may post from another thread
  std::map<std::uint32_t, std::deque<WindowMessage>> queues_;
  wint_MainScanFunctionType record_{};
  std::uint64_t forwarded_ = 0;
};

}  // namespace vorlan::host
