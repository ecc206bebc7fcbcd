#include "platform/profile.h"

#include <strings.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>

#include "platform/files.h"
#include "platform/safe_file.h"

namespace vorlan::platform::profile {

namespace {

// One physical line of the file without its line end.
struct Line {
  std::string text;
};

// Views into the lines, not copies: block lines run to thousands of
// characters, and every lookup passes over all lines of the file.
std::string_view Trim(std::string_view s) {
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

using Lines = std::vector<Line>;
using SharedLines = std::shared_ptr<const Lines>;

// The files last read or written, parsed, by their Linux path. A file whose
// bytes are the same as when it was parsed is not parsed again: start-up
// reads dozens of keys from the same few files, and each read would split
// the whole file into lines anew. Only the bytes decide, never the file's
// times, so a file changed behind the library's back is always seen.
struct Parsed {
  std::string bytes;
  SharedLines lines;
};
constexpr std::size_t kParsedFiles = 8;
std::mutex g_parsed_mutex;
std::map<std::string, Parsed> g_parsed;

void Remember(const std::string& path, std::string bytes, SharedLines lines) {
  std::lock_guard<std::mutex> lock(g_parsed_mutex);
  if (g_parsed.size() >= kParsedFiles && g_parsed.count(path) == 0) g_parsed.clear();
  g_parsed[path] = Parsed{std::move(bytes), std::move(lines)};
}

SharedLines Recall(const std::string& path, const std::string& bytes) {
  std::lock_guard<std::mutex> lock(g_parsed_mutex);
  const auto it = g_parsed.find(path);
  return it != g_parsed.end() && it->second.bytes == bytes ? it->second.lines : nullptr;
}

std::shared_ptr<Lines> Split(const std::string& content) {
  auto lines = std::make_shared<Lines>();
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    size_t stop = end;
    if (stop > start && content[stop - 1] == '\r') --stop;
    lines->push_back(Line{content.substr(start, stop - start)});
    start = end + 1;
  }
  return lines;
}

struct Loaded {
  Load load;
  SharedLines lines;
};

// The in-memory store (UseMemoryStore): the files' lines by their Linux
// path, and each name the library gave mapped to that path once (a mapping
// looks the path's folders up on the disk, which the store never changes).
// The lines are changed in place; a reader still holding them is given a
// copy to keep instead.
std::atomic<bool> g_memory_on{false};
std::mutex g_memory_mutex;
std::map<std::string, std::string> g_memory_paths;
std::map<std::string, std::shared_ptr<Lines>> g_memory_files;

// The file's key in the store; g_memory_mutex is held.
const std::string& MemoryKey(const std::string& file) {
  auto it = g_memory_paths.find(file);
  if (it == g_memory_paths.end()) it = g_memory_paths.emplace(file, MapPath(file)).first;
  return it->second;
}

Loaded LoadLines(const std::string& file) {
  if (g_memory_on) {
    std::lock_guard<std::mutex> lock(g_memory_mutex);
    const auto it = g_memory_files.find(MemoryKey(file));
    if (it == g_memory_files.end()) return {Load::kMissing, nullptr};
    return {Load::kLoaded, it->second};
  }
  errno = 0;
  std::FILE* f = OpenFile(file, "rb");
  if (!f) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return {Load::kMissing, nullptr};
    Hold(file, error);
    return {Load::kUnreadable, nullptr};
  }
  std::string content;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) content.append(buf, n);
  const int error = std::ferror(f) ? (errno != 0 ? errno : EIO) : 0;
  std::fclose(f);
  if (error != 0) {
    Hold(file, error);
    return {Load::kUnreadable, nullptr};
  }
  const std::string path = MapPath(file);
  if (SharedLines known = Recall(path, content)) return {Load::kLoaded, std::move(known)};
  SharedLines lines = Split(content);
  Remember(path, std::move(content), lines);
  return {Load::kLoaded, std::move(lines)};
}

// The lines of a file about to be rewritten: false (nothing to be written)
// when the file is held or cannot be read now.
bool LoadForRewrite(const std::string& file, Lines& lines, bool* missing) {
  if (Held(file)) {
    t_outcome = Outcome::kHeld;
    return false;
  }
  const Loaded loaded = LoadLines(file);
  *missing = loaded.load == Load::kMissing;
  if (loaded.lines) lines = *loaded.lines;
  return loaded.load != Load::kUnreadable;
}

// Writes the lines in place of the file: 0, or the error of the first
// failure (a failed write is kept by the safe file for its commit).
// The lines are the caller's to give up: they become the parsed form of
// the file written, without a copy.
int SaveLines(const std::string& file, Lines&& lines) {
  // The bytes as the legacy text-mode files have them (CR LF ends), built
  // once: they are written and kept as what the file now holds.
  std::size_t size = 0;
  for (const Line& l : lines) size += l.text.size() + 2;
  std::string bytes;
  bytes.reserve(size);
  for (const Line& l : lines) {
    bytes += l.text;
    bytes += "\r\n";
  }
  SafeFile out(file);
  if (out) {
    std::fwrite(bytes.data(), 1, bytes.size(), out.get());
    if (out.Commit()) {
      Remember(MapPath(file), std::move(bytes), std::make_shared<const Lines>(std::move(lines)));
      return 0;
    }
  }
  return out.error() != 0 ? out.error() : EIO;
}

