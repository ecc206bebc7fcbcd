// The lock-in frequency sweep on the simulated lock-in and board: the
// resonance of the simulated sample found in a kind-5 spectrum, the person's
// answer keeping or discarding it, cancelling, and the link held against
// other callers while the sweep runs.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/data_items.h"
#include "base/image_header.h"
#include "lockin_support.h"
#include "platform/files.h"
#include "platform/sim_lockin.h"
#include "scan/engine/scan_actions.h"
#include "scan/lockin/lockin_commands.h"
#include "scan/procedures/lia_frequency_scan.h"

namespace {

// Stands in for the person at the dialog: it records what the sweep shows and answers at once, 1
// to keep the spectrum and 2 to discard it. The on_progress hook runs inside the sweep's own call,
// which lets a test act at a chosen point of the sweep.
class FakeSweepDialog : public LiaSweepDialog {
 public:
  void SetStatusText(const char* text) override { texts.emplace_back(text); }
  void SetProgress(i32 percent) override {
    progress.push_back(percent);
    // The report is stored before the hook runs, so the hook counts from 1.
    if (on_progress) on_progress(static_cast<int>(progress.size()));
  }
  void WaitForUserInput(ImageHeaderType* item, i16* a) override {
    asked = item;
    *a = answer;
  }
  std::vector<std::string> texts;
  std::vector<i32> progress;
  std::function<void(int)> on_progress;
  ImageHeaderType* asked = nullptr;
  i16 answer = 1;
};

class LiaFrequencyScanTest : public SimLockInTest {
 protected:
  void SetUp() override {
    SimLockInTest::SetUp();
    Open("DT3016");
    EscapeThread = 0;
    // A frequency outside the 20 to 45 kHz the tests sweep, so that a sweep which fails to put the
    // oscillator back is noticed.
    lia_setOscFreq(0, 12.5);
    SetActiveLiaSweepDialog(&dialog_);
  }
  void TearDown() override {
    // The dialog is a member of the fixture, so its pointer is withdrawn before the fixture goes
    // away.
    SetActiveLiaSweepDialog(nullptr);
    EscapeThread = 0;
    while (ImageHeaderType* im = GetDataListHead()) EraseCurrentData(im);
    SimLockInTest::TearDown();
  }
  static int ItemCount() {
    int n = 0;
    for (ImageHeaderType* im = GetDataListHead(); im != nullptr; im = im->next) ++n;
    return n;
  }
  void ExpectOscillatorRestored() const {
    EXPECT_DOUBLE_EQ(LIAOptions.lockIn[0].oscFrequency, 12.5);
    // The simulated lock-in keeps the frequency in mHz: 12.5 kHz is 12500000.
    EXPECT_STREQ(LiaSimStoredText(0, "OF"), " 12500000");
    EXPECT_FALSE(LockInLink.noReply);
  }
  FakeSweepDialog dialog_;
};

TEST_F(LiaFrequencyScanTest, SweepFindsTheResonanceAndKeepsTheSpectrum) {
  vorlan::platform::SimLockInSample().centre_khz = 31.0;
  const f64 peak = lia_FrequencyScan(20.0, 45.0, 0, 0);
  // With 256 points the step is about 0.098 kHz and the last point is 44.90, not 45. The peak is a
  // grid point, so 31.0 is found at 31.035, within half a step.
  const f64 step = 25.0 / kLiaSweepPoints;
  EXPECT_NEAR(peak, 31.0, step / 2 + 1e-9);
  ASSERT_EQ(ItemCount(), 1);
  ImageHeaderType* item = GetCurrentData();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(dialog_.asked, item);
  EXPECT_EQ(item->kind, 5u);
  EXPECT_EQ(item->nx, kLiaSweepPoints);
  // One array holds both curves, first all the readings and then all the frequencies.
  const f32* y = item->specData;
  const f32* x = item->specData + kLiaSweepPoints;
  EXPECT_FLOAT_EQ(x[0], 20.0f);
  EXPECT_FLOAT_EQ(x[kLiaSweepPoints - 1], static_cast<f32>(20.0 + 255 * step));
  // The resonance curve: highest at the peak, falling off on both sides.
  const auto top = std::max_element(y, y + kLiaSweepPoints) - y;
  EXPECT_FLOAT_EQ(x[top], static_cast<f32>(peak));
  EXPECT_LT(y[0], y[top] / 4);
  EXPECT_LT(y[kLiaSweepPoints - 1], y[top] / 4);
  // Kept: saved as a frequency-sweep file.
  EXPECT_TRUE(std::filesystem::exists(vorlan::platform::MapPath(item->path))) << item->path;
  EXPECT_NE(std::string(item->path).find(".spc"), std::string::npos);
  ExpectOscillatorRestored();
  EXPECT_EQ(dialog_.texts,
            (std::vector<std::string>{"Now scanning the frequency...", "Finishing"}));
  EXPECT_EQ(dialog_.progress.front(), 100);
  EXPECT_EQ(dialog_.progress.back(), 0);
}

TEST_F(LiaFrequencyScanTest, DiscardedSweepLeavesThePreviousItemCurrent) {
  vorlan::platform::SimLockInSample().output_volts = -5.0;  // a negative response
  dialog_.answer = 2;
  lia_FrequencyScan(20.0, 45.0, 0, 0);
  ASSERT_EQ(ItemCount(), 0);
  // A second sweep kept, a third discarded: the second stays current.
  dialog_.answer = 1;
  // The last argument makes the sweep search the magnitude, so the negative response still peaks
  // at the resonance.
  const f64 peak = lia_FrequencyScan(20.0, 45.0, 0, 1);
  EXPECT_NEAR(peak, 32.768, 25.0 / kLiaSweepPoints);
  ImageHeaderType* kept = GetCurrentData();
  dialog_.answer = 2;
  // Without the magnitude the peak is the least negative value: an end.
  const f64 end = lia_FrequencyScan(20.0, 45.0, 0, 0);
  EXPECT_TRUE(end == 20.0 || end > 44.0) << end;
  EXPECT_EQ(ItemCount(), 1);
  // Discarding the newest item has to make the one before it current again, not leave the current
  // item empty.
  EXPECT_EQ(GetCurrentData(), kept);
}

TEST_F(LiaFrequencyScanTest, CancelledSweepLeavesNoItem) {
  dialog_.on_progress = [](int calls) {
    if (calls == 10) EscapeThread = 1;
  };
  // A cancelled sweep returns -1, never asks the person, and still restores the oscillator.
  EXPECT_DOUBLE_EQ(lia_FrequencyScan(20.0, 45.0, 0, 0), -1.0);
  EXPECT_EQ(ItemCount(), 0);
  EXPECT_EQ(dialog_.progress.size(), 11u);  // ten steps and the final 0
  EXPECT_EQ(dialog_.asked, nullptr);
  ExpectOscillatorRestored();
}

TEST_F(LiaFrequencyScanTest, SweepTimeSpreadsItsWaitOverThePoints) {
  const std::uint64_t before = clock_.Milliseconds();
  lia_FrequencyScan(20.0, 45.0, 35, 0);
  // Time is read from the test clock. Subtracting one run from the other removes what both have in
  // common, which leaves the difference in waiting.
  const std::uint64_t quick = clock_.Milliseconds() - before;
  lia_FrequencyScan(20.0, 45.0, 99, 0);
  const std::uint64_t slow = clock_.Milliseconds() - before - quick;
  // (99 - 35) x 1000 / 256 = 250 ms at each of 255 steps.
  EXPECT_EQ(slow - quick, 255u * 250u);
}

TEST_F(LiaFrequencyScanTest, WithoutTheDialogOrDuringAScanNothingRuns) {
  SetActiveLiaSweepDialog(nullptr);
  EXPECT_DOUBLE_EQ(lia_FrequencyScan(20.0, 45.0, 0, 0), -1.0);
  EXPECT_EQ(ItemCount(), 0);
  EXPECT_STREQ(LiaSimStoredText(0, "OF"), " 12500000");
}

TEST_F(LiaFrequencyScanTest, OtherCallersAreRefusedWhileTheSweepRuns) {
  i16 refused = -1;
  dialog_.on_progress = [&](int calls) {
    if (calls != 5) return;
    // The command needs a thread of its own, since the sweep's thread holds the link and sends
    // commands itself. Joining inside the hook keeps the sweep in place meanwhile; a command that
    // waited for the link instead of being refused would hang the test here.
    std::thread other([&] { refused = lia_SendCommand(0, "DR 2"); });
    other.join();
  };
  std::thread worker([] { lia_FrequencyScan(20.0, 45.0, 0, 0); });
  worker.join();
  EXPECT_EQ(refused, 1);
  // The refused command never reached the lock-in.
  EXPECT_STREQ(LiaSimStoredText(0, "DR"), "");
  EXPECT_EQ(Reported("Error occured in Lock In Amp"), 1u);
  // Afterwards the link is free again.
  EXPECT_EQ(lia_SendCommand(0, "DR 2"), 0);
}

}  // namespace
