// Scan lines drawn into the live display as the host receives them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/cits_data_set.h"
#include "scan_display_support.h"

namespace {

// These tests feed scan lines to the live display and check what reaches the host, recorded in
// g_host as lines, markers and traces. A test sets the scan state in globals (mode, channels, raw
// lines, CurPointRecv), calls DrawAll or a line function, then compares rows, columns and grey
// values. CurLineProc counts the lines processed and CurPointRecv the points received, so a test
// that draws a line again must set CurLineProc back first. Earlier output stays in g_host until
// Clear.
class LiveDisplayTest : public ScanDisplayTest {
 protected:
  void Mode(u32 mode) { ScanCondition.acqMode = mode; }
  // Draws every line received so far.
  void DrawAll(ImageHeaderType* item) {
    // Integer division counts complete lines only: 12 points at scan_nx 4 are 3 lines. The guard
    // ends the loop after 5000 calls if CurLineProc stops advancing, so a failure shows up instead
    // of a hang.
    for (int guard = 0; guard < 5000 && CurLineProc < CurPointRecv / scan_nx; ++guard)
      DisplayNewScanLine(item);
  }
};

TEST_F(LiveDisplayTest, FlatLinesAreWhiteOrBlack) {
  ImageHeaderType* item = Item(8, 4);
  Mode(3);
  ScanChannels[0] = {1, 1};
  for (u32 display_mode : {1u, 2u, 4u}) {
    ScanCondition.displayMode = display_mode;
    SetLine(0, std::vector<i16>(8, 100));
    SetLine(1, std::vector<i16>(8, -100));
    // Each pass draws the same two lines again, so both the line counter and the recorded output
    // start afresh; 16 points are two lines of 8.
    CurLineProc = 0;
    CurPointRecv = 16;
    g_host.Clear();
    DrawAll(item);
    ASSERT_EQ(g_host.lines.size(), 2u) << display_mode;
    // A flat line has no range to stretch over, so modes 1 and 2 give 255 for the line at 100 and
    // 0 for the one at -100. For mode 4 only the number of lines is checked.
    if (display_mode != 4) {
      EXPECT_EQ(g_host.lines[0].pixels, std::vector<u8>(8, 255)) << display_mode;
      EXPECT_EQ(g_host.lines[1].pixels, std::vector<u8>(8, 0)) << display_mode;
    }
  }
  EXPECT_EQ(CurLineProc, 2);
}

TEST_F(LiveDisplayTest, LineFitRemovesTheSlopeAndStretches) {
  ImageHeaderType* item = Item(8, 2);
  Mode(3);
  ScanChannels[0] = {1, 1};
  ScanCondition.displayMode = 2;
  // A ramp is flat once its line is removed; a step is stretched end to end.
  SetLine(0, {0, 10, 20, 30, 40, 50, 60, 70});
  // A least-squares line through this step climbs 800 / 42, about 19 codes per pixel. It leaves
  // about -40 at pixel 3 and +40 at pixel 4, the two extremes, hence the comparison of step[3]
  // with step[4].
  SetLine(1, {0, 0, 0, 0, 100, 100, 100, 100});
  CurPointRecv = 16;
  DrawAll(item);
  ASSERT_EQ(g_host.lines.size(), 2u);
  EXPECT_EQ(g_host.lines[0].pixels, std::vector<u8>(8, 255));
  const auto& step = g_host.lines[1].pixels;
  EXPECT_EQ(*std::min_element(step.begin(), step.end()), 0);
  EXPECT_EQ(*std::max_element(step.begin(), step.end()), 255);
  EXPECT_LT(step[3], step[4]);
  // The extremes are those of the codes before the fit, gathered over both lines: 0 to 100, where
  // the ramp alone reaches 70.
  EXPECT_EQ(ScanRawMin[0], 0);
  EXPECT_EQ(ScanRawMax[0], 100);
  EXPECT_EQ(ScanRawMax2[0], 100);
  // Display mode 1 fits other sources to their own range.
  ScanChannels[0] = {16, 1};
  ScanCondition.displayMode = 1;
  CurLineProc = 0;
  g_host.Clear();
  DrawAll(item);
  EXPECT_EQ(g_host.lines[0].pixels.front(), 0);
  EXPECT_EQ(g_host.lines[0].pixels.back(), 255);
}

TEST_F(LiveDisplayTest, FixedScaleRemovesTheTilts) {
  // Zs 10 nm/V at PV 150: 1 nm is 3276.7 / 150 codes at gain 1.
  ScanChannels[0] = {1, 1};
  ScanCondition.adc.SetGainOffset(1, 0, 1);
  ScanCondition.displayMode = 4;
  ScanCondition.scanSize = 150.0;
  ScanCondition.tiltX = 45.0;       // 150 nm across a line
  ScanCondition.contrast = 1500.0;  // 32767 codes
  scan_ny = 4;
  std::vector<i16> line(8);
  // The ramp climbs 3276.7 codes over 8 pixels, which is 150 nm and so exactly the X tilt set
  // above. Once the tilt is removed, a constant near 16000 must remain.
  for (int k = 0; k < 8; ++k) line[k] = static_cast<i16>(std::lround(16000 + 3276.7 * k / 8));
  u16 out[8];
  DisplayLineTiltCorrected(0, 8, 2, line.data(), out);
  for (int k = 1; k < 8; ++k) EXPECT_NEAR(out[k], out[0], 3) << k;
  // The contrast of 1500 nm covers 32767 codes and fills the 16-bit output, so one code is about
  // two output counts and 15992.8 codes come out near 31986.
  EXPECT_NEAR(out[0], (16000 - 7.2) * 65535.0 / 32767.0, 4);
  // These extremes belong to the line after tilt removal; the raw ramp would span about 2867
  // codes.
  EXPECT_LE(ScanRawMaxL[0] - ScanRawMinL[0], 1);
  // The Y tilt moves each line by its share; values below zero clamp.
  ScanCondition.tiltX = 0.0;
  ScanCondition.tiltY = 45.0;
  const std::vector<i16> flat(8, 0);
  DisplayLineTiltCorrected(0, 8, 0, flat.data(), out);
  EXPECT_NEAR(out[0], 1638.35 * 2, 30) << "line 0 lies half the Y tilt below the middle";
  DisplayLineTiltCorrected(0, 8, 4, flat.data(), out);
  EXPECT_EQ(out[0], 0);
}

TEST_F(LiveDisplayTest, UpDownSecondHalfRisesFromTheMiddle) {
  ImageHeaderType* item = Item(4, 8);
  Mode(4);
  UpDownScan = 1;
  ScanChannels[0] = {1, 1};
  CurPointRecv = 32;
  DrawAll(item);
  std::vector<int> rows, marks;
  for (const auto& l : g_host.lines) rows.push_back(l.y);
  for (const auto& m : g_host.markers) marks.push_back(m.y);
  EXPECT_EQ(rows, (std::vector<int>{0, 1, 2, 3, 3, 2, 1, 0}));
  EXPECT_EQ(marks, rows);
  EXPECT_EQ(g_host.markers[0].kind, 3);
}

TEST_F(LiveDisplayTest, StepFactorsSubSampleLinesAndPixels) {
  ImageHeaderType* item = Item(8, 4);
  Mode(1);
  DispScaleX = 2;
  DispScaleY = 2;
  ScanChannels[0] = {16, 1};
  ScanCondition.displayMode = 1;
  SetLine(0, {0, 2, 4, 6, 8, 10, 12, 14});
  SetLine(1, {9, 9, 9, 9, 9, 9, 9, 9});
  SetLine(2, {0, 0, 0, 0, 10, 10, 20, 20});
  CurPointRecv = 32;
  DrawAll(item);
  // Lines skipped by the step factor still count as processed; otherwise the loop in DrawAll would
  // keep asking for them.
  EXPECT_EQ(CurLineProc, 4);
  ASSERT_EQ(g_host.lines.size(), 2u) << "every second line";
  EXPECT_EQ(g_host.lines[0].y, 0);
  EXPECT_EQ(g_host.lines[1].y, 1);
  EXPECT_EQ(g_host.lines[1].pixels, (std::vector<u8>{0, 0, 127, 255}));
}

TEST_F(LiveDisplayTest, MirrorAndChannelModesPlaceTheirLines) {
  {
    ImageHeaderType* item = Item(4, 512);
    Mode(2);
    ScanChannels[0] = {1, 1};
    CurLineProc = 255;
    CurPointRecv = 4 * 258;
    DrawAll(item);
    ASSERT_EQ(g_host.lines.size(), 3u);
    EXPECT_EQ(g_host.lines[0].y, 255);
    EXPECT_EQ(g_host.lines[1].y, 511);
    EXPECT_EQ(g_host.lines[2].y, 510);
  }
  {
    g_host.Clear();
    ImageHeaderType* item = Item(8, 2);
    Mode(9);
    ScanChannels[0] = {1, 1};
    ScanChannels[1] = {16, 1};
    CurLineProc = 0;
    CurPointRecv = 8;
    DrawAll(item);
    // One received line yields two drawn ones: each channel takes half of the 8 columns, at x = 0
    // and x = 4.
    ASSERT_EQ(g_host.lines.size(), 2u);
    EXPECT_EQ(g_host.lines[0].x, 0);
    EXPECT_EQ(g_host.lines[1].x, 4);
    ASSERT_EQ(g_host.markers.size(), 2u);
    EXPECT_EQ(g_host.markers[1].k, 1);
  }
  {
    g_host.Clear();
    ImageHeaderType* item = Item(8, 4);
    Mode(10);
    ChannelNy = 4;
    for (int c = 0; c < 4; ++c) ScanChannels[c] = {16, 1};
    CurLineProc = 1;
    CurPointRecv = 16;
    DrawAll(item);
    std::vector<std::pair<int, int>> at;
    for (const auto& l : g_host.lines) at.push_back({l.x, l.y});
    // The four channels form two columns and two rows of tiles. Channel c goes to x = 2 * (c % 2)
    // and y = 1 + 4 * (c / 2), where 1 is the scan line and 4 is ChannelNy.
    EXPECT_EQ(at, (std::vector<std::pair<int, int>>{{0, 1}, {2, 1}, {0, 5}, {2, 5}}));
    EXPECT_EQ(Reported("DisplayNewScanLine"), 0u);
    DispScaleX = 2;
    CurLineProc = 1;
    DrawAll(item);
    EXPECT_EQ(Reported("DisplayNewScanLine mode=10 DispScaleX=2 DispScaleY=1"), 1u);
  }
}

TEST_F(LiveDisplayTest, SuspendedDrawingOnlyCountsAndUnknownModesAreReported) {
  ImageHeaderType* item = Item(4, 4);
  Mode(3);
  ScanDisplayDisabled = 1;
  CurPointRecv = 12;
  // One call while drawing is suspended moves the counter over all 3 waiting lines, so they are
  // not drawn later when drawing resumes.
  DisplayNewScanLine(item);
  EXPECT_EQ(CurLineProc, 3);
  EXPECT_TRUE(g_host.lines.empty());

  ScanDisplayDisabled = 0;
  Mode(19);
  CurPointRecv = 16;
  DisplayNewScanLine(item);
  EXPECT_EQ(CurLineProc, 4) << "the line counts as processed";
  EXPECT_EQ(Reported("DisplayNewScanLine mode = 19"), 1u);
}

TEST_F(LiveDisplayTest, OscilloscopeTraceOnlyWhenItShowsTheSource) {
  ImageHeaderType* item = Item(8, 2);
  Mode(3);
  ScanChannels[0] = {1, 1};
  CurPointRecv = 8;
  LiveDisplayLinks links;
  // The unary plus turns the captureless lambda into a plain function pointer, the form the link
  // table holds.
  links.oscilloscope_shows = +[](i32 source) { return source == 1; };
  links.oscilloscope_convert = +[](const i16*, f32* out, i32, i32 n, i32, i32, i32) {
    for (i32 k = 0; k < n; ++k) out[k] = 0.0f;
    return 0;
  };
  SetLiveDisplayLinks(links);
  DrawAll(item);
  EXPECT_EQ(g_host.traces, (std::vector<int>{8}));
  ScanChannels[0] = {16, 1};
  CurPointRecv = 16;
  DrawAll(item);
  // The second line comes from source 16, which the oscilloscope does not show, so the trace count
  // stays at 1.
  EXPECT_EQ(g_host.traces.size(), 1u);
}

TEST_F(LiveDisplayTest, LinesWiderThanTheDisplayAreCut) {
  DisplayState.displayedWidth = 4;
  const u16 values[8] = {0, 0x100, 0x200, 0x300, 0x400, 0x500, 0x600, 0x700};
  DisplayImageDataTypeLine2(3, values, 2, 8, 0);
  // The last column asked for is 2 + 8 - 1 = 9, beyond a display 4 pixels wide. The line is then
  // drawn from column 0 with its first 4 values, each shown by its high byte.
  EXPECT_EQ(Reported("DisplayImageDataTypeLine2 xe=9 NPixelsX=4"), 1u);
  ASSERT_EQ(g_host.lines.size(), 1u);
  EXPECT_EQ(g_host.lines[0].pixels, (std::vector<u8>{0, 1, 2, 3}));
  EXPECT_EQ(g_host.lines[0].x, 0);
}

}  // namespace

