// One loaded library (scanlib or proclib), opened with RTLD_LOCAL so that the
// two libraries, which export the same names, never bind to each other.
#pragma once
#include <string>

namespace vorlan::host {

class Library {
 public:
  Library() = default;
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // Opens `name` ("scanlib" or "proclib") from the build's library folder or
  // $VORLAN_LIB_DIR; false with Error() set when it cannot be opened.
  bool Open(const std::string& name);
  void Close();
  bool IsOpen() const { return handle_ != nullptr; }
  const std::string& Error() const { return error_; }

  // The export `symbol` of this library, or nullptr.
  void* Symbol(const char* symbol) const;
  template <typename Fn>
  Fn Bind(const char* symbol) const {
    return reinterpret_cast<Fn>(Symbol(symbol));
  }

 private:
  void* handle_ = nullptr;
  std::string error_;
};

// Folder the libraries are loaded from.
std::string LibraryDirectory();

}  // namespace vorlan::host
