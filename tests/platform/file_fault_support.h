// Drives one writer through every fault of the platform file layer in turn:
// the flush, the close, the rename, then the nth write for n = 1, 2, ...
// until the writer gets through. After each failure the file it replaces
// must hold its old bytes and the folder must hold exactly what it held
// before (no partial file under any name).
#pragma once
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include "platform/safe_file.h"
#include "support/read_file.h"

namespace file_faults {

inline std::set<std::string> Listing(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.insert(e.path().filename().string());
  return names;
}

// `write` writes `target` and tells whether the writer reported success.
inline void ExpectEveryFaultKeepsOldFile(const std::string& what,
                                         const std::filesystem::path& target,
                                         const std::function<bool()>& write) {
  using vorlan::platform::FileFault;
  const std::string old = "old contents of " + what + "\r\n";
  {
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << old;
  }
  const std::set<std::string> before = Listing(target.parent_path());
  auto expect_kept = [&](const std::string& fault) {
    EXPECT_TRUE(vorlan::platform::FileFaultStruck()) << what << ": " << fault;
    EXPECT_TRUE(ReadFile(target) == old) << what << ": " << fault << " damaged the old file";
    EXPECT_EQ(Listing(target.parent_path()), before) << what << ": " << fault;
  };
  const struct {
    FileFault step;
    const char* name;
  } steps[] = {
      {FileFault::kFlush, "flush"}, {FileFault::kClose, "close"}, {FileFault::kRename, "rename"}};
  for (const auto& s : steps) {
    vorlan::platform::InjectFileFault(s.step, 1, EIO);
    EXPECT_FALSE(write()) << what << ": failed " << s.name << " reported as success";
    expect_kept(s.name);
  }
  int n = 1;
  for (; n < 1000; ++n) {
    vorlan::platform::InjectFileFault(FileFault::kWrite, n, ENOSPC);
    const bool ok = write();
    if (!vorlan::platform::FileFaultStruck()) {
      EXPECT_TRUE(ok) << what << " without a fault";
      break;
    }
    EXPECT_FALSE(ok) << what << ": failed write " << n << " reported as success";
    expect_kept("write " + std::to_string(n));
  }
  vorlan::platform::InjectFileFault(FileFault::kNone);
  EXPECT_GT(n, 1) << what << " wrote nothing";
  EXPECT_TRUE(ReadFile(target) != old) << what << " did not replace the file";
  EXPECT_EQ(Listing(target.parent_path()), before) << what << " left more than its file";
}

}  // namespace file_faults
