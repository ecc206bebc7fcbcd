// The scan buttons as the host's user presses them: scanlib loaded and
// started on the simulated instrument, every action through its export and
// every scan taken in by the stand-in host's tick (on a manual clock, 65 ms
// a tick). Pause and continue, abort keeping or discarding the partial
// image, repeated scanning ended by the grab toggle and a grab-and-repeat
// series.
#include <gtest/gtest.h>
#include <sys/mount.h>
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
#include "support/child_run.h"
#include "support/mount_namespace.h"
#include "support/product_folder.h"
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
    home_ = UseProductFolder("scanbuttons");
    ::setenv("VORLAN_DAQ", "sim", 1);
  }
  void TearDown() override { fs::remove_all(home_); }

  // Runs `body` in a child process with scanlib started and its scan menu
  // open (scanlib starts once per process). `prepare` runs first in the
  // child, before any thread is started.
  void Run(const std::function<void(Host&, vorlan::host::ScanTick&)>& body,
           const std::function<bool()>& prepare = nullptr) {
    RunInChild([&] {
      if (prepare && !prepare()) {
        ADD_FAILURE() << "the child could not be prepared";
        return;
      }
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
          auto open =
              scanlib.Bind<std::int16_t (*)(wint_SPMParamInitType*)>("dl_SPMParamInitialise");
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
    });
  }

  // Ticks (65 ms each) until `done`; false after `limit` ticks.
  bool TickUntil(vorlan::host::ScanTick& tick, const std::function<bool()>& done,
                 int limit = 5000) {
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

  // The data folder of the test, set through the export.
  static void SetDataFolder(Host& host, const std::string& folder) {
    auto set =
        host.GetLibrary(Flavour::kScan).Bind<void (*)(const char*)>("dl_SetDataDirectoryName");
    ASSERT_TRUE(set);
    set(folder.c_str());
  }
  static bool Shown(Host& host, const std::string& start) {
    for (const auto& box : host.Ui().Journal())
      if (box.text.rfind(start, 0) == 0) return true;
    return false;
  }
  static bool Scanning(Host& host) {
    return StatusIs(host, "Scan in progress.") || StatusIs(host, "Scan finished.");
  }

  bool CanMount() const { return CanMountSmallFolder(home_ / "probe-mount"); }

  fs::path home_;
  vp::ManualClock* clock_ = nullptr;
};

// A scan whose data cannot be saved is not started: the box names the
// folder and nothing runs.
TEST_F(ScanButtons, StartRefusedWhenTheDataFolderCannotTakeTheScan) {
  Run([&](Host& host, vorlan::host::ScanTick& tick) {
    auto single = host.GetLibrary(Flavour::kScan).Bind<VoidFn>("dl_pb_SingleScan");
    ASSERT_TRUE(single);

    // Missing: made by the setting, then removed.
    const std::string gone = (home_ / "gone").string();
    SetDataFolder(host, gone);
    fs::remove_all(gone);
    single();
    TickUntil(
        tick, [] { return false; }, 20);
    EXPECT_FALSE(Scanning(host)) << host.Scan().ScanStatusText();
    EXPECT_TRUE(
        Shown(host, "The scan was not started: the data folder " + gone + "/ does not exist."));

    // A data path of 240 characters leaves no room for the scan's names.
    const fs::path deep =
        home_ / std::string(100, 'd') / std::string(240 - home_.string().size() - 102, 'e');
    ASSERT_EQ(deep.string().size(), 240u);
    fs::create_directories(deep);
    SetDataFolder(host, deep.string());
    single();
    TickUntil(
        tick, [] { return false; }, 20);
    EXPECT_FALSE(Scanning(host)) << host.Scan().ScanStatusText();
    EXPECT_TRUE(Shown(host, "The scan was not started: the data folder " + deep.string() +
                                "/ is too long for the scan's file names"));
    EXPECT_EQ(Images(), 0);

    // A grab-and-repeat series whose names do not fit is not started.
    auto grab_and_repeat = host.GetLibrary(Flavour::kScan)
                               .Bind<void (*)(const char*, std::int32_t)>("dl_GrabAndRepeat");
    ASSERT_TRUE(grab_and_repeat);
    const std::string series = "C:\\Vorlan\\" + std::string(250, 'g');
    grab_and_repeat((series + ".tif").c_str(), 2);
    TickUntil(
        tick, [] { return false; }, 20);
    EXPECT_FALSE(Scanning(host)) << host.Scan().ScanStatusText();
    EXPECT_TRUE(Shown(host, "Unable to open file  " + series + "0000000000.tif"));

    // Over the limit: refused when set, the last folder stays.
    SetDataFolder(host, home_.string() + "/" + std::string(260, 'x'));
    EXPECT_TRUE(Shown(host, "Unable to open file  " + home_.string() + "/xxx"));
    auto get = host.GetLibrary(Flavour::kScan).Bind<const char* (*)()>("dl_GetDataDirectoryName");
    ASSERT_TRUE(get);
    EXPECT_EQ(std::string(get()), deep.string());
  });
}

