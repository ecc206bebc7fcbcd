// One program per product folder, as users met it: a second vorlan-host
// started while a first one runs on the same folder is refused and leaves
// every file of the first as it was; the folder is free again once the
// first has finished or died. A folder whose measurement log cannot be
// emptied refuses the start.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "host/host.h"
#include "platform/ui.h"
#include "support/child_run.h"
#include "support/host_program.h"
#include "support/mount_namespace.h"
#include "support/product_folder.h"
#include "support/read_file.h"

namespace {

namespace fs = std::filesystem;
using vorlan::host::Flavour;
using vorlan::host::Host;
namespace vp = vorlan::platform;

using FinishFn = std::int16_t (*)();
using SaveConfigFn = void (*)(const char*);

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A host that keeps running in a child process: it starts both libraries
// as vorlan-host does (no login named), saves the crash-recovery file as
// after a saved scan, says so, then waits for the word to finish both.
class FirstHost {
 public:
  ~FirstHost() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  // True when both libraries started.
  bool Start() {
    int up[2];
    int down[2];
    if (::pipe(up) != 0 || ::pipe(down) != 0) return false;
    std::fflush(stdout);
    pid_ = ::fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      ::close(up[0]);
      ::close(down[1]);
      Run(up[1], down[0]);
    }
    ::close(up[1]);
    ::close(down[0]);
    to_child_ = down[1];
    char started = 0;
    const bool read = ::read(up[0], &started, 1) == 1;
    ::close(up[0]);
    return read && started == 'S';
  }

  // Finishes both libraries; true when the child ended cleanly.
  bool Finish() {
    const char go = 'F';
    if (::write(to_child_, &go, 1) != 1) return false;
    ::close(to_child_);
    int status = 0;
    const bool ended = ::waitpid(pid_, &status, 0) == pid_;
    pid_ = -1;
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  void Kill() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    ::close(to_child_);
  }

 private:
  [[noreturn]] static void Run(int up, int down) {
    Host host;
    const bool started = host.Start(Flavour::kScan, "") == 0 && host.Start(Flavour::kProc, "") == 0;
    auto save_config = host.GetLibrary(Flavour::kScan).Bind<SaveConfigFn>("dl_pb_SaveConfig");
    if (started && save_config) save_config("C:\\Vorlan\\TempSetting.cfg");
    const char answer = started && save_config ? 'S' : 'R';
    if (::write(up, &answer, 1) != 1) ::_exit(2);
    char go = 0;
    if (::read(down, &go, 1) != 1) ::_exit(3);
    host.Ui().SetRule("Exit program", vp::kIdOk);
    host.Ui().SetRule("Save program settings", vp::kIdYes);
    auto scan_finish = host.GetLibrary(Flavour::kScan).Bind<FinishFn>("dl_Finish");
    auto proc_finish = host.GetLibrary(Flavour::kProc).Bind<FinishFn>("dl_Finish");
    const bool finished = scan_finish && proc_finish && scan_finish() == 1 && proc_finish() == 2;
    ::_exit(finished ? 0 : 4);
  }

  pid_t pid_ = -1;
  int to_child_ = -1;
};

class ProductFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = UseProductFolder("folder");
    fs::create_directories(home_);
  }
  void TearDown() override { fs::remove_all(home_); }

  // Every file under the product folder with its bytes.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(home_)) {
      if (entry.is_regular_file())
        files[fs::relative(entry.path(), home_).string()] = ReadFile(entry.path());
    }
    return files;
  }

  // Runs the vorlan-host program on the product folder; its exit status,
  // with what it printed in `output`.
  int RunHost(std::string& output) const {
    const HostProgramRun run = RunHostProgram(VORLAN_HOST_PROGRAM, {}, home_);
    output = run.out + run.err;
    return run.status;
  }

  // A record of the measurement log as the scan engine appends it.
  void AppendScanRecord(const std::string& path) const {
    std::ofstream log(home_ / "vorlan_datalist.dat", std::ios::binary | std::ios::app);
    const auto n = static_cast<std::uint32_t>(path.size());
    const char length[4] = {static_cast<char>(n), static_cast<char>(n >> 8),
                            static_cast<char>(n >> 16), static_cast<char>(n >> 24)};
    log.write(length, 4);
    log << path;
  }

  fs::path home_;
};

