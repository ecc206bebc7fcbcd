// The safe writer of the file layer: a file is replaced only when its
// successor was written in full; text files end their lines with CR LF;
// temporary files of dead processes go at the next start.
#include "platform/safe_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/device_context.h"
#include "platform/file_fault_support.h"
#include "platform/profile.h"
#include "support/product_folder.h"

namespace fs = std::filesystem;
using namespace vorlan::platform;
using file_faults::Listing;

namespace {

class SafeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = UseProductFolder("safe-file");
    fs::create_directories(home_);
  }
  void TearDown() override {
    InjectFileFault(FileFault::kNone);
    fs::remove_all(home_);
  }
  static void Put(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
  }
  // The id of a process that has ended.
  static pid_t DeadPid() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
  }
  fs::path home_;
};

TEST_F(SafeFileTest, ReplacesOnlyOnCommitAndSeeksInTheNewFile) {
  Put(home_ / "data.bin", "old");
  {
    SafeFile f("C:\\Vorlan\\DATA.BIN");  // the existing name, matched without case
    ASSERT_TRUE(f);
    std::fputs("new bytes", f.get());
    ASSERT_EQ(std::fseek(f.get(), 0, SEEK_SET), 0);
    std::fputs("N", f.get());
    std::fflush(f.get());
    EXPECT_EQ(ReadFile(home_ / "data.bin"), "old");
    EXPECT_TRUE(f.Commit());
  }
  EXPECT_EQ(ReadFile(home_ / "data.bin"), "New bytes");
  EXPECT_EQ(Listing(home_), std::set<std::string>{"data.bin"});

  // Abandoned without a commit: the old file stays, nothing else is left.
  {
    SafeFile f((home_ / "data.bin").string());
    std::fputs("half", f.get());
  }
  EXPECT_EQ(ReadFile(home_ / "data.bin"), "New bytes");
  EXPECT_EQ(Listing(home_), std::set<std::string>{"data.bin"});
}

TEST_F(SafeFileTest, EveryFailureKeepsTheOldFileAndReportsItsCause) {
  const std::string big(100000, 'x');
  file_faults::ExpectEveryFaultKeepsOldFile("a large file", home_ / "big.bin", [&] {
    SafeFile f((home_ / "big.bin").string());
    return f && std::fwrite(big.data(), 1, big.size(), f.get()) == big.size() && f.Commit();
  });
  EXPECT_EQ(ReadFile(home_ / "big.bin"), big);

  InjectFileFault(FileFault::kWrite, 1, ENOSPC);
  SafeFile f((home_ / "big.bin").string());
  std::fputs("short", f.get());
  EXPECT_FALSE(f.Commit());
  EXPECT_EQ(f.error(), ENOSPC);
}

TEST_F(SafeFileTest, RefusesWhatCannotBeReplaced) {
  fs::create_directories(home_ / "folder.dat");
  SafeFile folder((home_ / "folder.dat").string());
  EXPECT_FALSE(folder);
  EXPECT_EQ(folder.error(), EISDIR);
  SafeFile missing((home_ / "no" / "such.dat").string());
  EXPECT_FALSE(missing);
  EXPECT_FALSE(missing.Commit());
  EXPECT_EQ(Listing(home_), std::set<std::string>{"folder.dat"});

  // A read-only file is refused as opening it for writing is; root may write.
  Put(home_ / "kept.dat", "kept");
  fs::permissions(home_ / "kept.dat", fs::perms::owner_read);
  SafeFile kept((home_ / "kept.dat").string());
  EXPECT_EQ(static_cast<bool>(kept), ::geteuid() == 0);
  if (kept) {
    std::fputs("new", kept.get());
    ASSERT_TRUE(kept.Commit());
    // The replacement keeps the permissions of the file it replaced.
    EXPECT_EQ(fs::status(home_ / "kept.dat").permissions() & fs::perms::all, fs::perms::owner_read);
  }
}

TEST_F(SafeFileTest, TextModeWritesCrLfLineEnds) {
  {
    SafeFile f((home_ / "t.txt").string(), SafeFile::kText);
    std::fprintf(f.get(), "a\nbb\n\nlast");
    ASSERT_TRUE(f.Commit());
  }
  EXPECT_EQ(ReadFile(home_ / "t.txt"), "a\r\nbb\r\n\r\nlast");
  // Lines written past the stream's buffer in one piece are translated too.
  const std::string block(20000, '\n');
  {
    SafeFile f((home_ / "t.txt").string(), SafeFile::kText);
    std::fwrite(block.data(), 1, block.size(), f.get());
    ASSERT_TRUE(f.Commit());
  }
  EXPECT_EQ(fs::file_size(home_ / "t.txt"), 40000u);
}

TEST_F(SafeFileTest, StaleTemporaryFilesOfEndedProcessesGoAtStart) {
  const std::string dead = std::to_string(DeadPid());
  const std::string ours = std::to_string(::getpid());
  const std::string parent = std::to_string(::getppid());
  fs::create_directories(home_ / "data");
  Put(home_ / ("~vorlan." + dead + ".3.tmp"), "cut");
  Put(home_ / "data" / ("~vorlan." + dead + ".1.tmp"), "cut");
  Put(home_ / "data" / ("vorlan-probe-" + dead + "-0.tmp"), "cut");  // a scan start's probe
  Put(home_ / ("VorlanScan700-Admin.ini.tmp" + dead), "cut");        // an older settings rename
  Put(home_ / ("~vorlan." + ours + ".1.tmp"), "in use");             // the other library's
  Put(home_ / ("~vorlan." + parent + ".1.tmp"), "in use");           // a running process's
  Put(home_ / "notes.tmp", "the user's");
  Put(home_ / "~vorlan.x.1.tmp", "not ours");
  EXPECT_EQ(RemoveStaleTempFiles({"C:\\Vorlan\\", "C:\\Vorlan\\data", "C:\\Vorlan"}), 4);
  EXPECT_EQ(Listing(home_), (std::set<std::string>{"data", "~vorlan." + ours + ".1.tmp",
                                                   "~vorlan." + parent + ".1.tmp", "notes.tmp",
                                                   "~vorlan.x.1.tmp"}));
  EXPECT_TRUE(fs::is_empty(home_ / "data"));
  EXPECT_EQ(RemoveStaleTempFiles({"C:\\Vorlan\\missing", ""}), 0);
}

TEST_F(SafeFileTest, ProfileWritesSurviveEveryFault) {
  fs::create_directories(home_ / "INIT");
  int round = 0;
  file_faults::ExpectEveryFaultKeepsOldFile("a settings file", home_ / "INIT" / "u.ini", [&] {
    return profile::WriteString("C:\\Vorlan\\INIT\\u.ini", "General", "Round",
                                std::to_string(++round));
  });
  EXPECT_NE(ReadFile(home_ / "INIT" / "u.ini").find("[General]\r\nRound="), std::string::npos);
}

TEST_F(SafeFileTest, AWindowSnapshotReplacesTheOldPictureOnlyWhenWrittenWhole) {
  vorlan::platform::DeviceContext dc(4, 4);
  file_faults::ExpectEveryFaultKeepsOldFile("a window snapshot", home_ / "window.png", [&] {
    return dc.SavePng((home_ / "window.png").string());
  });
  EXPECT_EQ(ReadFile(home_ / "window.png").substr(1, 3), "PNG");
}

}  // namespace