TEST_F(ScanButtons, StartRefusedOnAReadOnlyOrFullDataFolder) {
  if (!CanMount()) GTEST_SKIP() << "no private mount namespace here (needs root)";
  struct Case {
    unsigned long flags;
    const char* size;
    const char* reason;
  };
  for (const Case& c : {Case{MS_RDONLY, "size=4m", "cannot be written to."},
                        Case{0, "size=64k", "has no room for the scan's "}}) {
    const fs::path data = home_ / "data";
    Run(
        [&](Host& host, vorlan::host::ScanTick& tick) {
          SetDataFolder(host, data.string());
          host.GetLibrary(Flavour::kScan).Bind<VoidFn>("dl_pb_SingleScan")();
          TickUntil(
              tick, [] { return false; }, 20);
          EXPECT_FALSE(Scanning(host)) << host.Scan().ScanStatusText();
          EXPECT_TRUE(Shown(
              host, "The scan was not started: the data folder " + data.string() + "/ " + c.reason))
              << c.reason;
          // No probe file is left behind.
          EXPECT_TRUE(fs::is_empty(data)) << c.reason;
        },
        [&] { return MountSmallFolder(data, c.flags, c.size); });
  }
}

// A save that fails after the start (the folder became read-only during the
// scan) names the file and says the scan is kept in memory.
TEST_F(ScanButtons, ScanThatCannotBeSavedIsKeptAndSaysSo) {
  if (!CanMount()) GTEST_SKIP() << "no private mount namespace here (needs root)";
  const fs::path data = home_ / "data";
  Run(
      [&](Host& host, vorlan::host::ScanTick& tick) {
        SetDataFolder(host, data.string());
        host.GetLibrary(Flavour::kScan).Bind<VoidFn>("dl_pb_SingleScan")();
        ASSERT_TRUE(TickUntil(tick, [&] { return Scanning(host) && Received(host) >= 20; }));
        ASSERT_EQ(::mount(nullptr, data.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
        ASSERT_TRUE(TickUntil(tick, [&] { return !Scanning(host); }));
        // The writer's report and the scan's both name the file.
        EXPECT_TRUE(Shown(host, "The scan was not saved to " + data.string() + "/Img"));
        int naming = 0;
        bool kept = false;
        for (const auto& box : host.Ui().Journal()) {
          naming += box.text.find(data.string() + "/Img") != std::string::npos;
          kept = kept || box.text.find("It was kept in memory, not saved") != std::string::npos;
        }
        EXPECT_GE(naming, 2);
        EXPECT_TRUE(kept);
        EXPECT_EQ(Images(), 0);
      },
      [&] { return MountSmallFolder(data, 0, "size=4m"); });
}

TEST_F(ScanButtons, PauseContinueAndAbort) {
  Run([&](Host& host, vorlan::host::ScanTick& tick) {
    auto& scanlib = host.GetLibrary(Flavour::kScan);
    auto single = scanlib.Bind<VoidFn>("dl_pb_SingleScan");
    auto pause = scanlib.Bind<VoidFn>("dl_pb_Pause");
    auto abort = scanlib.Bind<VoidFn>("dl_pb_Abort");
    ASSERT_TRUE(single && pause && abort);
    const auto scanning = [&] {
      return StatusIs(host, "Scan in progress.") || StatusIs(host, "Scan finished.");
    };

    // Paused, nothing comes in; the second start continues to the end.
    single();
    ASSERT_TRUE(TickUntil(tick, [&] { return scanning() && Received(host) >= 20; }));
    pause();
    ASSERT_TRUE(TickUntil(
        tick, [&] { return StatusIs(host, "Scan paused."); }, 2));
    const int held = Received(host);
    TickUntil(
        tick, [] { return false; }, 30);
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
    const auto scanning = [&] {
      return StatusIs(host, "Scan in progress.") || StatusIs(host, "Scan finished.");
    };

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