bool Rewrite(const std::string& file, std::vector<Line>&& lines) {
  const int error = SaveLines(file, std::move(lines));
  if (error == 0) return true;
  t_outcome = Outcome::kWriteFailed;
  t_error = error;
  return false;
}

// Applies `edit` to the file's lines and writes them. False when nothing
// could be written: the file is held or cannot be read, it is missing and
// not to be created, or the rewrite failed. `edit` answers whether it
// changed anything (nothing changed: true without a rewrite).
template <typename Edit>
bool Change(const std::string& file, bool create, Edit edit) {
  if (g_memory_on) {
    std::lock_guard<std::mutex> lock(g_memory_mutex);
    const std::string& key = MemoryKey(file);
    auto it = g_memory_files.find(key);
    if (it == g_memory_files.end()) {
      if (!create) return false;
      it = g_memory_files.emplace(key, std::make_shared<Lines>()).first;
    } else if (it->second.use_count() > 1) {
      it->second = std::make_shared<Lines>(*it->second);
    }
    (void)edit(*it->second);
    return true;
  }
  std::vector<Line> lines;
  bool missing = false;
  if (!LoadForRewrite(file, lines, &missing) || (missing && !create)) return false;
  if (!edit(lines)) return true;
  return Rewrite(file, std::move(lines));
}

// The section name when the line is a section header.
std::optional<std::string_view> SectionOf(std::string_view text) {
  const std::string_view t = Trim(text);
  if (t.size() < 2 || t[0] != '[') return std::nullopt;
  const size_t close = t.find(']');
  if (close == std::string::npos) return std::nullopt;
  return Trim(t.substr(1, close - 1));
}

// Key and raw value when the line is a key line.
bool KeyOf(std::string_view text, std::string_view& key, std::string_view& value) {
  const size_t eq = text.find('=');
  if (eq == std::string_view::npos) return false;
  const std::string_view k = Trim(text.substr(0, eq));
  if (k.empty() || k[0] == ';') return false;
  key = k;
  value = text.substr(eq + 1);
  return true;
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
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
    std::string_view k, v;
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

// The value of `key` in the lines, trimmed and unquoted: a view into them.
std::optional<std::string_view> FindValue(const Lines& lines, const std::string& section,
                                          const std::string& key) {
  auto range = FindSection(lines, section);
  if (!range) return std::nullopt;
  auto at = FindKey(lines, *range, key);
  if (!at) return std::nullopt;
  std::string_view k, v;
  KeyOf(lines[*at].text, k, v);
  v = Trim(v);
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    v = v.substr(1, v.size() - 2);
  }
  return v;
}

// Struct-form text decoded into `data`, which is written only when the
// text holds exactly `size` bytes and their checksum.
bool Decode(std::string_view text, void* data, std::size_t size) {
  if (text.size() != size * 2 + 2) return false;
  auto byte_at = [&](std::size_t i) {
    const int hi = HexDigit(text[2 * i]);
    const int lo = HexDigit(text[2 * i + 1]);
    return hi < 0 || lo < 0 ? -1 : hi << 4 | lo;
  };
  unsigned sum = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const int b = byte_at(i);
    if (b < 0) return false;
    sum += static_cast<unsigned>(b);
  }
  if (byte_at(size) != static_cast<int>(sum & 0xFF)) return false;
  auto* bytes = static_cast<unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(byte_at(i));
  return true;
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
  const Loaded loaded = LoadLines(file);
  if (loaded.load != Load::kLoaded) return std::nullopt;
  const std::optional<std::string_view> value = FindValue(*loaded.lines, section, key);
  if (!value) return std::nullopt;
  return std::string(*value);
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

namespace {

// Appends `=` and the value to a key's line in the line's own buffer (a
// block's line is as long as its last value and is rewritten at every
// store): `append` appends the value's `length` characters.
template <typename Append>
void AppendValue(std::string& text, std::size_t length, Append append) {
  text.reserve(text.size() + 1 + length);
  text += '=';
  append(text);
}

template <typename Append>
Line KeyLine(const std::string& key, std::size_t length, Append append) {
  Line line;
  line.text.reserve(key.size() + 1 + length);
  line.text = key;
  AppendValue(line.text, length, append);
  return line;
}

// Writes a key whose names and value were checked.
template <typename Append>
bool WriteChecked(const std::string& file, const std::string& section, const std::string& key,
                  std::size_t length, Append append) {
  return Change(file, true, [&](Lines& lines) {
    auto range = FindSection(lines, section);
    if (!range) {
      if (!lines.empty() && !lines.back().text.empty()) lines.push_back(Line{""});
      lines.push_back(Line{"[" + section + "]"});
      lines.push_back(KeyLine(key, length, append));
    } else if (auto at = FindKey(lines, *range, key)) {
      // The stored spelling of the key is kept, as Windows does.
      std::string& text = lines[*at].text;
      std::string_view stored, old;
      KeyOf(text, stored, old);
      const std::size_t from = static_cast<std::size_t>(stored.data() - text.data());
      const std::size_t stored_length = stored.size();
      text.erase(0, from);
      text.resize(stored_length);
      AppendValue(text, length, append);
    } else {
      // After the section's last key, before any blank lines that separate
      // it from the next section.
      size_t insert = range->end;
      while (insert > range->header + 1 && Trim(lines[insert - 1].text).empty()) --insert;
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert),
                   KeyLine(key, length, append));
    }
    return true;
  });
}

