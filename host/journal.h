// The record of every callback the libraries made into the host: the slot's
// byte offset and a short text of the arguments, in call order. Tests read it
// to see what a library asked of its host.
#pragma once
#include <cstddef>
#include <mutex>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace vorlan::host {

struct CallRecord {
  int offset;        // byte offset of the slot in the callback table
  std::string args;  // the arguments, blank-separated; texts in double quotes
};

class Journal {
 public:
  void Add(int offset, std::string args);
  std::vector<CallRecord> Records() const;
  // The argument texts of the calls through one slot, in call order.
  std::vector<std::string> Calls(int offset) const;
  std::size_t Count(int offset) const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<CallRecord> records_;
};

// The argument text of a call: numbers as numbers, texts quoted (null as
// null), 8-bit values as numbers, other pointers as "ptr" or "null".
template <typename... Args>
std::string ArgText(const Args&... args) {
  std::ostringstream out;
  bool first = true;
  auto one = [&](const auto& value) {
    using T = std::decay_t<decltype(value)>;
    if (!first) out << ' ';
    first = false;
    if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>) {
      if (value)
        out << '"' << value << '"';
      else
        out << "null";
    } else if constexpr (std::is_same_v<T, std::string>) {
      out << '"' << value << '"';
    } else if constexpr (std::is_pointer_v<T>) {
      out << (value ? "ptr" : "null");
    } else if constexpr (sizeof(T) == 1 && std::is_integral_v<T>) {
      out << static_cast<int>(value);
    } else {
      out << value;
    }
  };
  (one(args), ...);
  return out.str();
}

}  // namespace vorlan::host
