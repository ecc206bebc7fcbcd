// Lines taken from acquisition buffers: the mode table on synthetic buffers
// (offline), and a whole scan on the simulated board with its messages
// forwarded through dl_DTScanMessages.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "base/acquisition_modes.h"
#include "base/cits_data_set.h"
#include "base/data_sources.h"
#include "base/image_header.h"
#include "board_test_support.h"
#include "buffer_table_support.h"
#include "scan/engine/acquisition_buffers.h"
#include "scan/engine/line_acquisition.h"
#include "scan/engine/scan_variables.h"
#include "scan/hardware/message_ring.h"
#include "vorlan/scanlib.h"

namespace ol = vorlan::platform;

namespace {

// Fixture of the line tests: SetUp installs a test buffer table and resets the engine, and
// TearDown undoes both. pixels_ owns the storage that item_->pixelData points at, so a test that
// grows pixels_ has to set the pointer again.
class Lines : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    buffers_.Install();
    // The message sink of the board scan below forwards messages for window 1, so the host window
    // gets the same number.
    ScanHostWindow = 1;
    item_.reset(new ImageHeaderType{});
    ScanEngine.Reset();
  }
  void TearDown() override {
    buffers_.Remove(3);
    ScanEngine.Reset();
    BoardTest::TearDown();
  }
  // Sets the scan's globals and the image header to the same size. The buffer length scan_pl is
  // width times averaging; a test whose buffers also carry bias planes overrides it afterwards.
  void Size(i16 nx, i16 ny, i16 pa) {
    scan_nx = nx;
    scan_ny = ny;
    scan_pa = pa;
    scan_pl = static_cast<i16>(nx * pa);
    // 0xEEEE marks a pixel that has not been written. The pointer is taken after assign, because
    // assign may move the storage.
    pixels_.assign(static_cast<size_t>(nx) * ny, 0xEEEE);
    item_->pixelData = pixels_.data();
    item_->nx = nx;
    item_->ny = ny;
  }
  TestBufferTable buffers_;
  std::unique_ptr<ImageHeaderType> item_;
  std::vector<u16> pixels_;
};

// Offline: each buffer holds raw samples 0x8000 + the sample index (signed
// pixel = index) with four channels interleaved sample by sample.
TEST_F(Lines, ModeTableOnSyntheticBuffers) {
  AllInternalFlag = 1;
  // With 8 samples per buffer, mode 9 puts the even samples (channel 0) in the left half and the
  // odd ones in the right half. Mode 10 gives the four channels a quarter of the line each: 0,4
  // then 1,5 then 2,6 then 3,7. Mode 23 leaves the last quarter zero, and mode 24 repeats channel
  // 1 in all four quarters.
  struct Case {
    i32 mode, channels;
    // Direction of channel 0: 1 stores its samples in order, 2 reverses them.
    i32 dir0;
    std::vector<u16> line;  // expected first line
  } cases[] = {
      {3, 1, 1, {0, 1, 2, 3, 4, 5, 6, 7}},  {3, 1, 2, {7, 6, 5, 4, 3, 2, 1, 0}},
      {9, 2, 1, {0, 2, 4, 6, 1, 3, 5, 7}},  {10, 4, 1, {0, 4, 1, 5, 2, 6, 3, 7}},
      {23, 4, 1, {0, 4, 1, 5, 2, 6, 0, 0}}, {24, 4, 1, {1, 5, 1, 5, 1, 5, 1, 5}},
  };
  for (const Case& c : cases) {
    Size(8, 4, 1);
    // The channels share the 8 pixels of a line: 8, 4 or 2 pixels each for 1, 2 or 4 channels.
    ChannelLineLength = static_cast<i16>(8 / c.channels);
    for (int i = 0; i < c.channels; ++i) ScanChannels[i] = {1, i == 0 ? c.dir0 : 1};
    // The counters run on from call to call and the case before left the mode at kScanAllPoints,
    // so all three are set back here.
    CurBufRecv = CurPointRecv = 0;
    ScanMode = kScanScanning;
    ASSERT_EQ(InitialiseBuffers2821(c.mode, 0), 0u);
    for (int b = 0; b < 4; ++b)
      for (int s = 0; s < 8; ++s) BufferAddresses[b][s] = static_cast<u16>(0x8000 + s + 8 * b);
    // A call returns the samples it took, 8. Four of them make the 32 points of the 8 x 4 image,
    // and the last one moves ScanMode to kScanAllPoints.
    for (int b = 0; b < 4; ++b) EXPECT_EQ(GetNewScanLine(item_.get(), c.mode), 8);
    EXPECT_EQ(std::vector<u16>(pixels_.begin(), pixels_.begin() + 8), c.line) << c.mode;
    EXPECT_EQ(CurPointRecv, 32);
    EXPECT_EQ(ScanMode.load(), kScanAllPoints);
    DeallocateBuffers2821(c.mode);
  }
  AllInternalFlag = 0;
}

