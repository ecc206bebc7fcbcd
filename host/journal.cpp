/*
 * Stores callback records in call order behind one mutex that every method takes, so one thread
 * can add while another reads. Readers receive copies, which later calls to Add or Clear leave
 * untouched.
 */
#include "host/journal.h"

namespace vorlan::host {

void Journal::Add(int offset, std::string args) {
  std::lock_guard<std::mutex> lock(mutex_);
  records_.push_back({offset, std::move(args)});
}

std::vector<CallRecord> Journal::Records() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return records_;
}

std::vector<std::string> Journal::Calls(int offset) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> calls;
  for (const auto& record : records_)
    if (record.offset == offset) calls.push_back(record.args);
  return calls;
}

std::size_t Journal::Count(int offset) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::size_t n = 0;
  // A match adds 1, since true converts to 1.
  for (const auto& record : records_) n += record.offset == offset;
  return n;
}

void Journal::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  records_.clear();
}

}  // namespace vorlan::host
