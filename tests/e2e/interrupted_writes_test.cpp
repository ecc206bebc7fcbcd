// Saves cut short as a user meets them. A save over an existing image on a
// nearly full disk: the host asks to overwrite, the user answers Yes, the
// disk fills during the write; the old image must survive whole and the
// failure be shown. A save killed part-way: the next start clears what it
// left, and no cut file ever carries a valid name.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/image_header.h"
#include "host/host.h"
#include "platform/file_fault_support.h"
#include "platform/ui.h"
#include "support/child_run.h"
#include "support/mount_namespace.h"
#include "support/product_folder.h"
#include "support/read_file.h"
#include "vorlan/proclib_files.h"
#include "vorlan/proclib_geometry.h"

namespace {

namespace fs = std::filesystem;
using vorlan::host::Flavour;
using vorlan::host::Host;

class InterruptedWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = UseProductFolder("interrupted-writes");
    fs::create_directories(disk_ = home_ / "disk");
  }
  void TearDown() override { fs::remove_all(home_); }

  bool CanMount() const { return CanMountSmallFolder(disk_); }

  // Saves an image into the disk folder, then the rotated image over it
  // with the overwrite question answered Yes; `fill` makes the disk full
  // before the second save. Runs in a child (proclib cannot be unloaded).
  void SaveOverOnAFullDisk(const std::function<void()>& prepare,
                           const std::function<void()>& fill) {
    RunInChild([&] {
      prepare();
      if (::testing::Test::HasFailure()) return;
      Host host;
      if (host.Start(Flavour::kProc, "") == 0)
        SaveTwice(host, fill);
      else
        ADD_FAILURE() << "proclib did not start: " << host.Error();
    });
  }

  void SaveTwice(Host& host, const std::function<void()>& fill) {
    auto& lib = host.GetLibrary(Flavour::kProc);
    std::vector<std::uint16_t> pixels(128 * 128);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint16_t>(i * 13);
    std::ofstream(home_ / "scan.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(pixels.data()),
               static_cast<std::streamsize>(pixels.size() * 2));
    lib.Bind<decltype(&dl_OpenSTMData)>("dl_OpenSTMData")(4, (home_ / "scan.bin").c_str());
    const std::string target = (disk_ / "scan.tif").string();
    auto save = lib.Bind<decltype(&dl_SaveData)>("dl_SaveData");
    ASSERT_EQ(save(1, target.c_str(), 0, false), 0);
    const std::string old = ReadFile(target);
    ASSERT_GT(old.size(), 32768u);

    lib.Bind<decltype(&dl_RotateImage90)>("dl_RotateImage90")();
    fill();
    host.Ui().ClearJournal();
    host.Ui().QueueAnswer(vorlan::platform::kIdYes);
    EXPECT_NE(save(1, target.c_str(), 0, true), 0) << "a failed save reported as success";
    bool asked = false, told = false;
    for (const auto& box : host.Ui().Journal()) {
      asked = asked || box.text.find("File exists. Overwrite ?") != std::string::npos;
      told = told || box.text.find("Not enough disk space") != std::string::npos;
    }
    EXPECT_TRUE(asked);
    EXPECT_TRUE(told);
    EXPECT_TRUE(ReadFile(target) == old) << "the old image was damaged";
    EXPECT_EQ(file_faults::Listing(disk_), std::set<std::string>{"scan.tif"});
  }

  // Starts one library in a child process with the stand-in host.
  void StartOnce(Flavour flavour, const char* options) {
    RunInChild([&] {
      Host host;
      if (host.Start(flavour, options) != 0) ADD_FAILURE() << "no start: " << host.Error();
    });
  }

  // A process killed in the middle of replacing `target`.
  static void KilledWhileWriting(const fs::path& target) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      vorlan::platform::SafeFile file(target.string());
      std::fputs("the first half of a file", file.get());
      std::fflush(file.get());
      ::raise(SIGKILL);
    }
    ::waitpid(pid, nullptr, 0);
  }

  fs::path home_, disk_;
};

TEST_F(InterruptedWrites, AnsweringYesToOverwriteKeepsTheOldImage) {
  if (!CanMount()) GTEST_SKIP() << "no private mount namespace for a small disk here";
  // 64 KiB holds one image file but not a second one beside it.
  SaveOverOnAFullDisk([&] { ASSERT_TRUE(MountSmallFolder(disk_, 0, "size=64k")); }, [] {});
}

TEST_F(InterruptedWrites, ADiskThatFillsDuringTheWriteKeepsTheOldImage) {
  SaveOverOnAFullDisk(
      [] {},
      [] { vorlan::platform::InjectFileFault(vorlan::platform::FileFault::kWrite, 2, ENOSPC); });
}

TEST_F(InterruptedWrites, TheNextStartClearsWhatAKilledSaveLeft) {
  std::ofstream(home_ / "Img0001.tif", std::ios::binary) << "the old image";
  const struct {
    Flavour flavour;
    const char* options;
  } starts[] = {{Flavour::kScan, "/INTCLK /INTCS /INTLIA /INTTEMP /INTSKPM "},
                {Flavour::kProc, ""}};
  for (const auto& start : starts) {
    KilledWhileWriting(home_ / "Img0001.tif");
    EXPECT_EQ(ReadFile(home_ / "Img0001.tif"), "the old image");
    int partial = 0;
    for (const std::string& name : file_faults::Listing(home_))
      partial += vorlan::platform::IsSafeFileTempName(name) ? 1 : 0;
    EXPECT_EQ(partial, 1) << "the killed save left its temporary file";

    StartOnce(start.flavour, start.options);
    for (const std::string& name : file_faults::Listing(home_))
      EXPECT_FALSE(vorlan::platform::IsSafeFileTempName(name)) << name << " outlived the start";
    EXPECT_EQ(ReadFile(home_ / "Img0001.tif"), "the old image");
  }
}

}  // namespace