TEST_F(Lines, MirrorImageWritesTheSecondHalfUpwards) {
  AllInternalFlag = 1;
  Size(512, 512, 1);
  ScanChannels[0] = {1, 1};
  ScanMode = kScanScanning;
  ASSERT_EQ(InitialiseBuffers2821(2, 0), 0u);
  // All samples of buffer b have the value b, so one pixel of a row tells which line landed there.
  for (int b = 0; b < 512; ++b)
    for (int s = 0; s < 512; ++s) BufferAddresses[b][s] = static_cast<u16>(0x8000 + b);
  for (int b = 0; b < 512; ++b) GetNewScanLine(item_.get(), 2);
  EXPECT_EQ(pixels_[0], 0);
  EXPECT_EQ(pixels_[255 * 512], 255);
  EXPECT_EQ(pixels_[511 * 512], 256);  // line 256 lands in the last line
  EXPECT_EQ(pixels_[510 * 512], 257);
  EXPECT_EQ(pixels_[256 * 512], 511);
  EXPECT_EQ(ScanMode.load(), kScanAllPoints);
  AllInternalFlag = 0;
}

TEST_F(Lines, RefusesAScanWithoutPixelsOrAveraging) {
  AllInternalFlag = 1;
  Size(8, 4, 1);
  ASSERT_EQ(InitialiseBuffers2821(3, 0), 0u);
  // Zero and negative averaging are both refused: the call returns 0 and, as checked at the end,
  // counts no points.
  for (i16 pa : {i16{0}, i16{-1}}) {
    scan_pa = pa;
    EXPECT_EQ(GetNewScanLine(item_.get(), 3), 0);
  }
  // Averaging is valid again, so the zero width alone causes the next refusal.
  scan_pa = 1;
  scan_nx = 0;
  EXPECT_EQ(GetNewScanLine(item_.get(), 3), 0);
  EXPECT_EQ(CurPointRecv, 0);
  scan_nx = 8;
  AllInternalFlag = 0;
}

TEST_F(Lines, OversizedBufferNeverWritesPastTheImage) {
  AllInternalFlag = 1;
  Size(8, 2, 1);
  ASSERT_EQ(InitialiseBuffers2821(3, 0), 0u);
  ScanMode = kScanScanning;
  // The image has 16 pixels and the buffer brings 8 samples, so the last 4 have no place.
  CurPointRecv = 12;  // only 4 pixels left
  // A guard value right behind the image shows a write past its end. push_back may move the
  // storage, so pixelData is set again.
  pixels_.push_back(0xABCD);
  item_->pixelData = pixels_.data();
  // The call still reports the whole buffer and ends the scan, but logs one error line about the
  // surplus.
  EXPECT_EQ(GetNewScanLine(item_.get(), 3), 8);
  EXPECT_EQ(pixels_.back(), 0xABCD);
  EXPECT_EQ(ScanMode.load(), kScanAllPoints);
  EXPECT_EQ(ErrorLines("GetNewScanLine cbr=").size(), 1u);
  AllInternalFlag = 0;
}

