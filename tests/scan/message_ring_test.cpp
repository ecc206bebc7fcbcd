// The acquisition notification ring: filing by tag, order, wrapping, the
// oscilloscope notice and a full ring.
#include "scan/hardware/message_ring.h"
#include "board_test_support.h"

namespace ol = vorlan::platform;

namespace {
struct Entry {
  u16 message;
  u32 wparam, lparam;
};
// Reads until OLGetMessage returns 0, so the ring is left empty and a second call returns only
// what was filed in between.
std::vector<Entry> Drain() {
  std::vector<Entry> out;
  Entry e{};
  while (OLGetMessage(&e.message, &e.wparam, &e.lparam)) out.push_back(e);
  return out;
}
}  // namespace

class Ring : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    // The ring is global and outlives each test, so every test starts by emptying it and clearing
    // the window.
    OLInitMessageQueue(0, 0, 0);
  }
};

TEST_F(Ring, EmptyRingGivesZeros) {
  // Nonzero starting values show that an empty read writes zeros instead of leaving the outputs
  // untouched.
  u16 m = 9;
  u32 w = 9, l = 9;
  EXPECT_EQ(OLGetMessage(&m, &w, &l), 0);
  EXPECT_EQ(m, 0);
  EXPECT_EQ(w, 0u);
  EXPECT_EQ(l, 0u);
  EXPECT_EQ(OLGetMessage(nullptr, nullptr, nullptr), 0);
}

TEST_F(Ring, FilesTheFourTagsOnly) {
  // The tag is a valid one here, so it is the zero message alone that keeps this entry out.
  NotifyProc(0, 1, kTagScan);  // message 0: nothing
  NotifyProc(1127, 5, kTagScan);
  NotifyProc(1126, 6, kTagNoise);
  NotifyProc(1128, 7, kTagSingleAcq);
  NotifyProc(1127, 8, 0xFFFFFFFFu);  // ignored silently
  NotifyProc(1127, 9, 77);           // ignored; reported only under /DBG
  DebugFlag = 1;
  NotifyProc(1127, 9, 78);
  const auto got = Drain();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].message, 1127);
  EXPECT_EQ(got[0].wparam, 5u);
  EXPECT_EQ(got[1].lparam, kTagNoise);
  EXPECT_EQ(got[2].message, 1128);
  // 78 is 0x4e and 77 is 0x4d, which tells the call made with DebugFlag set from the one before
  // it.
  EXPECT_EQ(ErrorLines("NotifyProc WM_USER=1024 uiMsg=1127 wParam=0x9 lParam=0x4e").size(), 1u);
  EXPECT_EQ(ErrorLines("lParam=0x4d").size(), 0u);
}

TEST_F(Ring, OscilloscopeBufferDonePostsANotice) {
  std::vector<std::pair<u32, u32>> posted;
  ol::SetDaqMessageSink([&](u32 window, u32 message, u32, u32) {
    posted.push_back({window, message});
  });
  NotifyProc(1127, 3, kTagOscil);  // no window yet: filed only
  // Starting the queue again discards the entry filed above, so the drain at the end finds only
  // the two that follow.
  OLInitMessageQueue(0, kTagOscil, 42);
  NotifyProc(1127, 3, kTagOscil);
  NotifyProc(1126, 3, kTagOscil);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0], (std::pair<u32, u32>{42, kOscilBufferNotice}));
  EXPECT_EQ(Drain().size(), 2u);
}

TEST_F(Ring, KeepsArrivalOrderAcrossTheWrap) {
  for (u32 i = 0; i < 4000; ++i) NotifyProc(1124 + i % 12, i, kTagScan);
  auto got = Drain();
  ASSERT_EQ(got.size(), 4000u);
  // The drain made room, so nothing is dropped although 4200 entries in total exceed the 4095 the
  // ring holds. Values from 10000 cannot be mistaken for the first batch.
  for (u32 i = 0; i < 200; ++i) NotifyProc(1127, 10000 + i, kTagScan);
  EXPECT_EQ(OLMessageRing.write_index, (4000 + 200) % kOLMessageRingSize);
  got = Drain();
  ASSERT_EQ(got.size(), 200u);
  for (u32 i = 0; i < 200; ++i) EXPECT_EQ(got[i].wparam, 10000 + i);
}

TEST_F(Ring, MessageIsHandedOutInSixteenBits) {
  NotifyProc(0x12345, 1, kTagScan);
  u16 m = 0;
  ASSERT_EQ(OLGetMessage(&m, nullptr, nullptr), 1);
  EXPECT_EQ(m, 0x2345);
}

TEST_F(Ring, FullRingDropsTheNewestAndReportsOnce) {
  // Entries 0 to 4094 fit and the last five, 4095 to 4099, are lost with a single report.
  for (u32 i = 0; i < 4100; ++i) NotifyProc(1127, i, kTagScan);
  EXPECT_EQ(OLMessageRing.dropped, 5u);
  EXPECT_EQ(ErrorLines("NotifyProc ring full").size(), 1u);
  const auto got = Drain();
  ASSERT_EQ(got.size(), 4095u);
  for (u32 i = 0; i < 4095; ++i) ASSERT_EQ(got[i].wparam, i);
  OLInitMessageQueue(0, 0, 0);  // a new acquisition reports a new loss again
  EXPECT_EQ(OLMessageRing.dropped, 0u);
}

TEST_F(Ring, ConfiguringTheBoardEmptiesTheRing) {
  Open("DT3016");
  NotifyProc(1127, 1, kTagScan);
  ConfigureDAQBoard();
  EXPECT_TRUE(Drain().empty());
}
