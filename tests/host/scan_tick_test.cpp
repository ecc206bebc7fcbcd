// The host's scan tick against the loaded scanlib: board messages of the
// host window reach dl_DTScanMessages before each dl_MainScanFunction1, and
// the status record is the host's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "host/host.h"
#include "host/scan_tick.h"
#include "platform/daq_board.h"
#include "support/product_folder.h"

namespace {

using vorlan::host::Flavour;

class HostScanTick : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = UseProductFolder("scantick");
    ASSERT_TRUE(host_.Load(Flavour::kScan)) << host_.Error();
  }
  void TearDown() override { std::filesystem::remove_all(home_); }

  template <typename Fn>
  Fn Bind(const char* name) {
    return host_.GetLibrary(Flavour::kScan).Bind<Fn>(name);
  }

  std::filesystem::path home_;
  vorlan::host::Host host_;
};

TEST_F(HostScanTick, ForwardsDriverMessagesThenTicks) {
  vorlan::host::ScanTick tick(host_.GetLibrary(Flavour::kScan));
  ASSERT_TRUE(tick.Bound());
  auto init = Bind<std::int16_t (*)(wint_SPMParamInitType*)>("dl_SPMParamInitialise");
  ASSERT_NE(init, nullptr);
  wint_SPMParamInitType out{};
  EXPECT_EQ(init(&out), 0);
  EXPECT_EQ(out.initialised, 1);

  vorlan::platform::PostHostMessage(1, 1127, 5, 4096);  // buffer done
  vorlan::platform::PostHostMessage(1, 1170, 0, 0);     // not the driver's
  vorlan::platform::PostHostMessage(7, 1127, 5, 4096);  // another window
  const std::int32_t mask = tick.Tick();
  EXPECT_EQ(tick.Forwarded(), 1u);
  ASSERT_EQ(tick.Pending(1).size(), 1u);
  EXPECT_EQ(tick.Pending(1).front().message, 1170u);
  EXPECT_EQ(tick.Pending(7).size(), 1u);
  // Idle: the idle controls' mask, returned and stored in the host's record.
  EXPECT_EQ(static_cast<std::uint32_t>(mask) & 0x80800039u, 0x80800039u);
  EXPECT_EQ(tick.Record().ControlMask, mask);
  EXPECT_EQ(tick.Record().ControlState[17], 3);

  auto finish = Bind<std::int16_t (*)()>("dl_SPMParamFinish");
  ASSERT_NE(finish, nullptr);
  EXPECT_EQ(finish(), 0);
}

// A modal loop in the library peeks the host's queue: the oldest message of
// the window within the range, removed; the rest stays for the tick.
TEST_F(HostScanTick, PeekTakesTheOldestMessageInRange) {
  namespace ol = vorlan::platform;
  std::uint32_t m = 0, w = 0, l = 0;
  {
    vorlan::host::ScanTick tick(host_.GetLibrary(Flavour::kScan));
    ol::PostHostMessage(1, 1170, 0, 0);
    ol::PostHostMessage(1, 1126, 2, 4096);
    ol::PostHostMessage(1, 1127, 3, 4096);
    ASSERT_TRUE(ol::PeekHostMessage(1, 1124, 1135, &m, &w, &l));
    EXPECT_EQ(m, 1126u);
    EXPECT_EQ(w, 2u);
    EXPECT_EQ(l, 4096u);
    ASSERT_TRUE(ol::PeekHostMessage(1, 1124, 1135, &m, &w, &l));
    EXPECT_EQ(m, 1127u);
    EXPECT_FALSE(ol::PeekHostMessage(1, 1124, 1135, &m, &w, &l));
    EXPECT_FALSE(ol::PeekHostMessage(7, 1124, 1135, &m, &w, &l));
    ASSERT_EQ(tick.Pending(1).size(), 1u);
    EXPECT_EQ(tick.Pending(1).front().message, 1170u);
  }
  EXPECT_FALSE(ol::PeekHostMessage(1, 1, 0xFFFF, &m, &w, &l)) << "gone with the tick";
}

}  // namespace
