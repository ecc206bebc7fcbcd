// The scan buttons as the host's user presses them: scanlib loaded and
// started on the simulated instrument, every action through its export and
// every scan taken in by the stand-in host's tick (on a manual clock, 65 ms
// a tick). Pause and continue, abort keeping or discarding the partial
// image, repeated scanning ended by the grab toggle and a grab-and-repeat
// series.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "host/host.h"
#include "host/scan_tick.h"
#include "platform/clock.h"
#include "platform/ui.h"
#include "vorlan/scanlib.h"
#include "vorlan/startup.h"

namespace {

namespace fs = std::filesystem;
namespace vp = vorlan::platform;
using vorlan::host::Flavour;
using vorlan::host::Host;

using VoidFn = void (*)();

class ScanButtons : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("VORLAN_TEST_TMP");
    home_ = fs::path(tmp ? tmp : fs::temp_directory_path().string()) /
            ("scanbuttons-" + std::to_string(::getpid()));
    fs::remove_all(home_);
    ::setenv("VORLAN_HOME", home_.c_str(), 1);
    ::setenv("VORLAN_DAQ", "sim", 1);
  }
  void TearDown() override { fs::remove_all(home_); }

  // Runs `body` in a child process with scanlib started and its scan menu
  // open (scanlib starts once per process).
  void Run(const std::function<void(Host&, vorlan::host::ScanTick&)>& body) {
    std::fflush(stdout);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      vp::ManualClock clock({2026, 1, 2, 5, 9, 5, 3, 0});
      vp::SetClock(&clock);
      clock_ = &clock;
      {
        Host host;
        if (host.Start(Flavour::kScan, "/INTCLK /INTCS /INTLIA /INTTEMP /INTSKPM ") != 0) {
          ADD_FAILURE() << "scanlib did not start " << host.Error();
        } else {
          auto& scanlib = host.GetLibrary(Flavour::kScan);
          auto data_dir = scanlib.Bind<void (*)(char*)>("dl_InitializeDataDirectoryName");
          auto open = scanlib.Bind<std::int16_t (*)(wint_SPMParamInitType*)>("dl_SPMParamInitialise");
          ASSERT_TRUE(data_dir && open);
          char directory[260] = {};
          data_dir(directory);
          wint_SPMParamInitType opened{};
          open(&opened);
          vorlan::host::ScanTick tick(scanlib);
          body(host, tick);
        }
      }
      vp::SetClock(nullptr);
      std::fflush(stdout);
      ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "see the run's failures above";
  }

  // Ticks (65 ms each) until `done`; false after `limit` ticks.
  bool TickUntil(vorlan::host::ScanTick& tick, const std::function<bool()>& done, int limit = 5000) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      clock_->AdvanceMs(65);
      tick.Tick();
    }
    return done();
  }

  static int Received(Host& host) {
    const std::string text = host.Scan().ScanReceivedText();
    const auto at = text.find_first_of("0123456789");
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at);
  }
  static bool StatusIs(Host& host, const char* status) {
    return host.Scan().ScanStatusText().rfind(status, 0) == 0;
  }
  int Images() const {
    int n = 0;
    for (const auto& entry : fs::recursive_directory_iterator(home_))
      n += entry.path().extension() == ".tif";
    return n;
  }
  static int Asked(Host& host, const std::string& text) {
    int n = 0;
    for (const auto& box : host.Ui().Journal()) n += box.text == text;
    return n;
  }

  fs::path home_;
  vp::ManualClock* clock_ = nullptr;
};