namespace {

TEST_F(LiveDisplayTest, MappingLineShowsTheTopographyAndPlanesAsAMontage) {
  ImageHeaderType* item = Item(4, 2);
  Mode(11);
  ScanCondition.displayMode = 1;  // spectroscopy lines stretched over their range
  ScanChannels[0] = {1, 1};
  ScanChannels[1] = {4, 1};
  SetLine(0, {0, 10, 20, 30});
  CITSHeaderType* set = AllocateCITSDataSet(4, 4, 2);
  ASSERT_NE(set, nullptr);
  for (int q = 0; q < 4; ++q)
    for (int x = 0; x < 4; ++x)
      GetCITSImagePtr(set, q, 0)[x] = static_cast<u16>(100 * q + (q == 1 ? 3 - x : x));
  item->mappingSetData = set;  // topography first, then the planes in order
  ScanPlanes = 4;
  LiveDisplayPlanes = 4;
  MontageAcross = 2;
  MontageDown = 2;
  CurPointRecv = 4;
  DrawAll(item);

  // Cells 3 and 2 (planes 2 and 1) in the second montage row, then cells 1
  // and 0 (plane 0 and the topography) in the first.
  ASSERT_EQ(g_host.lines.size(), 2u);
  EXPECT_EQ(g_host.lines[0].y, 2);
  EXPECT_EQ(g_host.lines[1].y, 0);
  const std::vector<u8>& first = g_host.lines[1].pixels;
  const std::vector<u8>& second = g_host.lines[0].pixels;
  ASSERT_EQ(first.size(), 8u);
  EXPECT_LT(first[4], first[7]);    // plane 0 rising
  EXPECT_GT(second[0], second[3]);  // plane 1 falling
  EXPECT_LT(second[4], second[7]);  // plane 2 rising
  // Each plane record keeps its line's raw extremes; channel 1 spans them all.
  EXPECT_EQ(CITSRecord(set, 1)->AdcLow, 100);
  EXPECT_EQ(CITSRecord(set, 1)->AdcHigh, 103);
  EXPECT_EQ(ScanRawMin[1], 0);
  EXPECT_EQ(ScanRawMax[1], 303);  // plane 3 is scaled though not shown
  // A line marker per montage row and one at the border between the rows.
  std::vector<std::pair<int, int>> markers;
  for (const auto& m : g_host.markers) markers.push_back({m.kind, m.y});
  // Kind 3 marks the current line in each montage row, in drawing order; kind 32 is the border at
  // y = 2.
  EXPECT_EQ(markers, (std::vector<std::pair<int, int>>{{3, 2}, {3, 0}, {32, 2}}));
  DeallocateCITSDataSet(set);
  // The item must not keep pointing at the freed set, and the montage globals return to a single
  // plane for the tests that follow.
  item->mappingSetData = nullptr;
  ScanPlanes = 1;
  MontageAcross = MontageDown = 1;
}

}  // namespace