// Appends the struct form of `size` bytes (size * 2 + 2 characters) to
// `text`, in pieces, so that a reserved text is filled without a copy.
void AppendEncoded(const void* data, std::size_t size, std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  const auto* bytes = static_cast<const unsigned char*>(data);
  char piece[512];
  std::size_t used = 0;
  unsigned sum = 0;
  for (std::size_t i = 0; i < size; ++i) {
    piece[used++] = kHex[bytes[i] >> 4];
    piece[used++] = kHex[bytes[i] & 15];
    sum += bytes[i];
    if (used == sizeof piece) {
      text.append(piece, used);
      used = 0;
    }
  }
  text.append(piece, used);
  text += kHex[(sum >> 4) & 15];
  text += kHex[sum & 15];
}

}  // namespace

bool WriteString(const std::string& file, const std::string& section, const std::string& key,
                 const std::string& value) {
  Begin();
  if (!ValidName(section) || !ValidName(key)) return false;
  if (value.find_first_of("\r\n") != std::string::npos) return false;
  return WriteChecked(file, section, key, value.size(), [&](std::string& text) { text += value; });
}

bool DeleteKey(const std::string& file, const std::string& section, const std::string& key) {
  Begin();
  return Change(file, false, [&](Lines& lines) {
    auto range = FindSection(lines, section);
    if (!range) return false;
    auto at = FindKey(lines, *range, key);
    if (!at) return false;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*at));
    return true;
  });
}

bool DeleteSection(const std::string& file, const std::string& section) {
  Begin();
  return Change(file, false, [&](Lines& lines) {
    auto range = FindSection(lines, section);
    if (!range) return false;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(range->header),
                lines.begin() + static_cast<std::ptrdiff_t>(range->end));
    return true;
  });
}

std::vector<std::string> SectionNames(const std::string& file) {
  Begin();
  std::vector<std::string> out;
  const Loaded loaded = LoadLines(file);
  if (loaded.load != Load::kLoaded) return out;
  for (const Line& l : *loaded.lines) {
    if (auto name = SectionOf(l.text)) out.emplace_back(*name);
  }
  return out;
}

std::vector<std::string> KeyNames(const std::string& file, const std::string& section) {
  Begin();
  std::vector<std::string> out;
  const Loaded loaded = LoadLines(file);
  if (loaded.load != Load::kLoaded) return out;
  const Lines& lines = *loaded.lines;
  auto range = FindSection(lines, section);
  if (!range) return out;
  for (size_t i = range->header + 1; i < range->end; ++i) {
    std::string_view k, v;
    if (KeyOf(lines[i].text, k, v)) out.emplace_back(k);
  }
  return out;
}

std::string EncodeStruct(const void* data, std::size_t size) {
  std::string text;
  text.reserve(size * 2 + 2);
  AppendEncoded(data, size, text);
  return text;
}

bool DecodeStruct(const std::string& text, void* data, std::size_t size) {
  return Decode(text, data, size);
}

// Decoded from the file's lines as they are held: a block runs to
// thousands of characters, read at every start.
bool ReadStruct(const std::string& file, const std::string& section, const std::string& key,
                void* data, std::size_t size) {
  Begin();
  const Loaded loaded = LoadLines(file);
  if (loaded.load != Load::kLoaded) return false;
  const std::optional<std::string_view> value = FindValue(*loaded.lines, section, key);
  return value && Decode(*value, data, size);
}

// The struct form is hex digits only: no line end to look for.
bool WriteStruct(const std::string& file, const std::string& section, const std::string& key,
                 const void* data, std::size_t size) {
  Begin();
  if (!ValidName(section) || !ValidName(key)) return false;
  return WriteChecked(file, section, key, size * 2 + 2,
                      [&](std::string& text) { AppendEncoded(data, size, text); });
}

void UseMemoryStore(bool on) {
  std::lock_guard<std::mutex> lock(g_memory_mutex);
  g_memory_files.clear();
  // The names stay mapped while the store stays on: the disk's folders are
  // not looked at meanwhile.
  if (!on || !g_memory_on) g_memory_paths.clear();
  g_memory_on = on;
}

void PutMemoryFile(const std::string& file, const std::string& bytes) {
  std::lock_guard<std::mutex> lock(g_memory_mutex);
  g_memory_files[MemoryKey(file)] = Split(bytes);
}

}  // namespace vorlan::platform::profile
