// The profile dialogs through proclib's exports: the settings block kept
// per kind in the image's header, the computation of the profile record
// (lines, markers, roughness of the image and of an area) and the text
// files, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "image_ops_test_support.h"
#include "proc/interface/analysis_state.h"
#include "support/read_file.h"
#include "vorlan/proclib_files.h"
#include "vorlan/proclib_profiles.h"

namespace {

// Builds small images with known heights, runs the profile dialogs' exports on them and checks the
// record, the settings block in the header and the saved text. A Get export with second argument 1
// loads its line, markers or area from the block, and one with 0 computes again from the record
// and the markers set since. The Set exports write back to the image of the last Get, so a Get has
// to come first. That link is kept in the library between calls, hence the reset on both sides of
// each test.
class ProfileExports : public ImageOpsTest {
 protected:
  void SetUp() override {
    ImageOpsTest::SetUp();
    ResetProfileDialogs();
  }
  void TearDown() override {
    ResetProfileDialogs();
    ImageOpsTest::TearDown();
  }

  // A current topography of nx x ny pixels, `size` nm square, 0.001 nm per
  // raw unit from `offset`.
  ImageHeaderType* Topography(int nx, int ny, const std::vector<u16>& pixels, f32 size = 640,
                              f32 offset = 0) {
    ImageHeaderType* im = Source(nx, ny, pixels);
    // A lookup table that maps each value to itself.
    for (int i = 0; i < 256; ++i) im->lut[i] = static_cast<u8>(i);
    im->scanParamsValid = 1;
    im->scanSizeX = im->scanSizeY = size;
    im->source = 1;
    im->dataAtRaw0 = offset;
    // 65535 raw steps of 0.001 nm span 65.535 nm, so raw 1000 lies 1 nm above the offset and raw
    // 30000 lies 30 nm above it.
    im->dataAtRaw65535 = offset + 65.535f;
    return im;
  }
  static ProfileSettingsType Block(const ImageHeaderType* im) {
    ProfileSettingsType s;
    // The header keeps the settings as plain bytes, so they are copied out. The result is a
    // snapshot: changes to it reach the image only through SetBlock.
    std::memcpy(&s, im->profileSettings, sizeof s);
    return s;
  }
  static void SetBlock(ImageHeaderType* im, const ProfileSettingsType& s) {
    std::memcpy(im->profileSettings, &s, sizeof s);
  }
  // strtod stops at the first character that isn't part of a number, so a unit after the figure
  // does no harm. Text without a number reads as 0.
  static f64 Number(const HostString& text) { return std::strtod(text.c_str(), nullptr); }
  // The record is large: one per test on the heap.
  std::unique_ptr<wint_ProfileType> record_ = std::make_unique<wint_ProfileType>();
  wint_ProfileType& rec() { return *record_; }
};

TEST_F(ProfileExports, ASpectrumIsRefusedAndTheRecordUntouched) {
  SetCurrentData(Spectrum(nullptr));
  // Recognisable values, in the order x0, y0, x1, y1, show that a refused call leaves the record
  // alone.
  rec().settings.lines[0] = {1, 2, 3, 4};
  EXPECT_EQ(dl_GetSingleProfile(&rec(), 1), 1);
  EXPECT_EQ(Logged("Wrong type of image for this function"), 1u);
  EXPECT_EQ(rec().settings.lines[0].x1, 3);
  EXPECT_TRUE(rec().title.Empty());
}

TEST_F(ProfileExports, EachKindKeepsItsOwnLine) {
  ImageHeaderType* im = Topography(128, 128, Random(128, 128, 3));
  ProfileSettingsType s{};
  s.singleLine = {10, 20, 100, 20};
  s.multiLine = {50, 60, 70, 80};
  SetBlock(im, s);
  ASSERT_EQ(dl_GetSingleProfile(&rec(), 1), 0);
  EXPECT_EQ(rec().settings.lines[0].x1, 100);
  EXPECT_STREQ(rec().title.c_str(), "scan 7");
  // Changes just the record; dl_SetSingleProfile then stores the line in the header.
  rec().settings.lines[0] = {30, 40, 200, 40};
  dl_SetSingleProfile(&rec());
  // Fresh records are used for the later reads, so what they hold must have come from the header.
  auto multi = std::make_unique<wint_ProfileType>();
  ASSERT_EQ(dl_GetMultiProfile(multi.get(), 1), 0);
  EXPECT_EQ(multi->settings.lines[0].x0, 50);
  multi->settings.lines[0] = {1, 2, 3, 4};
  dl_SetMultiProfile(multi.get());
  auto again = std::make_unique<wint_ProfileType>();
  ASSERT_EQ(dl_GetSingleProfile(again.get(), 1), 0);
  EXPECT_EQ(again->settings.lines[0].x0, 30);
  EXPECT_EQ(again->settings.lines[0].x1, 200);
  EXPECT_EQ(again->settings.peaksShown, 0);
  EXPECT_EQ(again->settings.initialisedAs, 3u);
  EXPECT_EQ(Block(im).multiLine.x1, 3);
}

TEST_F(ProfileExports, TheExtraProfileStaysAcrossTheView) {
  ImageHeaderType* im = Topography(64, 64, Random(64, 64, 4));
  ProfileSettingsType s{};
  // The two ends lie on different rows, 20 and 30. The profile takes the row of the second end and
  // runs over the full width, 0 to 255.
  s.extraLine = {10, 20, 200, 30};
  SetBlock(im, s);
  ASSERT_EQ(dl_GetExtraProfile(&rec(), 1), 0);
  const ProfileLineEnds& e = rec().settings.lines[0];
  EXPECT_EQ(e.x0, 0);
  EXPECT_EQ(e.y0, 30);
  EXPECT_EQ(e.x1, 255);
  EXPECT_EQ(e.y1, 30);
  EXPECT_EQ(rec().spectrumLength, 256);
  EXPECT_FLOAT_EQ(rec().spectrum[0], 0);
}

TEST_F(ProfileExports, TheRoughnessAreaInPixelsAndInTheView) {
  ImageHeaderType* im = Topography(512, 256, Random(512, 256, 5));
  ASSERT_EQ(dl_GetRoughnessProfile(&rec(), 1), 0);
  const ProfileSettingsType block = Block(im);
  // An image without an area gets the middle half in both directions: 512 / 4 = 128 to 384 across
  // and 256 / 4 = 64 to 192 down. Reading the profile already stores it in the header.
  EXPECT_EQ(std::vector<int>(block.area, block.area + 4), (std::vector<int>{128, 64, 384, 192}));
  const std::int32_t* a = rec().settings.area;
  // Columns scale by nx, rows by ny.
  EXPECT_EQ(std::vector<int>(a, a + 4), (std::vector<int>{64, 64, 192, 192}));
  dl_SetRoughnessProfile(&rec());
  const ProfileSettingsType saved = Block(im);
  // Saving turns the view back into pixels, 64 * 512 / 256 = 128, so reading and saving leave the
  // area where it was.
  EXPECT_EQ(std::vector<int>(saved.area, saved.area + 4), (std::vector<int>{128, 64, 384, 192}));
  // Without a profile image the Set exports refuse.
  ResetProfileDialogs();
  dl_SetSingleProfile(&rec());
  EXPECT_EQ(Reports("dl_SetSingleProfile "), 1u);
}

TEST_F(ProfileExports, MarkersMeasureAlongLineOne) {
  Topography(128, 128, Random(128, 128, 6), 1000);
  ProfileSettingsType s{};
  s.singleLine = {0, 64, 255, 64};
  s.singleMarkerShown[0] = 1;
  SetBlock(GetCurrentData(), s);
  // Marker 1 isn't shown, so this text must survive the computation.
  rec().markerAngle[1].Assign("kept");
  ASSERT_EQ(dl_GetSingleProfile(&rec(), 1), 0);
  // The arguments are the marker, which of its two ends, and the position along the profile.
  dl_SetMarkerNx(0, 0, 0);
  dl_SetMarkerNx(0, 1, 255);
  // There is no marker 3: the call is reported with the marker and end it was given.
  dl_SetMarkerNx(3, 0, 9);
  EXPECT_EQ(Reports("dl_SetMarkerNx 3 0"), 1u);
  // The 0 keeps the markers just placed instead of loading them from the header again.
  ASSERT_EQ(dl_GetSingleProfile(&rec(), 0), 0);
  // Half the 1000 nm line, in micrometres.
  EXPECT_NEAR(Number(rec().markerLength[0]), 0.5, 0.01);
  EXPECT_STREQ(rec().markerLabels[3].c_str(), "[um]");
  EXPECT_EQ(rec().anglesValid, 1u);
  EXPECT_FALSE(rec().markerAngle[0].Empty());
  EXPECT_STREQ(rec().markerAngle[1].c_str(), "kept");
  // Other data keep the angle text as it was.
  GetCurrentData()->source = 2;
  rec().markerAngle[0].Assign("kept");
  ASSERT_EQ(dl_GetSingleProfile(&rec(), 0), 0);
  EXPECT_EQ(rec().anglesValid, 3u);
  EXPECT_STREQ(rec().markerAngle[0].c_str(), "kept");
}

TEST_F(ProfileExports, MultipleProfilesWriteTheirFiguresWithoutUnits) {
  Topography(64, 64, Random(64, 64, 7));
  ProfileSettingsType s{};
  s.multiLineShown[0] = s.multiLineShown[2] = 1;
  SetBlock(GetCurrentData(), s);
  ASSERT_EQ(dl_GetMultiProfile(&rec(), 1), 0);
  // The default line of a shown line that had none.
  EXPECT_EQ(rec().settings.lines[2].x0, 64);
  const std::string ra = rec().lineRa[0].c_str();
  EXPECT_FALSE(ra.empty());
  EXPECT_EQ(ra.find(' '), std::string::npos) << ra;
  EXPECT_TRUE(rec().lineRa[1].Empty());
  EXPECT_EQ(rec().settings.lineColours[0], 0x0000FFu);
}

TEST_F(ProfileExports, AreaFiguresAreSpreadsAndAFlatAreaReadsOne) {
  // Stripes of raw 0 and 1000 at 0.001 nm per raw unit above 1000 nm: Ra
  // is half the 1 nm step, whatever the value of raw 0.
  std::vector<u16> stripes(64 * 64);
  // The value changes from row to row: i / 64 is the row number, and even rows are 0.
  for (int i = 0; i < 64 * 64; ++i) stripes[i] = (i / 64) % 2 == 0 ? 0 : 1000;
  Topography(64, 64, stripes, 640, 1000);
  ASSERT_EQ(dl_GetRoughnessProfile(&rec(), 1), 0);
  // The mean lies midway between the two levels, so every pixel is 0.5 nm away from it. The 1000
  // nm offset cancels out.
  EXPECT_NEAR(Number(rec().whole[0]), 0.5, 1e-3);
  // The full distance between the two levels, 1000 * 0.001 nm.
  EXPECT_NEAR(Number(rec().whole[4]), 1.0, 1e-3);
  EraseAllItems();
  auto flat = std::make_unique<wint_ProfileType>();
  Topography(64, 64, std::vector<u16>(64 * 64, 30000));
  ASSERT_EQ(dl_GetRoughnessProfile(flat.get(), 1), 0);
  // The ratio is 1 to rounding (printed "1.000" below 1, "1.00" at 1).
  EXPECT_NEAR(Number(flat->whole[5]), 1.0, 1e-9);
  // A flat surface has just its base area, 640 nm * 640 nm = 409600, which is also why the ratio
  // is 1.
  EXPECT_STREQ(flat->whole[3].c_str(), "409600.0 nm");
  EXPECT_NEAR(Number(flat->selected[5]), 1.0, 1e-9);
  EXPECT_STREQ(flat->selected[0].c_str(), "0.000 nm");
}

TEST_F(ProfileExports, RoughnessFileByteForByte) {
  Topography(64, 64, std::vector<u16>(64 * 64, 30000));
  ASSERT_EQ(dl_GetRoughnessProfile(&rec(), 1), 0);
  // A new image's settings have the area present: the host clears it.
  rec().settings.areaPresent = 0;
  const std::filesystem::path path = home_ / "roughness.txt";
  ASSERT_EQ(dl_cm_SaveRoughnessProfileData(&rec(), path.string().c_str()), 1);
  const std::string text = ::ReadFile(path);
  const std::string head =
      std::string("Image Information\r\nRa[nm]\t0.000\r\nRzjis[nm]\t0.000\r\n") +
      "Rq[nm]\t0.000\r\nRz[nm]\t0.000\r\nS[nm" + dl_AreaUnits() +
      "]\t409600.0\r\nS Ratio\t1.000\r\n\r\n\r\n\r\n" + "Histogram and Bearing Ratio\r\n" +
      "Number\tZ Value[nm]\tHistogram\tBearing Ratio\r\n" + "000\t0.000\t0\t1.000\r\n";
  EXPECT_EQ(text.substr(0, head.size()), head);
  // 63 x 63 pixels (the last row and column left out) in bin 116.
  EXPECT_NE(text.find("\r\n116\t29.8\t3969\t1.000\r\n117\t"), std::string::npos);
  // The search starts 12 characters before the end and the pattern has 10, so a match means that
  // the file ends this way.
  EXPECT_NE(text.find("\t0.000\r\n\r\n", text.size() - 12), std::string::npos);
  EXPECT_EQ(text.find("Selected"), std::string::npos);
  // With the selected area present its figures and histogram follow.
  rec().settings.areaPresent = 1;
  ASSERT_EQ(dl_cm_SaveRoughnessProfileData(&rec(), path.string().c_str()), 1);
  const std::string more = ::ReadFile(path);
  EXPECT_NE(more.find("\r\n\r\nImage Information (Selected area)\r\nRa[nm]\t0.000\r\n"),
            std::string::npos);
  EXPECT_NE(more.find("Histogram and Bearing Ratio (Selected Area)\r\nNumber\tZ Value[nm]\t"
                      "Histogram\tBearing Ratio\r\n000\t   0\t1.000\r\n"),
            std::string::npos);
}

TEST_F(ProfileExports, SingleProfileFileHasAColumnPairPerShownLine) {
  Topography(64, 64, Random(64, 64, 8));
  ASSERT_EQ(dl_GetSingleProfile(&rec(), 1), 0);
  // A second line is added in the record alone. The call with 0 computes it without loading the
  // header's lines over it.
  rec().settings.lineShown[2] = 1;
  rec().settings.lines[2] = {0, 10, 200, 10};
  ASSERT_EQ(dl_GetSingleProfile(&rec(), 0), 0);
  const std::filesystem::path path = home_ / "single.txt";
  ASSERT_EQ(dl_cm_SaveSingleProfileData(&rec(), path.string().c_str()), 1);
  const std::string text = ::ReadFile(path);
  const std::string ra =
      std::string("Ra[nm]\t") + rec().lineRa[0].c_str() + "\t" + rec().lineRa[2].c_str() + "\t\r\n";
  EXPECT_EQ(text.find("Profile Information\r\n" + ra), 0u);
  // No marker is shown, so the row has its tabs but no figures.
  EXPECT_NE(text.find("\r\n\r\n\r\nMarker Information\r\nZ1[nm]\t\t\t\r\n"), std::string::npos);
  const std::string columns =
      "Number\tX[" +
      std::string(rec().xRange.c_str()).substr(std::string(rec().xRange.c_str()).find(' ') + 1) +
      "]\tZ[";
  EXPECT_NE(text.find("Z Profile\r\n" + columns), std::string::npos);
  // 512 rows, each with two X and Z pairs.
  const std::size_t last = text.find("\r\n511\t");
  ASSERT_NE(last, std::string::npos);
  // Starts after the two line-end characters of the match and stops before the next line end,
  // leaving row 511 alone.
  const std::string row = text.substr(last + 2, text.find("\r\n", last + 2) - last - 2);
  // One tab after the row number and three for each of the two shown lines make 7.
  EXPECT_EQ(std::count(row.begin(), row.end(), '\t'), 1 + 2 * 3);
  EXPECT_NE(text.find("\r\n\r\n\r\nHistogram and Bearing Ratio\r\n"), std::string::npos);
}

TEST_F(ProfileExports, ExtraFileWithoutSpectrumHasItsHeaderRowOnly) {
  Topography(64, 64, Random(64, 64, 9));
  ASSERT_EQ(dl_GetExtraProfile(&rec(), 1), 0);
  // Cleared after the profile was computed, so the export has no spectrum rows to write.
  rec().spectrumLength = 0;
  const std::filesystem::path path = home_ / "extra.txt";
  ASSERT_EQ(dl_cm_SaveExtraProfileData(&rec(), path.string().c_str()), 1);
  const std::string text = ::ReadFile(path);
  // The spectrum heading must be the very last text in the file, with no row after it.
  const std::string tail = "\r\n\r\nNumber\tWavelength\tPower Spectrum\r\n";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_EQ(text.find("\r\n\r\nZ Profile\r\n"), 0u);
  // A path that cannot be written gives 0.
  EXPECT_EQ(dl_cm_SaveExtraProfileData(&rec(), (home_ / "no" / "such" / "x.txt").string().c_str()),
            0);
}

}  // namespace
