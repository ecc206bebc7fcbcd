// The four profile text files byte for byte: a profile record
// filled by hand with known texts and arrays, each writer run on it, and
// the whole file compared with the Part's rows, every line ended by CR LF.
// The files follow the Part's own examples: a single profile with lines 1
// and 3 shown, a multiple profile without a shown line, the extra profile
// with and without its power spectrum, and the roughness file with and
// without its selected area.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "image_ops_test_support.h"
#include "proc/imaging/profile_files.h"
#include "support/read_file.h"
#include "vorlan/profile_records.h"

namespace {

class ProfileFiles : public ImageOpsTest {
 protected:
  void SetUp() override {
    ImageOpsTest::SetUp();
    // A topography of 0 to 65.535 nm: the histogram's Z values in nm.
    image_ = Source(8, 8, std::vector<u16>(64, 0));
    image_->scanParamsValid = 1;
    image_->scanSizeX = image_->scanSizeY = 100;
    image_->source = 1;
    image_->dataAtRaw0 = 0;
    image_->dataAtRaw65535 = 65.535f;
    Fill(*record_);
  }

  // Every text and array the writers read, with values whose decimals are
  // known: lines 1 and 3 (indices 0 and 2) shown.
  static void Fill(wint_ProfileType& r) {
    r.settings.lineShown[0] = 1;
    r.settings.lineShown[2] = 1;
    const char* whole[6] = {"1.23 nm", "4.56 nm", "0.789 nm", "1024 nm", "7.00 nm", "1.002"};
    const char* selected[6] = {"2.5 nm", "3.5 nm", "0.5 nm", "256 nm", "6.0 nm", "1.010"};
    for (int i = 0; i < 6; ++i) {
      r.whole[i].Assign(whole[i]);
      r.selected[i].Assign(selected[i]);
    }
    const char* labels[5] = {"[nm]", "[nm]", "[nm]", "[nm]", "[nm]"};
    for (int k = 0; k < 5; ++k) r.lineLabels[k].Assign(labels[k]);
    for (int i = 0; i < kProfileLines; ++i) {
      const std::string n = std::to_string(i + 1);
      r.lineRa[i].Assign(("0.1" + n).c_str());
      r.lineRzjis[i].Assign(("0.2" + n).c_str());
      r.lineRq[i].Assign(("0.3" + n).c_str());
      r.lineRz[i].Assign(("0.4" + n).c_str());
      r.lineLength[i].Assign(("5" + n).c_str());
    }
    const char* marker_labels[5] = {"[nm]", "[nm]", "[nm]", "[nm]", "[deg]"};
    for (int k = 0; k < 5; ++k) r.markerLabels[k].Assign(marker_labels[k]);
    for (int m = 0; m < kProfileMarkerPairs; ++m) {
      const std::string n = std::to_string(m + 1);
      r.markerZ1[m].Assign(("1." + n).c_str());
      r.markerZ2[m].Assign(("2." + n).c_str());
      r.markerZ1Z2[m].Assign(("3." + n).c_str());
      r.markerLength[m].Assign(("4" + n).c_str());
      r.markerAngle[m].Assign(("-" + n + ".5").c_str());
    }
    // X = normalised X x 10, Z = normalised Z x 2 + 1.5.
    r.xRange.Assign("10.0 nm");
    r.zRange.Assign("2.00 nm");
    r.zMin = 1.5f;
    for (int j = 0; j < kProfileSamples; ++j) {
      r.x[0][j] = 0.5f;    // 5.00
      r.z[0][j] = 0.25f;   // 2.00
      r.x[2][j] = 0.25f;   // 2.50
      r.z[2][j] = 4.75f;   // 11.0
      r.x[1][j] = 0.875f;  // not shown
    }
    r.x[0][1] = 0.0125f;  // 0.125
    r.x[2][511] = 10.0f;  // 100.0
    // Whole histogram: 4 bins over 0 to 65.535 nm.
    r.histogramLength = 4;
    const float counts[4] = {3, 0, 7, 1}, bearing[4] = {1.0f, 0.75f, 0.75f, 0.125f};
    for (int k = 0; k < 4; ++k) {
      r.histogram[k] = counts[k];
      r.bearing[k] = bearing[k];
    }
    r.areaHistogramLength = 2;
    r.areaHistogram[0] = 5;
    r.areaHistogram[1] = 12;
    r.areaBearing[0] = 1.0f;
    r.areaBearing[1] = 0.5f;
    r.spectrumLength = 3;
    r.spectrumStep.Assign("8");
    r.spectrum[0] = 1.0f;
    r.spectrum[1] = 0.5f;
    r.spectrum[2] = 0.25f;
  }

  // The file the writer made, or "" when it returned 0.
  template <typename Writer>
  std::string Written(Writer writer) {
    const std::filesystem::path path = home_ / "profile.txt";
    std::filesystem::remove(path);
    if (writer(path.string().c_str()) != 1) return "";
    return ::ReadFile(path);
  }

  // "\n" as the file holds it.
  static std::string Lines(const std::string& text) {
    std::string out;
    for (char c : text) {
      if (c == '\n') out += '\r';
      out += c;
    }
    return out;
  }

