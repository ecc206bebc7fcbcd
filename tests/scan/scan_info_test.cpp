// The scan information and status blocks as the host receives them.
#include <gtest/gtest.h>

#include <string>

#include "scan/engine/scan_module.h"
#include "scan_display_support.h"

namespace {

// Sets the scan state by hand, calls ShowScanInfo and reads the blocks that arrive in g_host. Its
// first argument selects the action: 1 starts afresh with the given texts, and 0 refreshes from
// the current state, which works only after a 1. The information block goes out when its content
// changed, the status block on each accepted call once started. Counts for macros, LMC and point
// spectroscopy come from links that a test installs with SetScanObjectLinks.
class ScanInfoTest : public ScanDisplayTest {};

// Makes a string of the field, so that EXPECT_EQ compares characters and not addresses. The field
// must end with a zero.
std::string Text(const char* field) { return field; }

TEST_F(ScanInfoTest, SentOnlyWhenChangedStatusAlways) {
  ScanMode = kScanIdle;
  ShowScanInfo(0, nullptr, nullptr, nullptr);
  EXPECT_TRUE(g_host.info.empty()) << "a refresh before the reset through 1 does nothing";
  EXPECT_TRUE(g_host.status.empty());

  ShowScanInfo(1, "hello", nullptr, "x");
  ASSERT_EQ(g_host.info.size(), 1u);
  EXPECT_EQ(Text(g_host.info[0].statusText), "hello");
  EXPECT_EQ(Text(g_host.info[0].extraText), "x");
  EXPECT_EQ(g_host.info[0].state1, 1);
  EXPECT_EQ(g_host.info[0].state2, 3);
  EXPECT_EQ(g_host.info[0].state3, 3);

  // The first refresh replaces "hello" with the text of the idle state and is sent; the second
  // finds the same content.
  ShowScanInfo(0, nullptr, nullptr, nullptr);
  ShowScanInfo(0, nullptr, nullptr, nullptr);
  EXPECT_EQ(g_host.info.size(), 2u) << "two refreshes with no change send once";
  // One status block from the call with 1 and one from each of the two refreshes.
  EXPECT_EQ(g_host.status.size(), 3u);
  EXPECT_EQ(Text(g_host.info[1].statusText), "SPM inactive at present.     ");
  EXPECT_EQ(Text(g_host.info[1].columnTitle[2]), "Line Min");

  // Only the frame text depends on this here, and that is enough for the block to be sent again.
  StopAtEndOfScan = 1;
  ShowScanInfo(0, nullptr, nullptr, nullptr);
  ASSERT_EQ(g_host.info.size(), 3u);
  EXPECT_EQ(Text(g_host.info[2].frameText), "Grab frame");

  ShowScanInfo(7, nullptr, nullptr, nullptr);
  EXPECT_EQ(Reported("ShowScanInfo"), 1u);
  EXPECT_EQ(g_host.status.size(), 4u) << "a bad request sends nothing";
}

TEST_F(ScanInfoTest, StatusTextsKeepTheirTrailingBlanks) {
  // The grab count matters only in the repeat state, where 3 selects the second text and appears
  // in it. Mode 4 is no known state and gets the text for invalid modes.
  struct Case {
    i32 mode;
    i32 grab;
    const char* text;
  } cases[] = {
      {kScanIdle, 0, "SPM inactive at present.     "},
      {kScanScanning, 0, "Scan in progress.            "},
      {kScanPaused, 0, "Scan paused.                 "},
      {kScanAborted, 0, "Scan aborted.                "},
      {kScanFinished, 0, "Scan finished.               "},
      {kScanAllPoints, 0, "Scan finished. Displaying.   "},
      {kScanNoise, 0, "Noise Analysis               "},
      {kScanNoiseAborting, 0, "Abort Noise Analysis.        "},
      {kScanVectorLitho, 0, "Vector Lithography Mode      "},
      {kScanRepeat, 0, "Repeat.                      "},
      {kScanRepeat, 3, "Grab And Repeat (3).            "},
      {4, 0, "Invalid scan mode encountered"},
  };
  ShowScanInfo(1, nullptr, nullptr, nullptr);
  for (const Case& c : cases) {
    ScanMode = c.mode;
    GrabRepeatCount = c.grab;
    ShowScanInfo(0, nullptr, nullptr, nullptr);
    // back() is the last block sent, not necessarily one from this call. All texts in the table
    // differ, so each refresh does send one.
    EXPECT_EQ(Text(g_host.info.back().statusText), c.text) << c.mode;
  }
  ScanMode = kScanNoise;
  ShowScanInfo(0, nullptr, nullptr, nullptr);
  // Noise analysis renames columns 2 and 3; column 2 is "Line Min" in the idle state.
  EXPECT_EQ(Text(g_host.info.back().columnTitle[2]), "Average");
  EXPECT_EQ(Text(g_host.info.back().columnTitle[3]), "RMS Noise");
}

TEST_F(ScanInfoTest, MacroLmcAndPointSpectroscopyTexts) {
  ScanObjectLinks links;
  // Returning true makes the two numbers count: 2 and 5 turn the plain progress text into "Scan
  // 2/5".
  links.macro_repetition = +[](i32* c, i32* t) {
    *c = 2;
    *t = 5;
    return true;
  };
  SetScanObjectLinks(links);
  ShowScanInfo(1, nullptr, nullptr, nullptr);
  ScanMode = kScanScanning;
  ShowScanInfo(0, nullptr, nullptr, nullptr);
  EXPECT_EQ(Text(g_host.info.back().statusText), "Scan 2/5 in progress.        ");

  // Remaining LMC points take the place of the ordinary scan text, while the macro's 2/5 is kept.
  // The received count then comes from lmc_lines.
  links.lmc_points_left = +[] { return 4; };
  links.lmc_lines = +[] { return 12; };
  SetScanObjectLinks(links);
  ShowScanInfo(0, nullptr, nullptr, nullptr);
  EXPECT_EQ(Text(g_host.info.back().statusText), "LMC Scan 2/5.        ");
  EXPECT_EQ(Text(g_host.info.back().receivedText), "Received   12");

  // The LMC links are still set, so this also checks that remaining point spectroscopy goes before
  // LMC.
  links.psps_points_left = +[] { return 1; };
  links.psps_point_count = +[] { return 7; };
  SetScanObjectLinks(links);
  ShowScanInfo(0, nullptr, nullptr, nullptr);
  EXPECT_EQ(Text(g_host.info.back().statusText), "Prepare for SPS scan.   ");
  EXPECT_EQ(Text(g_host.info.back().receivedText), "Received    7");
}

TEST_F(ScanInfoTest, DisplayingStateWaitsForEvenLineCounts) {
  Item(8, 10);
  ScanMode = kScanAllPoints;
  // 80 points at 8 per line are the 10 received lines expected below.
  CurPointRecv = 80;
  ShowScanInfo(1, nullptr, nullptr, nullptr);
  // The baseline for the odd and even checks: 3 processed lines must not add a block, 4 must add
  // one.
  const size_t sent = g_host.info.size();
  CurLineProc = 3;
  ShowScanInfo(0, nullptr, nullptr, nullptr);
  EXPECT_EQ(g_host.info.size(), sent) << "an odd line count leaves the block as it was";
  CurLineProc = 4;
  ShowScanInfo(0, nullptr, nullptr, nullptr);
  ASSERT_EQ(g_host.info.size(), sent + 1);
  EXPECT_EQ(Text(g_host.info.back().statusText), "Scan finished. Displaying.   ");
  EXPECT_EQ(Text(g_host.info.back().receivedText), "Received   10");
  EXPECT_EQ(Text(g_host.info.back().processedText), "Processed    4");
}

TEST_F(ScanInfoTest, SpectroscopyPointsAreListedWithinTheField) {
  // The third value alternates between 0 and 1; a 1 puts a star before the point, as on the second
  // one.
  for (int k = 0; k < kSPSPointListSize; ++k)
    SPSPointList[k] = {static_cast<i16>(100 + k), static_cast<i16>(200 + k),
                       static_cast<i16>(k % 2)};
  ShowScanInfo(1, nullptr, nullptr, nullptr);
  ScanMode = kScanPaused;
  ShowScanInfo(0, nullptr, nullptr, nullptr);
  const std::string text = g_host.info.back().spsPointText;
  // Finding the text at position 0 means that the field begins with it.
  EXPECT_EQ(text.rfind("SPS points:  (100,200)  *(101,201)  ", 0), 0u) << text;
  // The heading has 13 characters and the ten points need 5 x 11 + 5 x 12 more, 128 in all. The
  // cut leaves 79 and the closing zero.
  EXPECT_EQ(text.size(), 79u) << "ten points are cut at the end of the field";
  EXPECT_EQ(g_host.info.back().state1, 1) << "nothing past the field was touched";
  ClearSPSPointList();
  ShowScanInfo(0, nullptr, nullptr, nullptr);
  // With no points the heading disappears too.
  EXPECT_STREQ(g_host.info.back().spsPointText, "");
}

TEST_F(ScanInfoTest, ValueColumnsByDataSource) {
  Item(8, 4);
  ScanMode = kScanScanning;
  CurPointRecv = 16;
  CurLineProc = 0;
  // The first number is the data source: 1 is shown as height and 16 as volts, while 3 has no
  // unit. The fourth channel stays unset.
  ScanChannels[0] = {1, 1};
  ScanChannels[1] = {16, 1};
  ScanChannels[2] = {3, 1};
  ScanCondition.adc.SetGainOffset(1, 0, 1);
  // Topography: 32767 codes = 10 V = 1500 nm at Zs 10 and PV 150.
  ScanRawMinL[0] = 0;
  // The limits ending in L feed the converted columns, the ones without it the raw columns.
  ScanRawMaxL[0] = 32767;
  ScanRawMin[0] = -5;
  ScanRawMax[0] = 5;
  ScanRawMinL[1] = -16384;
  ScanRawMaxL[1] = 16384;
  ShowScanInfo(1, nullptr, nullptr, nullptr);
  ShowScanInfo(0, nullptr, nullptr, nullptr);
  // This reference is valid only until the next information block is added, as the vector may then
  // move. The checks after the second refresh therefore call back() again.
  const ScanInfoBlock& b = g_host.info.back();
  EXPECT_EQ(Text(b.unit[0]), "um");
  // 1500 nm is above 1000 nm and so is shown as 1.5 um.
  EXPECT_NEAR(b.maxValue[0], 1.5, 1e-3);
  EXPECT_EQ(b.minValue[0], 0.0);
  // Raw limits are shifted by 0x8000 to be unsigned: -5 becomes 0x7FFB and 5 becomes 0x8005.
  EXPECT_EQ(b.rawMin[0], 0x8000 - 5);
  EXPECT_EQ(b.rawMax[0], 0x8000 + 5);
  EXPECT_EQ(Text(b.unit[1]), "V");
  // 16384 of 32767 codes is half of 10 V.
  EXPECT_NEAR(b.minValue[1], -5.0, 1e-3);
  EXPECT_NEAR(b.maxValue[1], 5.0, 1e-3);
  // An unknown source shows a question mark and is reported; an unused channel has an empty unit
  // and no report.
  EXPECT_EQ(Text(b.unit[2]), "?");
  EXPECT_EQ(Reported("ShowScanInfo source=3"), 1u);
  EXPECT_EQ(Text(b.unit[3]), "");
  const ScanStatusBlock& s = g_host.status.back();
  EXPECT_EQ(s.channel[0].state, 1);
  EXPECT_EQ(Text(s.channel[1].unit), "V");
  EXPECT_EQ(s.channel[0].gauge, -1024) << "no readings to place the gauge between";

  // Under 1000 nm the height stays in nm; the gauge sits between readings.
  ScanRawMaxL[0] = 16384;
  GaugeReadingLinks gauge;
  gauge.latest1 = +[](i32, i32, i32, i32) { return 10.0f; };
  gauge.latest2 = +[](i32, i32, i32, i32) { return -10.0f; };
  SetGaugeReadingLinks(gauge);
  ShowScanInfo(0, nullptr, nullptr, nullptr);
  EXPECT_EQ(Text(g_host.info.back().unit[0]), "nm");
  // 16384 of 32767 codes is half of 1500 nm, about 750.
  EXPECT_NEAR(g_host.info.back().maxValue[0], 750.0, 0.1);
  EXPECT_EQ(g_host.status.back().channel[1].gauge, 0)
      << "a centred line puts the gauge in the middle";
}

}  // namespace
