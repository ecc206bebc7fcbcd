// The settings files of both libraries (user, device and login files) read
// and written through the private-profile layer, with what goes wrong
// reported:
// - a file that exists but cannot be read is reported once per session
//   (0x801A "Error on reading configuration file"); the profile layer leaves
//   it as it is and refuses every change to it for the rest of the session;
// - a failed write is reported (0x8037 "Error occurred on writing to output
//   device") once until a write to that file succeeds again, so a store of
//   many keys shows one box.
// The log line before each report names the file and the system's reason.
#pragma once
#include <cstddef>
#include <optional>
#include <string>

// The value of the key, or nothing when the file, section or key is missing
// or the file cannot be read.
std::optional<std::string> ReadSettingsText(const std::string& file, const char* section,
                                            const char* key);
// A block in the struct form: true only when exactly `size` bytes with a
// matching checksum are stored; otherwise `data` is left unchanged.
bool ReadSettingsBlock(const std::string& file, const char* section, const char* key, void* data,
                       std::size_t size);
// Writes the key; a null value deletes it. False when nothing was written.
bool WriteSettingsText(const std::string& file, const char* section, const char* key,
                       const char* value);
bool WriteSettingsBlock(const std::string& file, const char* section, const char* key,
                        const void* data, std::size_t size);
bool DeleteSettingsSection(const std::string& file, const char* section);
// True when the file was found unreadable in this session: it must not be
// replaced (by a copy either).
bool IsSettingsFileHeld(const std::string& file);