  // The Z profile section: its header over the shown lines and 512 rows.
  static std::string ZProfile(bool shown) {
    std::string text = "\n\nZ Profile\nNumber\t";
    if (shown) text += "X[nm]\tZ[nm]\t\tX[nm]\tZ[nm]\t\t";
    text += "\n";
    for (int j = 0; j < kProfileSamples; ++j) {
      char row[8];
      std::snprintf(row, sizeof row, "%03d\t", j);
      text += row;
      if (shown) {
        text += j == 1 ? "0.125\t2.00\t\t" : "5.00\t2.00\t\t";
        text += j == 511 ? "100.0\t11.0\t\t" : "2.50\t11.0\t\t";
      }
      text += "\n";
    }
    return text;
  }

  static constexpr const char* kProfileInformation =
      "Profile Information\n"
      "Ra[nm]\t0.11\t0.13\t\n"
      "Rzjis[nm]\t0.21\t0.23\t\n"
      "Rq[nm]\t0.31\t0.33\t\n"
      "Rz[nm]\t0.41\t0.43\t\n"
      "Len[nm]\t51\t53\t\n";
  static constexpr const char* kMarkerInformation =
      "\n\nMarker Information\n"
      "Z1[nm]\t1.1\t1.2\t1.3\n"
      "Z2[nm]\t2.1\t2.2\t2.3\n"
      "Z1Z2[nm]\t3.1\t3.2\t3.3\n"
      "Len[nm]\t41\t42\t43\n"
      "Angle[deg]\t-1.5\t-2.5\t-3.5\n";
  static constexpr const char* kHistogram =
      "\n\nHistogram and Bearing Ratio\n"
      "Number\tZ Value[nm]\tHistogram\tBearing Ratio\n"
      "000\t0.000\t3\t1.000\n"
      "001\t21.8\t0\t0.750\n"
      "002\t43.7\t7\t0.750\n"
      "003\t65.5\t1\t0.125\n"
      "\n";
  static constexpr const char* kImageInformation =
      "Image Information\n"
      "Ra[nm]\t1.23\n"
      "Rzjis[nm]\t4.56\n"
      "Rq[nm]\t0.789\n"
      "Rz[nm]\t7.00\n"
      "S[nm^2]\t1024\n"
      "S Ratio\t1.002\n"
      "\n";

  ImageHeaderType* image_ = nullptr;
  std::unique_ptr<wint_ProfileType> record_ = std::make_unique<wint_ProfileType>();
};

TEST_F(ProfileFiles, SingleProfileWithLinesOneAndThree) {
  const std::string expected =
      Lines(std::string(kProfileInformation) + kMarkerInformation + ZProfile(true) + kHistogram);
  EXPECT_EQ(Written([&](const char* p) { return SaveSingleProfileData(image_, record_.get(), p); }),
            expected);
}

TEST_F(ProfileFiles, MultipleProfileWithoutAShownLine) {
  record_->settings.lineShown[0] = record_->settings.lineShown[2] = 0;
  const std::string expected = Lines(std::string(kImageInformation) +
                                     "Profile Information\nRa[nm]\t\nRzjis[nm]\t\nRq[nm]\t\n"
                                     "Rz[nm]\t\nLen[nm]\t\n" +
                                     ZProfile(false));
  EXPECT_EQ(
      Written([&](const char* p) { return SaveMultiProfileData(image_, record_.get(), p, "^2"); }),
      expected);
}

TEST_F(ProfileFiles, ExtraProfileWithAndWithoutItsPowerSpectrum) {
  const std::string spectrum =
      "Number\tWavelength\tPower Spectrum\n"
      "000\t0\t1\n"
      "001\t4\t0.5\n"
      "002\t8\t0.25\n";
  auto write = [&](const char* p) { return SaveExtraProfileData(image_, record_.get(), p); };
  EXPECT_EQ(Written(write), Lines(ZProfile(true) + kHistogram + spectrum));
  record_->spectrumLength = 0;
  EXPECT_EQ(Written(write),
            Lines(ZProfile(true) + kHistogram + "Number\tWavelength\tPower Spectrum\n"));
}

TEST_F(ProfileFiles, RoughnessWithAndWithoutTheSelectedArea) {
  auto write = [&](const char* p) {
    return SaveRoughnessProfileData(image_, record_.get(), p, "^2");
  };
  record_->settings.areaPresent = 0;
  EXPECT_EQ(Written(write), Lines(std::string(kImageInformation) + kHistogram));
  record_->settings.areaPresent = 1;
  const std::string selected =
      "Image Information (Selected area)\n"
      "Ra[nm]\t2.5\n"
      "Rzjis[nm]\t3.5\n"
      "Rq[nm]\t0.5\n"
      "Rz[nm]\t6.0\n"
      "S[nm^2]\t256\n"
      "S Ratio\t1.010\n"
      "\n"
      "\n\nHistogram and Bearing Ratio (Selected Area)\n"
      "Number\tZ Value[nm]\tHistogram\tBearing Ratio\n"
      "000\t   5\t1.000\n"
      "001\t  12\t0.500\n"
      "\n";
  EXPECT_EQ(Written(write), Lines(std::string(kImageInformation) + kHistogram + selected));
}

TEST_F(ProfileFiles, AFileThatCannotBeOpenedGivesZeroAndNothing) {
  const std::filesystem::path path = home_ / "no" / "such" / "profile.txt";
  EXPECT_EQ(SaveSingleProfileData(image_, record_.get(), path.string().c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
