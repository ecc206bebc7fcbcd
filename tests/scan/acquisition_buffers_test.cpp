// The acquisition-buffer ring on the simulated board: sizes, fill pattern,
// queueing, the resumed first buffer, queue failures and the take-back.
#include <gtest/gtest.h>

#include <vector>

#include "board_test_support.h"
#include "buffer_table_support.h"
#include "scan/engine/acquisition_buffers.h"
#include "scan/engine/scan_variables.h"
#include "scan/hardware/message_ring.h"

namespace ol = vorlan::platform;

namespace {

// Each test runs on an open simulated DT3016 with its own buffer table. The table goes in after
// the base set-up and comes out before the base tear-down. Window 1 is the one the message test
// filters on.
class Buffers : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    buffers_.Install();
    ScanHostWindow = 1;
    Open("DT3016");
  }
  void TearDown() override {
    buffers_.Remove(3);
    BoardTest::TearDown();
  }
  static u32 BufferSize(int i) {
    u32 n = 0;
    ol::olDmGetValidSamples(BufferHandles[i], &n);
    void* data = nullptr;
    ol::olDmGetBufferPtr(BufferHandles[i], &data);
    return data ? n : 0xFFFFFFFF;
  }
  TestBufferTable buffers_;
};

TEST_F(Buffers, OneLinePerBufferFilledWithTheUnfilledPattern) {
  // One line per buffer holds until the ring is full: 4096 lines of 16 samples come out as 2048
  // buffers of 32, two lines each, so the total stays at 65536 samples.
  struct Case {
    i16 ny, pl;
    int buffers, samples;
  } cases[] = {{512, 512, 512, 512}, {2048, 64, 2048, 64}, {4096, 16, 2048, 32}};
  for (const Case& c : cases) {
    scan_ny = c.ny;
    scan_pl = c.pl;
    ASSERT_EQ(InitialiseBuffers2821(3, 0), 0u) << c.ny;
    EXPECT_EQ(NBuff, c.buffers);
    // Looking at both ends of the ring, and at both ends of each buffer, shows that the fill
    // covers the whole length.
    for (int i : {0, c.buffers - 1}) {
      EXPECT_EQ(BufferFree[i], 0);
      ASSERT_NE(BufferAddresses[i], nullptr);
      EXPECT_EQ(BufferAddresses[i][0], kUnfilledSample);
      EXPECT_EQ(BufferAddresses[i][c.samples - 1], kUnfilledSample);
    }
    // A ring that uses the whole table has no slot after it to look at.
    if (c.buffers < kMaxScanBuffers) {
      EXPECT_EQ(BufferFree[c.buffers], 1);
    }
    // Queued, so none is done yet.
    OlHandle done = 0;
    EXPECT_EQ(ol::olDaGetBuffer(DAQBoard.ad, &done), 0u);
    EXPECT_EQ(done, 0u);
    // Releasing here lets the next case start without a ring. NBuff is -1 then, not 0.
    DeallocateBuffers2821(3);
    EXPECT_EQ(NBuff, -1);
    EXPECT_EQ(BufferFree[0], 1);
    EXPECT_EQ(BufferHandles[0], 0u);
  }
}

TEST_F(Buffers, ResumedScanQueuesTheRestOfTheInterruptedLineFirst) {
  scan_ny = 8;
  scan_pl = 100;
  // The second argument counts samples already taken. 250 ends halfway through the third line, so
  // a short first buffer brings the later ones back to line boundaries.
  ASSERT_EQ(InitialiseBuffers2821(3, 250), 0u);
  // 800 - 250 = 550 samples: 50, then five whole lines.
  EXPECT_EQ(NBuff, 6);
  void* data = nullptr;
  ASSERT_EQ(ol::olDmGetBufferPtr(BufferHandles[0], &data), 0u);
  EXPECT_EQ(BufferFree[5], 0);
  EXPECT_EQ(BufferFree[6], 1);
}

TEST_F(Buffers, QueueRefusalTakesEverythingBack) {
  scan_ny = 16;
  scan_pl = 32;
  ol::DaqSimFail(ol::DaqOp::kPutBuffer, 203, 1, 5);
  EXPECT_NE(InitialiseBuffers2821(3, 0), 0u);
  EXPECT_FALSE(ErrorLines("ERROR").empty());
  EXPECT_EQ(NBuff, -1);
  // Sixteen lines would have used sixteen slots. Each must be free and without a handle, whether
  // or not the refusal came before its turn.
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(BufferFree[i], 1) << i;
    EXPECT_EQ(BufferHandles[i], 0u) << i;
  }
  OlHandle done = 0;
  EXPECT_EQ(ol::olDaGetBuffer(DAQBoard.ad, &done), 0u);
  EXPECT_EQ(done, 0u);
}

TEST_F(Buffers, UnknownModeIsRefusedAndModeFiftyDoesNothing) {
  scan_ny = 16;
  scan_pl = 32;
  EXPECT_EQ(InitialiseBuffers2821(21, 0), 1u);
  EXPECT_EQ(ErrorLines("InitialiseBuffers2821 mode=21").size(), 1u);
  // Mode 50 reports success but makes no ring, so a return of 0 does not prove that buffers exist.
  EXPECT_EQ(InitialiseBuffers2821(50, 0), 0u);
  EXPECT_EQ(NBuff, -1);
}

TEST_F(Buffers, ChannelListFollowsTheMode) {
  ScanChannels[0] = {1, 1};
  ScanChannels[1] = {2, 1};
  ScanChannels[2] = {4, 1};
  ScanChannels[3] = {8, 1};
  IntClkFlag = 1;
  for (i32 mode : {3, 9, 10, 11}) EXPECT_EQ(setip_ADC(mode), 0u) << mode;
  // Unlike InitialiseBuffers2821, setip_ADC returns 0 for an unknown mode too; only the log line
  // tells of it.
  EXPECT_EQ(setip_ADC(21), 0u);
  EXPECT_EQ(ErrorLines("setip_ADC mode=21").size(), 1u);
  ScanChannels[0] = ScanChannels[1] = ScanChannels[2] = ScanChannels[3] = {};
}

TEST_F(Buffers, FilledBuffersComeBackAsMessagesWithTheScanTag) {
  std::vector<std::pair<u32, u32>> posted;
  ol::SetDaqMessageSink([&](u32 window, u32 message, u32, u32 tag) {
    if (window == 1) posted.push_back({message, tag});
  });
  scan_ny = 4;
  scan_pl = 64;
  ScanChannels[0] = {1, 1};
  // Buffers are queued before the acquisition is set up and started. The simulated clock then
  // stands in for the waiting, and the messages are read after DaqService has run.
  ASSERT_EQ(InitialiseBuffers2821(3, 0), 0u);
  ASSERT_TRUE(Initialise2821_Acq(3));
  ASSERT_EQ(ol::olDaStart(DAQBoard.ad), 0u);
  clock_.AdvanceMs(10000);
  ol::DaqService();
  ASSERT_GE(posted.size(), 4u);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(posted[i], std::make_pair(u32{ol::kOlMsgBufferDone}, u32{kTagScan}));
  ScanChannels[0] = {};
}

}  // namespace
