#include "platform/profile.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/files.h"
#include "platform/safe_file.h"

namespace vorlan::platform::profile {

namespace {

// One physical line of the file without its line end.
struct Line {
  std::string text;
};

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

// What the last call on this thread met, and the system's error number.
thread_local Outcome t_outcome = Outcome::kOk;
thread_local int t_error = 0;

// Files found unreadable in this process, by their Linux path: left as they
// are and never written again, so that settings that could not be read are
// not replaced by the few written since.
std::mutex g_held_mutex;
std::set<std::string> g_held;

void Begin() {
  t_outcome = Outcome::kOk;
  t_error = 0;
}

bool Held(const std::string& file) {
  std::lock_guard<std::mutex> lock(g_held_mutex);
  return g_held.count(MapPath(file)) != 0;
}

// Holds the file; the outcome tells whether that is news.
void Hold(const std::string& file, int error) {
  std::lock_guard<std::mutex> lock(g_held_mutex);
  t_outcome = g_held.insert(MapPath(file)).second ? Outcome::kUnreadable : Outcome::kHeld;
  t_error = error;
}

enum class Load { kLoaded, kMissing, kUnreadable };

Load LoadLines(const std::string& file, std::vector<Line>& lines) {
  errno = 0;
  std::FILE* f = OpenFile(file, "rb");
  if (!f) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return Load::kMissing;
    Hold(file, error);
    return Load::kUnreadable;
  }
  std::string content;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) content.append(buf, n);
  const int error = std::ferror(f) ? (errno != 0 ? errno : EIO) : 0;
  std::fclose(f);
  if (error != 0) {
    Hold(file, error);
    return Load::kUnreadable;
  }
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string text = content.substr(start, end - start);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    lines.push_back(Line{std::move(text)});
    start = end + 1;
  }
  return Load::kLoaded;
}

// The lines of a file about to be rewritten: false (nothing to be written)
// when the file is held or cannot be read now.
bool LoadForRewrite(const std::string& file, std::vector<Line>& lines, bool* missing) {
  if (Held(file)) {
    t_outcome = Outcome::kHeld;
    return false;
  }
  const Load load = LoadLines(file, lines);
  *missing = load == Load::kMissing;
  return load != Load::kUnreadable;
}

// Writes the lines in place of the file: 0, or the error of the first
// failure (a failed write is kept by the safe file for its commit).
int SaveLines(const std::string& file, const std::vector<Line>& lines) {
  SafeFile out(file, SafeFile::kText);
  if (out) {
    for (const Line& l : lines) {
      std::fwrite(l.text.data(), 1, l.text.size(), out.get());
      std::fputc('\n', out.get());
    }
    if (out.Commit()) return 0;
  }
  return out.error() != 0 ? out.error() : EIO;
}

bool Rewrite(const std::string& file, const std::vector<Line>& lines) {
  const int error = SaveLines(file, lines);
  if (error == 0) return true;
  t_outcome = Outcome::kWriteFailed;
  t_error = error;
  return false;
}

// The section name when the line is a section header.
std::optional<std::string> SectionOf(const std::string& text) {
  std::string t = Trim(text);
  if (t.size() < 2 || t[0] != '[') return std::nullopt;
  const size_t close = t.find(']');
  if (close == std::string::npos) return std::nullopt;
  return Trim(t.substr(1, close - 1));
}

// Key and raw value when the line is a key line.
bool KeyOf(const std::string& text, std::string& key, std::string& value) {
  const size_t eq = text.find('=');
  if (eq == std::string::npos) return false;
  std::string k = Trim(text.substr(0, eq));
  if (k.empty() || k[0] == ';') return false;
  key = k;
  value = text.substr(eq + 1);
  return true;
}

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && ::strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// Index range [begin, end) of a section's body lines; begin is the header.
struct SectionRange {
  size_t header;
  size_t end;
};

std::optional<SectionRange> FindSection(const std::vector<Line>& lines,
                                        const std::string& section) {
  for (size_t i = 0; i < lines.size(); ++i) {
    auto name = SectionOf(lines[i].text);
    if (!name || !SameName(*name, section)) continue;
    size_t end = i + 1;
    while (end < lines.size() && !SectionOf(lines[end].text)) ++end;
    return SectionRange{i, end};
  }
  return std::nullopt;
}

std::optional<size_t> FindKey(const std::vector<Line>& lines, const SectionRange& range,
                              const std::string& key) {
  for (size_t i = range.header + 1; i < range.end; ++i) {
    std::string k, v;
    if (KeyOf(lines[i].text, k, v) && SameName(k, key)) return i;
  }
  return std::nullopt;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

Outcome LastOutcome() { return t_outcome; }
int LastError() { return t_error; }
bool IsHeld(const std::string& file) { return Held(file); }

bool ValidName(const std::string& name) {
  if (name.empty() || Trim(name) != name) return false;
  for (char c : name) {
    if (c == '[' || c == ']' || c == '=' || c == '\r' || c == '\n' || c == '\0') return false;
  }
  return true;
}

std::optional<std::string> ReadString(const std::string& file, const std::string& section,
                                      const std::string& key) {
  Begin();
  std::vector<Line> lines;
  if (LoadLines(file, lines) != Load::kLoaded) return std::nullopt;
  auto range = FindSection(lines, section);
  if (!range) return std::nullopt;
  auto at = FindKey(lines, *range, key);
  if (!at) return std::nullopt;
  std::string k, v;
  KeyOf(lines[*at].text, k, v);
  v = Trim(v);
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    v = v.substr(1, v.size() - 2);
  }
  return v;
}

