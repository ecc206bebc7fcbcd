// A text member of a host record: the host framework's string object, one
// pointer wide. Each record owns its texts: copying a record copies them, so
// the library's copy and the host's never share storage, and a record frees
// its texts when it is destroyed. An empty text holds no storage.
//
// The one convention for text output: an export whose text result is a
// string object of the host's framework (dl_GetDataDescriptor,
// dl_GetImageFileName, dl_Int2Str, dl_Double2Str, ...) takes a `HostString*`
// out-parameter. The export assigns the whole text, never cut to a size;
// the caller owns the string; a null pointer asks for no text. Records the
// host hands over fill their HostString members the same way.
#pragma once
#include <cstdlib>
#include <cstring>

#pragma pack(push, 1)
class HostString {
 public:
  constexpr HostString() noexcept = default;
  HostString(const HostString& other) : text_(Duplicate(other.text_)) {}
  HostString& operator=(const HostString& other) {
    if (this != &other) Assign(other.text_);
    return *this;
  }
  ~HostString() { std::free(text_); }

  // Copies `text` (null or "" empties); without memory the text is empty.
  void Assign(const char* text) {
    char* copy = Duplicate(text);
    std::free(text_);
    text_ = copy;
  }
  void Clear() {
    std::free(text_);
    text_ = nullptr;
  }
  const char* c_str() const { return text_ != nullptr ? text_ : ""; }
  bool Empty() const { return text_ == nullptr; }

 private:
  static char* Duplicate(const char* text) {
    if (text == nullptr || *text == '\0') return nullptr;
    const std::size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy != nullptr) std::memcpy(copy, text, n);
    return copy;
  }

  char* text_ = nullptr;
};
#pragma pack(pop)

static_assert(sizeof(HostString) == sizeof(void*));
