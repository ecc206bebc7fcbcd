// scanlib's scan module as the host drives it through the loaded library:
// the scan menu opened, the host's timer tick and the board driver's
// messages forwarded by the host, a scan started, paused, continued by the
// grab-and-repeat button, refused closing while it runs and aborted; the
// small flags the host keeps through the library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "platform/daq_board.h"
#include "support/started_scanlib_run.h"
#include "vorlan/scanlib.h"
#include "vorlan/scanlib_oscilloscope.h"
#include "vorlan/scanlib_params.h"
#include "vorlan/scanlib_settings.h"

namespace {

namespace ol = vorlan::platform;

struct Message {
  std::uint32_t message, wparam, lparam;
};

class ScanlibScanExports : public StartedScanlibTest {
 protected:
  ScanlibScanExports() : StartedScanlibTest("scanlib-scan") {}

  // The board driver's messages reach the host window; the host forwards
  // them to the library on its next tick.
  void CatchMessages() {
    ol::SetDaqMessageSink([this](std::uint32_t, std::uint32_t m, std::uint32_t w, std::uint32_t l) {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back({m, w, l});
    });
  }
  // One host tick: the board serviced, its messages forwarded, the scan
  // function run; returns its control mask.
  std::int32_t Tick() {
    clock_->AdvanceMs(65);
    ol::DaqService();
    std::deque<Message> taken;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      taken.swap(queue_);
    }
    for (const Message& m : taken) {
      if (m.message < 1124 || m.message > 1135) continue;
      EXPECT_EQ(CALL(dl_DTScanMessages, static_cast<std::int32_t>(m.message),
                     static_cast<std::int32_t>(m.wparam), static_cast<std::int32_t>(m.lparam)),
                0);
    }
    return CALL(dl_MainScanFunction1, &record_);
  }
  bool TickUntil(const std::function<bool()>& done, int limit = 400) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      Tick();
    }
    return done();
  }
  int Received() {
    const std::string text = host_->Scan().ScanReceivedText();
    const auto at = text.find_first_of("0123456789");
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at);
  }
  bool StatusIs(const char* status) { return host_->Scan().ScanStatusText().rfind(status, 0) == 0; }

  wint_MainScanFunctionType record_{};
  std::mutex mutex_;
  std::deque<Message> queue_;
};

TEST_F(ScanlibScanExports, TheHostTickRunsAScanThatTheMessagesFeed) {
  RunStarted([&] {
    CatchMessages();
    CALL(dl_SetDataDirectoryName, (home_ / "data").string().c_str());
    wint_SPMParamInitType opened{};
    ASSERT_EQ(CALL(dl_SPMParamInitialise, &opened), 0);
    EXPECT_EQ(opened.initialised, 1);
    EXPECT_EQ(CALL(dl_CommMessageHandler, 5), 0);
    Tick();
    const std::int32_t idle_mask = record_.ControlMask;

    // No count pending: the button only prepares the names.
    CALL(dl_pb_GrabAndRepeat, "C:\\Vorlan\\data\\run.tif");
    for (int i = 0; i < 5; ++i) Tick();
    EXPECT_FALSE(StatusIs("Scan in progress.")) << host_->Scan().ScanStatusText();

    CALL(dl_pb_SingleScan);
    ASSERT_TRUE(TickUntil([&] { return Received() >= 20; }));
    EXPECT_NE(record_.ControlMask, idle_mask) << "the scan's controls differ from the idle ones";
    const int taken = Received();
    ASSERT_TRUE(TickUntil([&] { return Received() > taken; }));

    // Closing the scan module is refused while the scan runs.
    EXPECT_EQ(CALL(dl_SPMParamFinish), 1);
    EXPECT_TRUE(StatusIs("Scan in progress.")) << host_->Scan().ScanStatusText();

    // Paused, the grab-and-repeat button continues it.
    CALL(dl_pb_Pause);
    ASSERT_TRUE(TickUntil([&] { return StatusIs("Scan paused."); }, 3));
    const int paused = Received();
    for (int i = 0; i < 10; ++i) Tick();
    EXPECT_EQ(Received(), paused);
    CALL(dl_pb_GrabAndRepeat, "C:\\Vorlan\\data\\run.tif");
    ASSERT_TRUE(TickUntil([&] { return Received() > paused; }));

    CALL(dl_pb_Abort);
    Tick();
    EXPECT_TRUE(StatusIs("Scan aborted.")) << host_->Scan().ScanStatusText();
    EXPECT_EQ(CALL(dl_SPMParamFinish), 0);
    EXPECT_EQ(CALL(dl_SPMParamFinish), 0) << "closed: nothing refuses";
    ol::SetDaqMessageSink(nullptr);
  });
}

TEST_F(ScanlibScanExports, FlagsTheHostKeepsThroughTheLibrary) {
  RunStarted([&] {
    EXPECT_EQ(CALL(dl_SetScanStartedFlag, 1), 1);
    EXPECT_EQ(CALL(dl_SetScanStartedFlag, 0), 0);
    EXPECT_EQ(CALL(dl_CheckAppFinishedState), 0);
    EXPECT_EQ(CALL(dl_GetEscapeThread), 0);
    CALL(dl_SetEscapeThread);
    EXPECT_EQ(CALL(dl_GetEscapeThread), 1);
    EXPECT_EQ(CALL(dl_GetLiftFlag), 0);
    EXPECT_EQ(CALL(dl_SetLiftFlag, 1), 1);
    EXPECT_EQ(CALL(dl_GetLiftFlag), 1);

    // The scan size and the scan time the scan dialogue shows.
    wint_SPMParamScanType scan{};
    ASSERT_EQ(CALL(dl_GetSPMParam_Scan, &scan), 0);
    scan.scanSize = 1234.0;
    ASSERT_EQ(CALL(dl_SetSPMParam_Scan, &scan), 0);
    EXPECT_NEAR(CALL(dl_GetScanSize), 1234.0, 0.5);
    ASSERT_EQ(CALL(dl_GetSPMParam_Scan, &scan), 0);
    const double shown = std::atof(scan.scanTime);
    ASSERT_GT(shown, 0.0) << scan.scanTime;
    EXPECT_NEAR(CALL(dl_GetGrabAndRepeatTime), shown, shown * 0.06) << scan.scanTime;
  });
}

TEST_F(ScanlibScanExports, NoiseAnalysisRunsOnTheTickUntilAborted) {
  RunStarted([&] {
    CatchMessages();
    wint_SPMParamInitType opened{};
    ASSERT_EQ(CALL(dl_SPMParamInitialise, &opened), 0);
    Tick();
    CALL(dl_pb_NoiseAnalysis);
    ASSERT_TRUE(TickUntil([&] { return StatusIs("Noise Analysis"); }, 60))
        << host_->Scan().ScanStatusText();
    CALL(dl_pb_Abort);
    ASSERT_TRUE(TickUntil([&] { return !StatusIs("Noise Analysis"); }, 60));
    EXPECT_EQ(CALL(dl_SPMParamFinish), 0);
    ol::SetDaqMessageSink(nullptr);
  });
}

}  // namespace
