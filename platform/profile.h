// Private-profile (INI) files, kept byte-compatible with the files the
// Windows product wrote: "[section]" and "key=value" lines ending in CR LF,
// sections and keys matched case-insensitively, lines of any length, and the
// struct form for binary blocks (each byte as two upper-case hex digits, then
// a one-byte additive checksum as two hex digits).
//
// Every change rewrites the file through a temporary file and a rename, so a
// failed write leaves the old file whole. Section and key names must be
// non-empty single-line text without brackets or '='; other names are refused.
//
// A file that exists but cannot be read (no permission, an I/O error) reads
// as empty and is held: it is left as it is and every change to it is
// refused for the rest of the process, so that the settings it holds are
// never replaced by the few keys written since. Callers that report learn
// what the last call met through LastOutcome.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vorlan::platform::profile {

// What the last call of this thread met in its file.
enum class Outcome {
  kOk,           // nothing to tell (a missing file or key is no fault)
  kUnreadable,   // the file exists but could not be read: held from now on
  kHeld,         // the file was held earlier: a change was refused, or it
                 // still cannot be read
  kWriteFailed,  // the rewrite failed; the file is as it was
};
Outcome LastOutcome();
// The system's error number behind kUnreadable and kWriteFailed.
int LastError();
// True once the file was found unreadable in this process.
bool IsHeld(const std::string& file);

// The value of `key`, or nothing when the file, section or key is missing.
// Surrounding blanks are trimmed, and one pair of matching quotes removed.
std::optional<std::string> ReadString(const std::string& file, const std::string& section,
                                      const std::string& key);

// The value as an integer (leading decimal digits with an optional sign, or
// 0x hex), or `fallback` when missing or not a number.
int ReadInt(const std::string& file, const std::string& section, const std::string& key,
            int fallback);

// Writes a key; creates the file and section when needed.
bool WriteString(const std::string& file, const std::string& section, const std::string& key,
                 const std::string& value);
bool DeleteKey(const std::string& file, const std::string& section, const std::string& key);
bool DeleteSection(const std::string& file, const std::string& section);

// Names in file order.
std::vector<std::string> SectionNames(const std::string& file);
std::vector<std::string> KeyNames(const std::string& file, const std::string& section);

// Struct form. Reading succeeds only when exactly `size` bytes are stored and
// the checksum matches; otherwise `data` is left untouched.
bool ReadStruct(const std::string& file, const std::string& section, const std::string& key,
                void* data, std::size_t size);
bool WriteStruct(const std::string& file, const std::string& section, const std::string& key,
                 const void* data, std::size_t size);

// The struct-form text of a block and its decoding (exposed for callers that
// keep blocks in memory in the same form).
std::string EncodeStruct(const void* data, std::size_t size);
bool DecodeStruct(const std::string& text, void* data, std::size_t size);

bool ValidName(const std::string& name);

// An in-memory store of the files, for programs that drive thousands of
// settings files through the library in a second (the settings fuzz
// programs); the libraries never turn it on. While it is on, every call
// above reads and changes the files' texts kept in memory, each change made
// in place, and never touches the disk: a file not put into the store is
// missing. Turning it on (again) or off empties it.
void UseMemoryStore(bool on);
// Puts a file into the store as if it held `bytes` (split into lines as a
// read of the file splits them), replacing what the store held of it.
void PutMemoryFile(const std::string& file, const std::string& bytes);

}  // namespace vorlan::platform::profile