TEST_F(ProductFolder, SecondHostIsRefusedAndLeavesTheFirstsFilesAlone) {
  FirstHost first;
  ASSERT_TRUE(first.Start());
  AppendScanRecord("C:\\Vorlan\\Data\\Img0001.tif");
  // A host that named no login reads and stores the default user's settings.
  EXPECT_TRUE(fs::exists(home_ / "INIT" / "VorlanScan700-Admin.ini"));
  EXPECT_TRUE(fs::exists(home_ / "INIT" / "VorlanProc310-Admin.ini"));
  const auto before = Files();
  ASSERT_TRUE(before.count("TempSetting.cfg"));
  ASSERT_FALSE(before.at("VorlanScan700.log").empty());

  std::string output;
  EXPECT_EQ(RunHost(output), 1) << output;
  EXPECT_TRUE(Contains(output, "scanlib: dl_Initialise answered 1 (refused)")) << output;
  EXPECT_TRUE(Contains(output, "proclib: dl_Initialise answered 1 (refused)")) << output;
  const std::string refusal =
      "Product folder " + home_.string() + " is in use by another Vorlan program: start refused";
  EXPECT_TRUE(Contains(output, "[box Vorlan] " + refusal)) << output;
  EXPECT_FALSE(Contains(output, "Previous program execution")) << output;
  EXPECT_EQ(Files(), before) << "the second host changed the first's files";

  ASSERT_TRUE(first.Finish());
  // Finished: the folder is free for the next host.
  EXPECT_EQ(RunHost(output), 0) << output;
  EXPECT_TRUE(Contains(output, "scanlib: dl_Initialise answered 0 (started)")) << output;
  EXPECT_TRUE(Contains(output, "proclib: dl_Initialise answered 0 (started)")) << output;
}

TEST_F(ProductFolder, HostThatDiedLeavesTheFolderFreeAndNothingToResume) {
  FirstHost first;
  ASSERT_TRUE(first.Start());
  fs::remove(home_ / "TempSetting.cfg");  // died before its first saved scan
  first.Kill();

  std::string output;
  EXPECT_EQ(RunHost(output), 0) << output;
  EXPECT_TRUE(Contains(output, "scanlib: dl_Initialise answered 0 (started)")) << output;
  EXPECT_TRUE(Contains(output, "proclib: dl_Initialise answered 0 (started)")) << output;
  // The run ended abnormally, but left no crash-recovery file to resume.
  EXPECT_FALSE(Contains(output, "Previous program execution")) << output;
  // A first start has no calibration yet: no program error for it.
  const std::string log = ReadFile(home_ / "VorlanScan700.log");
  EXPECT_FALSE(Contains(log, "Program error")) << log;
}

TEST_F(ProductFolder, MeasurementLogThatCannotBeEmptiedRefusesTheStart) {
  std::string output;
  ASSERT_EQ(RunHost(output), 0) << output;
  AppendScanRecord("C:\\Vorlan\\Data\\Img0001.tif");
  const std::string old_log = ReadFile(home_ / "vorlan_datalist.dat");

  // The product folder read-only, in a mount namespace of the child's own.
  const ChildRun run = RunChild([&] {
    if (!EnterPrivateMountNamespace() ||
        ::mount(home_.c_str(), home_.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, home_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
      ::_exit(kChildCannotRun);
    Host host;
    EXPECT_EQ(host.Start(Flavour::kScan, ""), 1);
    bool told = false;
    for (const auto& box : host.Ui().Journal())
      told = told || box.text == "Cannot initialize measuremet log file.\n" +
                                     (home_ / "vorlan_datalist.dat").string();
    EXPECT_TRUE(told) << "no box names the measurement log";
  });
  if (run == ChildRun::kCannotRun) GTEST_SKIP() << "no private mount namespace here";
  EXPECT_EQ(run, ChildRun::kPassed) << "see the child's failures above";
  EXPECT_EQ(ReadFile(home_ / "vorlan_datalist.dat"), old_log);
}

}  // namespace