// Mapping (mode 11): every pixel is one topography sample, then one sample
// per bias plane; the planes of a current source are complemented.
TEST_F(Lines, MappingBufferFillsTopographyAndPlanes) {
  AllInternalFlag = 1;
  CITSHeaderType* set = AllocateCITSDataSet(2, 4, 2);
  ASSERT_NE(set, nullptr);
  SetMappingSet(item_.get(), set);
  // Copies the 8 pixels of plane q, both lines of 4, for comparison.
  const auto planes = [&](i32 q) {
    const u16* p = GetCITSImagePtr(set, q, 0);
    return std::vector<u16>(p, p + 8);
  };
  for (const i32 source : {src::kTopography, src::kLinearCurrent}) {
    CITSRecord(set, 0)->DataSource = static_cast<u32>(source);
    Size(4, 2, 1);
    CITSPlanes = 2;
    // Size set this to 4, but a mapping buffer holds 4 pixels of 3 samples each (topography and
    // two planes), hence 12.
    scan_pl = 12;
    // Refilled for each source, so values left by the first pass cannot satisfy the second.
    for (i32 q = 0; q < 2; ++q) std::fill_n(GetCITSImagePtr(set, q, 0), 8, u16{0xEEEE});
    CurBufRecv = CurPointRecv = 0;
    ScanMode = kScanScanning;
    ASSERT_EQ(InitialiseBuffers2821(acq::kSpsMapping, 0), 0u);
    // Pixel k takes sample 3k as topography, 3k + 1 for plane 0 and 3k + 2 for plane 1. Pixel 5,
    // in the second line, gets 15, 16 and 17.
    for (int b = 0; b < 2; ++b)
      for (int k = 0; k < 12; ++k) BufferAddresses[b][k] = static_cast<u16>(0x8000 + 12 * b + k);
    EXPECT_EQ(GetNewScanLine(item_.get(), acq::kSpsMapping), 12);
    EXPECT_EQ(GetNewScanLine(item_.get(), acq::kSpsMapping), 12);
    EXPECT_EQ(pixels_, (std::vector<u16>{0, 3, 6, 9, 12, 15, 18, 21}));
    // Expected plane values: unchanged for topography, all bits inverted for the current source,
    // so 1 becomes 0xFFFE.
    const auto plane = [&](std::vector<u16> v) {
      if (source == src::kLinearCurrent)
        for (u16& x : v) x = static_cast<u16>(~x);
      return v;
    };
    EXPECT_EQ(planes(0), plane({1, 4, 7, 10, 13, 16, 19, 22})) << source;
    EXPECT_EQ(planes(1), plane({2, 5, 8, 11, 14, 17, 20, 23})) << source;
    EXPECT_EQ(ScanMode.load(), kScanAllPoints);
    DeallocateBuffers2821(acq::kSpsMapping);
  }
  EXPECT_TRUE(ErrorLines("GetNewScamLine").empty());
  DeallocateCITSDataSet(set);
  SetMappingSet(item_.get(), nullptr);
  CITSPlanes = 0;
  AllInternalFlag = 0;
}

// Resuming after a spectroscopy point (mode 20): the first buffer fills the
// interrupted line from the point's column on (reversed there for a
// backward scan); the following buffers are whole lines.
TEST_F(Lines, ResumeFillsTheInterruptedLineFromItsColumn) {
  AllInternalFlag = 1;
  for (const i32 dir : {1, 2}) {
    Size(8, 3, 1);
    ScanChannels[0] = {1, dir};
    ScanMode = kScanScanning;
    ASSERT_EQ(InitialiseBuffers2821(20, 0), 0u);
    for (int b = 0; b < 2; ++b)
      for (int k = 0; k < 8; ++k) BufferAddresses[b][k] = static_cast<u16>(0x8000 + 10 * b + k);
    CurBufRecv = 0;
    CurPointRecv = 8;  // resumed at line 1
    // Columns 0 to 2 were filled before the interruption. Samples 3 to 7 of the buffer go into
    // columns 3 to 7, and samples 0 to 2 are dropped.
    RestartState.column = 3;
    EXPECT_EQ(GetNewScanLine(item_.get(), 20), 8);
    EXPECT_EQ(RestartState.column, 0) << "only the first buffer is offset";
    const std::vector<u16> first(pixels_.begin() + 8, pixels_.begin() + 16);
    if (dir == 1)
      EXPECT_EQ(first, (std::vector<u16>{0xEEEE, 0xEEEE, 0xEEEE, 3, 4, 5, 6, 7}));
    else
      EXPECT_EQ(first, (std::vector<u16>{0xEEEE, 0xEEEE, 0xEEEE, 7, 6, 5, 4, 3}));
    EXPECT_EQ(GetNewScanLine(item_.get(), 20), 8);
    EXPECT_EQ(pixels_[16], dir == 1 ? 10 : 17);
    EXPECT_EQ(pixels_[0], 0xEEEE) << "lines before the point untouched";
    // The first buffer counts as 8 points although it wrote 5 pixels: 8 + 8 + 8 = 24, the end of
    // the image.
    EXPECT_EQ(CurPointRecv, 24);
    EXPECT_EQ(ScanMode.load(), kScanAllPoints);
    DeallocateBuffers2821(20);
  }
  AllInternalFlag = 0;
}