int ReadInt(const std::string& file, const std::string& section, const std::string& key,
            int fallback) {
  auto v = ReadString(file, section, key);
  if (!v || v->empty()) return fallback;
  const char* s = v->c_str();
  char* end = nullptr;
  const long long n = std::strtoll(
      s, &end, (v->size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) ? 16 : 10);
  if (end == s) return fallback;
  return static_cast<int>(n);
}

bool WriteString(const std::string& file, const std::string& section, const std::string& key,
                 const std::string& value) {
  Begin();
  if (!ValidName(section) || !ValidName(key)) return false;
  if (value.find_first_of("\r\n") != std::string::npos) return false;
  std::vector<Line> lines;
  bool missing = false;
  if (!LoadForRewrite(file, lines, &missing)) return false;
  const std::string text = key + "=" + value;
  auto range = FindSection(lines, section);
  if (!range) {
    if (!lines.empty() && !lines.back().text.empty()) lines.push_back(Line{""});
    lines.push_back(Line{"[" + section + "]"});
    lines.push_back(Line{text});
    return Rewrite(file, lines);
  }
  if (auto at = FindKey(lines, *range, key)) {
    // The stored spelling of the key is kept, as Windows does.
    std::string stored, old;
    KeyOf(lines[*at].text, stored, old);
    lines[*at].text = stored + "=" + value;
  } else {
    // After the section's last key, before any blank lines that separate it
    // from the next section.
    size_t insert = range->end;
    while (insert > range->header + 1 && Trim(lines[insert - 1].text).empty()) --insert;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert), Line{text});
  }
  return Rewrite(file, lines);
}

bool DeleteKey(const std::string& file, const std::string& section, const std::string& key) {
  Begin();
  std::vector<Line> lines;
  bool missing = false;
  if (!LoadForRewrite(file, lines, &missing) || missing) return false;
  auto range = FindSection(lines, section);
  if (!range) return true;
  auto at = FindKey(lines, *range, key);
  if (!at) return true;
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*at));
  return Rewrite(file, lines);
}

bool DeleteSection(const std::string& file, const std::string& section) {
  Begin();
  std::vector<Line> lines;
  bool missing = false;
  if (!LoadForRewrite(file, lines, &missing) || missing) return false;
  auto range = FindSection(lines, section);
  if (!range) return true;
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(range->header),
              lines.begin() + static_cast<std::ptrdiff_t>(range->end));
  return Rewrite(file, lines);
}

std::vector<std::string> SectionNames(const std::string& file) {
  Begin();
  std::vector<std::string> out;
  std::vector<Line> lines;
  if (LoadLines(file, lines) != Load::kLoaded) return out;
  for (const Line& l : lines) {
    if (auto name = SectionOf(l.text)) out.push_back(*name);
  }
  return out;
}

std::vector<std::string> KeyNames(const std::string& file, const std::string& section) {
  Begin();
  std::vector<std::string> out;
  std::vector<Line> lines;
  if (LoadLines(file, lines) != Load::kLoaded) return out;
  auto range = FindSection(lines, section);
  if (!range) return out;
  for (size_t i = range->header + 1; i < range->end; ++i) {
    std::string k, v;
    if (KeyOf(lines[i].text, k, v)) out.push_back(k);
  }
  return out;
}

std::string EncodeStruct(const void* data, std::size_t size) {
  static const char kHex[] = "0123456789ABCDEF";
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::string text;
  text.reserve(size * 2 + 2);
  unsigned sum = 0;
  for (std::size_t i = 0; i < size; ++i) {
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 15];
    sum += bytes[i];
  }
  text += kHex[(sum >> 4) & 15];
  text += kHex[sum & 15];
  return text;
}

bool DecodeStruct(const std::string& text, void* data, std::size_t size) {
  if (text.size() != size * 2 + 2) return false;
  std::vector<unsigned char> bytes(size + 1);
  for (std::size_t i = 0; i <= size; ++i) {
    const int hi = HexDigit(text[2 * i]);
    const int lo = HexDigit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes[i] = static_cast<unsigned char>(hi << 4 | lo);
  }
  unsigned sum = 0;
  for (std::size_t i = 0; i < size; ++i) sum += bytes[i];
  if ((sum & 0xFF) != bytes[size]) return false;
  if (size) std::memcpy(data, bytes.data(), size);
  return true;
}

bool ReadStruct(const std::string& file, const std::string& section, const std::string& key,
                void* data, std::size_t size) {
  auto text = ReadString(file, section, key);
  return text && DecodeStruct(*text, data, size);
}

bool WriteStruct(const std::string& file, const std::string& section, const std::string& key,
                 const void* data, std::size_t size) {
  return WriteString(file, section, key, EncodeStruct(data, size));
}

}  // namespace vorlan::platform::profile
