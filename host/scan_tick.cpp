/*
 * Carries window messages between the simulated board and scanlib. One callback appends what the
 * board posts to a queue per window; the other lets a loop inside the library remove messages from
 * those same queues. Tick drains the host window's queue, hands the driver's messages to the
 * library and puts the rest back. The mutex is released before the board or the library is called,
 * since either may come back in through a callback.
 */
#include "host/scan_tick.h"

#include "platform/daq_board.h"

namespace vorlan::host {

namespace {

constexpr std::uint32_t kFirstDriverMessage = 1124;
constexpr std::uint32_t kLastDriverMessage = 1135;

}  // namespace

ScanTick::ScanTick(const Library& scanlib, std::uint32_t host_window)
    : messages_(scanlib.Bind<MessagesFn>("dl_DTScanMessages")),
      tick_(scanlib.Bind<TickFn>("dl_MainScanFunction1")),
      host_window_(host_window) {
  platform::SetDaqMessageSink([this](std::uint32_t window, std::uint32_t message,
                                     std::uint32_t wparam, std::uint32_t lparam) {
    std::lock_guard<std::mutex> lock(mutex_);
    queues_[window].push_back({message, wparam, lparam});
  });
  platform::SetHostMessagePeek(
      [this](std::uint32_t window, std::uint32_t first, std::uint32_t last, std::uint32_t* message,
             std::uint32_t* wparam,
             std::uint32_t* lparam) { return Take(window, first, last, message, wparam, lparam); });
}

ScanTick::~ScanTick() {
  // Both callbacks hold a bare pointer to this object, so they are removed before the queues and
  // the mutex are destroyed.
  platform::SetHostMessagePeek(nullptr);
  platform::SetDaqMessageSink(nullptr);
}

bool ScanTick::Take(std::uint32_t window, std::uint32_t first, std::uint32_t last,
                    std::uint32_t* message, std::uint32_t* wparam, std::uint32_t* lparam) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto q = queues_.find(window);
  if (q == queues_.end()) return false;
  for (auto it = q->second.begin(); it != q->second.end(); ++it) {
    // Messages outside the range keep their place: from 15, 1130, 1126, the range 1124 to 1135
    // takes 1130 and leaves 15, 1126.
    if (it->message < first || it->message > last) continue;
    *message = it->message;
    *wparam = it->wparam;
    *lparam = it->lparam;
    q->second.erase(it);
    return true;
  }
  return false;
}

std::deque<WindowMessage> ScanTick::Pending(std::uint32_t window) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = queues_.find(window);
  return it == queues_.end() ? std::deque<WindowMessage>{} : it->second;
}

std::int32_t ScanTick::Tick() {
  if (!Bound()) return 0;
  platform::DaqService();
  // The driver's messages go to the library; the host window's own
  // messages stay queued for it.
  std::deque<WindowMessage> taken;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The swap empties the queue in one step; messages posted during the forwarding below wait
    // there for the next tick.
    taken.swap(queues_[host_window_]);
  }
  std::deque<WindowMessage> kept;
  for (const WindowMessage& m : taken) {
    if (m.message < kFirstDriverMessage || m.message > kLastDriverMessage) {
      kept.push_back(m);
      continue;
    }
    messages_(static_cast<std::int32_t>(m.message), static_cast<std::int32_t>(m.wparam),
              static_cast<std::int32_t>(m.lparam));
    ++forwarded_;
  }
  if (!kept.empty()) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& queue = queues_[host_window_];
    // Kept messages are older than those posted meanwhile, so they go in front: kept 15, 16 and a
    // new 17 give 15, 16, 17.
    queue.insert(queue.begin(), kept.begin(), kept.end());
  }
  return tick_(&record_);
}

}  // namespace vorlan::host