// A 512 x 512 topography scan on the simulated board, the host's messages
// forwarded through the export; every line arrives, then state 128.
TEST_F(Lines, BoardScanBringsEveryLineIn) {
  Open("DT3016");
  IntClkFlag = 1;
  // Plays the host: messages 1124 to 1135 for its window go back into the library, where
  // LineArrived finds them.
  ol::SetDaqMessageSink([](u32 window, u32 message, u32 wparam, u32 lparam) {
    if (window == 1 && message >= 1124 && message <= 1135)
      dl_DTScanMessages(static_cast<i32>(message), static_cast<i32>(wparam),
                        static_cast<i32>(lparam));
  });
  Size(512, 512, 1);
  item_->clockPeriod = 0.01f;
  ScanSlots[0] = item_.get();
  ScanChannels[0] = {1, 1};
  ASSERT_EQ(InitialiseBuffers2821(3, 0), 0u);
  ASSERT_TRUE(Initialise2821_Acq(3));
  ASSERT_EQ(ol::olDaStart(DAQBoard.ad), 0u);
  ScanMode = kScanScanning;
  int rounds = 0;
  // The limit on rounds turns a scan that never finishes into a failed check instead of an endless
  // loop.
  while (ScanMode.load() == kScanScanning && rounds++ < 10000) {
    // The simulated clock has to move before DaqService can deliver buffers. The inner loop then
    // drains all lines that came in, since one step may bring several.
    clock_.AdvanceMs(65);
    ol::DaqService();
    while (LineArrived()) GetNewScanLine(item_.get(), 3);
  }
  EXPECT_EQ(ScanMode.load(), kScanAllPoints);
  EXPECT_EQ(CurPointRecv, 512 * 512);
  EXPECT_EQ(CurBufRecv, 512);
  // The sample was measured, not left at the fill pattern.
  int unfilled = 0;
  for (u16 v : pixels_) unfilled += v == 0xEEEE;
  EXPECT_EQ(unfilled, 0);
  // The slot points at an item the fixture frees, so it is emptied first.
  ScanSlots[0] = nullptr;
}

TEST_F(Lines, WrongTagIsReportedButHandledAndForeignMessagesStopTheScan) {
  Size(8, 4, 1);
  ScanMode = kScanScanning;
  OLInitMessageQueue(0, kTagScan, 0);
  // 8192 is 0x2000, which differs from the tag the queue was set up with. The mismatch is logged,
  // yet the line counts as arrived.
  dl_DTScanMessages(1127, 0, 8192);
  EXPECT_EQ(LineArrived(), 1);
  EXPECT_EQ(ErrorLines("LineArrived lParam=2000").size(), 1u);
  // 1124 is 0x464 and does not announce a line: LineArrived returns 0, logs the message and aborts
  // the scan.
  NotifyProc(1124, 0, kTagScan);
  EXPECT_EQ(LineArrived(), 0);
  EXPECT_EQ(ErrorLines("!!DATX msg=0x464").size(), 1u);
  EXPECT_EQ(ScanMode.load(), kScanAborted);
}

}  // namespace