TEST_F(ScanButtons, PauseContinueAndAbort) {
  Run([&](Host& host, vorlan::host::ScanTick& tick) {
    auto& scanlib = host.GetLibrary(Flavour::kScan);
    auto single = scanlib.Bind<VoidFn>("dl_pb_SingleScan");
    auto pause = scanlib.Bind<VoidFn>("dl_pb_Pause");
    auto abort = scanlib.Bind<VoidFn>("dl_pb_Abort");
    ASSERT_TRUE(single && pause && abort);
    const auto scanning = [&] { return StatusIs(host, "Scan in progress.") || StatusIs(host, "Scan finished."); };

    // Paused, nothing comes in; the second start continues to the end.
    single();
    ASSERT_TRUE(TickUntil(tick, [&] { return scanning() && Received(host) >= 20; }));
    pause();
    ASSERT_TRUE(TickUntil(tick, [&] { return StatusIs(host, "Scan paused."); }, 2));
    const int held = Received(host);
    TickUntil(tick, [] { return false; }, 30);
    EXPECT_EQ(Received(host), held);
    single();
    ASSERT_TRUE(TickUntil(tick, [&] { return Received(host) > held; }));
    ASSERT_TRUE(TickUntil(tick, [&] { return !scanning(); }));
    EXPECT_EQ(Images(), 1) << "the finished image is saved";

    // Abort early: discarded without a question.
    single();
    ASSERT_TRUE(TickUntil(tick, [&] { return scanning() && Received(host) >= 50; }));
    abort();
    tick.Tick();
    EXPECT_TRUE(StatusIs(host, "Scan aborted.")) << host.Scan().ScanStatusText();
    EXPECT_EQ(Asked(host, "Keep partial image?"), 0);

    // Abort past a third: refused, discarded; kept, finished and saved.
    for (const int answer : {vp::kIdNo, vp::kIdYes}) {
      single();
      ASSERT_TRUE(TickUntil(tick, [&] { return scanning() && Received(host) >= 200; }));
      host.Ui().QueueAnswer(answer);
      abort();
      tick.Tick();
      EXPECT_FALSE(scanning()) << host.Scan().ScanStatusText();
    }
    EXPECT_EQ(Asked(host, "Keep partial image?"), 2);
    EXPECT_EQ(Images(), 2) << "only the kept partial image is added";
  });
}

TEST_F(ScanButtons, RepeatUntilGrabbedAndGrabAndRepeat) {
  Run([&](Host& host, vorlan::host::ScanTick& tick) {
    auto& scanlib = host.GetLibrary(Flavour::kScan);
    auto repeat = scanlib.Bind<VoidFn>("dl_pb_RepeatScan");
    auto grab = scanlib.Bind<VoidFn>("dl_pb_Grab");
    auto grab_and_repeat = scanlib.Bind<void (*)(const char*, std::int32_t)>("dl_GrabAndRepeat");
    ASSERT_TRUE(repeat && grab && grab_and_repeat);
    const auto scanning = [&] { return StatusIs(host, "Scan in progress.") || StatusIs(host, "Scan finished."); };

    // Repeated images are shown, not kept; the grab toggle keeps the one
    // running and ends the repetition.
    repeat();
    ASSERT_TRUE(TickUntil(tick, [&] { return StatusIs(host, "Repeat."); }));
    ASSERT_TRUE(TickUntil(tick, [&] { return scanning() && Received(host) >= 10; }));
    EXPECT_EQ(Images(), 0);
    grab();
    ASSERT_TRUE(TickUntil(tick, [&] { return !scanning(); }));
    EXPECT_EQ(Images(), 1);

    // Two images saved under the series' numbered names.
    fs::create_directories(home_ / "grab");
    grab_and_repeat("C:\\Vorlan\\grab\\run.tif", 2);
    ASSERT_TRUE(TickUntil(tick, [&] { return StatusIs(host, "Grab And Repeat ("); }));
    ASSERT_TRUE(TickUntil(tick, [&] { return scanning(); }));
    ASSERT_TRUE(TickUntil(tick, [&] { return !scanning(); }));
    EXPECT_TRUE(fs::exists(home_ / "grab" / "run0000000000.tif"));
    EXPECT_TRUE(fs::exists(home_ / "grab" / "run0000000001.tif"));
    EXPECT_FALSE(fs::exists(home_ / "grab" / "run0000000002.tif"));
  });
}

}  // namespace
