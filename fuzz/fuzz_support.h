// What every reader's fuzz program shares: a private product folder, a
// silent scripted UI that answers every question with its default, and the
// input written to a file, because the readers take paths as the host gives
// them. Logs are removed now and then so a long run does not fill the disk.
#pragma once
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/data_items.h"
#include "base/image_header.h"
#include "platform/profile.h"
#include "platform/ui.h"

namespace vorlan::fuzz {

// A settings block a fuzz program plants under its key, at its stored size.
struct Block {
  const char* key;
  std::size_t size;
};

// The key lines of a settings section planted from the input: one byte
// names the block (modulo the count), then its bytes follow, padded with
// zeros. A block named again replaces the earlier one. The lines are
// composed for one write of the whole file: a rewrite per block made long
// inputs crawl.
inline std::string PlantedBlockLines(const Block* blocks, std::size_t count,
                                     const std::uint8_t* data, std::size_t size) {
  std::map<std::size_t, std::vector<std::uint8_t>> planted;
  while (size != 0) {
    const std::size_t index = data[0] % count;
    ++data;
    --size;
    const std::size_t take = std::min(size, blocks[index].size);
    std::vector<std::uint8_t>& bytes = planted[index];
    bytes.assign(blocks[index].size, 0);
    std::memcpy(bytes.data(), data, take);
    data += take;
    size -= take;
  }
  std::size_t length = 0;
  for (const auto& [index, bytes] : planted)
    length += std::strlen(blocks[index].key) + bytes.size() * 2 + 5;
  std::string lines;
  lines.reserve(length);
  for (const auto& [index, bytes] : planted) {
    lines += blocks[index].key;
    lines += '=';
    lines += platform::profile::EncodeStruct(bytes.data(), bytes.size());
    lines += "\r\n";
  }
  return lines;
}

// A folder of this process's own in the temporary folder, removed with
// everything in it when the object goes.
class PrivateFolder {
 public:
  explicit PrivateFolder(const std::string& stem)
      : path_(std::filesystem::temp_directory_path() / (stem + "-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(path_);
  }
  ~PrivateFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class Environment {
 public:
  Environment() : folder_("vorlan-fuzz"), home_(folder_.Path()) {
    ::setenv("VORLAN_HOME", home_.c_str(), 1);
    platform::SetUi(&ui_);
  }
  ~Environment() { platform::SetUi(nullptr); }

  // Writes the input to `name` in the product folder and returns its
  // Windows-style path, as the host would pass it.
  std::string Write(const char* name, const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path file = home_ / name;
    if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
      if (size != 0) std::fwrite(data, 1, size, f);
      std::fclose(f);
    }
    return std::string("C:\\Vorlan\\") + name;
  }

  // Closes every data item the input made and keeps the logs and the box
  // journal from growing without end.
  void Reset() {
    while (ImageHeaderType* head = GetDataListHead()) {
      EraseCurrentData(head);
      if (GetDataListHead() == head) {
        // A reader left an item that nothing can close: a finding.
        std::fprintf(stderr, "item of kind %u cannot be erased\n", head->kind);
        std::abort();
      }
    }
    SetCurrentData(nullptr);
    ui_.ClearJournal();
    if (++runs_ % 4096 == 0) {
      for (const auto& entry : std::filesystem::directory_iterator(home_))
        if (entry.path().extension() == ".log") std::filesystem::remove(entry.path());
    }
  }

  const std::filesystem::path& Home() const { return home_; }
  platform::ScriptedUi& Ui() { return ui_; }

 private:
  PrivateFolder folder_;
  std::filesystem::path home_;
  platform::ScriptedUi ui_;
  unsigned long runs_ = 0;
};

// A record of the host's, filled from the input as far as it reaches and
// zero beyond; on the heap, so the sanitizer sees a read past its end.
template <typename Record>
std::unique_ptr<Record> FillRecord(const std::uint8_t* data, std::size_t size) {
  auto record = std::make_unique<Record>();
  std::memcpy(static_cast<void*>(record.get()), data, std::min(size, sizeof(Record)));
  return record;
}

// The process's environment, made on first use.
inline Environment& Env() {
  static Environment env;
  return env;
}

}  // namespace vorlan::fuzz
