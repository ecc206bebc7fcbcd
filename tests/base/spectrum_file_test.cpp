// Spectrum files: round trip, legacy headers and hostile files.
#include "base/spectrum_file.h"

#include "base/image_file_support.h"
#include "base/stm_data_files.h"

namespace {

class SpectrumFile : public ImageFileTest {
 protected:
  // Makes a spectrum of n points, makes it the current item and saves it. The item stays current,
  // so a later load can be checked against it as the predecessor.
  ImageHeaderType* SavedSpectrum(const std::string& name, int n = 16) {
    ImageHeaderType* sp = Spectrum(GetCurrentData(), n);
    std::snprintf(sp->title, sizeof sp->title, "%s", "I(V)");
    SetCurrentData(sp);
    EXPECT_EQ(SaveSpectrumFile(sp, Path(name).c_str()), 0);
    return sp;
  }
};

TEST_F(SpectrumFile, SavesHeaderAndDataAndLoadsThemBack) {
  ImageHeaderType* sp = SavedSpectrum("A.SPC");
  const Bytes b = Read("A.SPC");
  // Each point takes 8 bytes, a 4-byte Y and a 4-byte X value, stored as one half of Y values
  // followed by one half of X values.
  ASSERT_EQ(b.size(), kStoredHeaderBytes + 16 * 8);
  EXPECT_EQ(LeAt<i16>(b, 0), 700);
  EXPECT_EQ(LeAt<i32>(b, 1994), 42);
  // Value 17 of the block is the X value of point 1, as the X half starts at index 16.
  EXPECT_EQ(LeAt<f32>(b, kStoredHeaderBytes + 4 * 17), 17.0f);

  ASSERT_EQ(LoadSpectrumFile(Path("A.SPC").c_str(), true, true), 0);
  ImageHeaderType* got = GetCurrentData();
  // Loading adds a new item behind the saved one with a data block of its own; it does not refill
  // the item that is already there.
  ASSERT_NE(got, sp);
  EXPECT_EQ(got->prev, sp);
  EXPECT_EQ(got->nx, 16);
  EXPECT_EQ(got->groupId, -1);
  EXPECT_STREQ(got->title, "I(V)");
  EXPECT_EQ(std::string(got->path), Path("A.SPC"));
  ASSERT_NE(got->specData, nullptr);
  ASSERT_NE(got->specData, sp->specData);
  // 32 values: 16 Y and then 16 X, each equal to its index.
  for (int i = 0; i < 32; ++i) EXPECT_EQ(got->specData[i], static_cast<f32>(i)) << i;
}

TEST_F(SpectrumFile, ImagesAndMissingItemsAreNotSaved) {
  ImageHeaderType* im = PatternImage(128);
  EXPECT_EQ(SaveSpectrumFile(im, Path("B.SPC").c_str()), 1);
  EXPECT_EQ(SaveSpectrumFile(nullptr, Path("B.SPC").c_str()), 1);
  EXPECT_EQ(Errors("No spectra in memory"), 2u);
  // Both refusals come without a file being left behind.
  EXPECT_FALSE(std::filesystem::exists(home_ / "B.SPC"));
}

TEST_F(SpectrumFile, OnlySpectraItsReaderTakesAreWritten) {
  // Fewer than 3 or more than 8192 points would not reopen: refused, no
  // file. 3 and 8192 points reopen.
  struct Case {
    int points;
    bool saved;
  };
  const Case cases[] = {{1, false}, {2, false}, {8193, false}, {3, true}, {8192, true}};
  for (const Case& c : cases) {
    const std::string name = "N" + std::to_string(c.points) + ".SPC";
    ImageHeaderType* sp = Spectrum(GetCurrentData(), c.points);
    SetCurrentData(sp);
    // The log collects the errors of all cases, so each case is measured against the count before
    // its own save.
    const std::size_t refused = Errors("Invalid header");
    EXPECT_EQ(SaveSpectrumFile(sp, Path(name).c_str()), c.saved ? 0 : 1) << c.points;
    EXPECT_EQ(Errors("Invalid header"), refused + (c.saved ? 0 : 1)) << c.points;
    EXPECT_EQ(std::filesystem::exists(home_ / name), c.saved) << c.points;
    if (!c.saved) continue;
    ASSERT_EQ(LoadSpectrumFile(Path(name).c_str(), false, true), 0) << c.points;
    // The reopened item must be current and carry the full count, at both ends of the accepted
    // range.
    EXPECT_EQ(GetCurrentData()->nx, c.points);
  }
}

TEST_F(SpectrumFile, LegacyRevision200IsRescaledAndLeavesNoStaleBytes) {
  // A 902-byte header of revision 200, imtype 6, then 4 Y and 4 X values.
  Bytes b(902, 0);
  // The header fields are set by byte offset: the revision at 0 and the number of points at 82.
  // The data follow directly at 902.
  PutLeAt<i16>(b, 0, 200);
  PutLeAt<i16>(b, 82, 4);
  PutLeAt<i16>(b, 84, 1);
  b[411] = 6;
  for (int i = 0; i < 8; ++i) PutLeAt<f32>(b, 902 + 4 * i, static_cast<f32>(i + 1));
  Write("OLD.SPC", b);
  ASSERT_EQ(LoadSpectrumFile(Path("OLD.SPC").c_str(), false, true), 0);
  ImageHeaderType* got = GetCurrentData();
  EXPECT_EQ(got->RevNo, 700);
  // Only the Y half is multiplied by 10: 1 to 4 become 10 to 40, while the X values 5 to 8 stay as
  // stored. The revision is raised to 700 in the loaded header.
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(got->specData[i], 10.0f * (i + 1)) << i;
  for (int i = 4; i < 8; ++i) EXPECT_FLOAT_EQ(got->specData[i], static_cast<f32>(i + 1)) << i;
}

TEST_F(SpectrumFile, HostileFilesAreRejectedAndTheListKept) {
  // A valid file is the base for most cases, so that each one breaks a single thing and the
  // expected error can be put down to it.
  SavedSpectrum("GOOD.SPC", 8);
  const Bytes good = Read("GOOD.SPC");
  struct Case {
    const char* name;
    Bytes bytes;
    const char* error;
  };
  // One byte less than the point count calls for is already too short.
  Bytes shortData(good.begin(), good.end() - 1);
  Bytes shortHeader(good.begin(), good.begin() + 3000);
  Bytes hugeCount = good;
  // 30000 points would also need more data than the file holds. The expected error is the one for
  // the header, so the count must be checked before the length.
  PutLeAt<i16>(hugeCount, 82, 30000);
  Bytes negativeCount = good;
  PutLeAt<i16>(negativeCount, 82, -5);
  Bytes badRevision = good;
  PutLeAt<i16>(badRevision, 0, 650);
  Bytes negativeRevision = good;
  // A negative revision is refused as an invalid header, unlike the unknown positive revision 650,
  // which has its own message.
  PutLeAt<i16>(negativeRevision, 0, -1);
  Bytes imageKind = good;
  PutLeAt<u32>(imageKind, 1998, kKindImage);
  Bytes noKind = good;
  PutLeAt<u32>(noKind, 1998, 0);
  // Two bytes short of the 902-byte legacy header. The revision stays 0, and the file must be
  // refused for its length.
  Bytes legacyTooShort(900, 0);
  PutLeAt<i16>(legacyTooShort, 82, 4);
  const Case cases[] = {
      {"S1.SPC", shortData, "Data file too short"},
      {"S2.SPC", shortHeader, "Data file too short"},
      {"S3.SPC", hugeCount, "Invalid header"},
      {"S4.SPC", negativeCount, "Invalid header"},
      {"S5.SPC", badRevision, "Data has invalid revision number"},
      {"S6.SPC", negativeRevision, "Invalid header"},
      {"S7.SPC", imageKind, "Invalid header"},
      {"S7B.SPC", noKind, "Invalid header"},
      {"S8.SPC", legacyTooShort, "Data file too short"},
      {"S9.SPC", Bytes{}, "Data file too short"},
  };
  for (const Case& c : cases) {
    Write(c.name, c.bytes);
    // The state is taken before each load because a rejected file must change nothing: same
    // current item, same number of items, and exactly one more line of the expected error.
    ImageHeaderType* current = GetCurrentData();
    const std::size_t items = CountItems();
    const std::size_t before = Errors(c.error);
    EXPECT_EQ(LoadSpectrumFile(Path(c.name).c_str(), false, true), 1) << c.name;
    EXPECT_EQ(Errors(c.error), before + 1) << c.name;
    EXPECT_EQ(GetCurrentData(), current);
    EXPECT_EQ(CountItems(), items);
  }
  EXPECT_EQ(LoadSpectrumFile(Path("NONE.SPC").c_str(), false, true), 1);
  EXPECT_EQ(Errors("Unable to open file"), 1u);
}

TEST_F(SpectrumFile, TextFileOfSaveType8) {
  ImageHeaderType* sp = Spectrum(GetCurrentData(), 3);
  std::snprintf(sp->title, sizeof sp->title, "%s", "I(V)");
  SetCurrentData(sp);
  ASSERT_EQ(SaveSTMData(kSaveSpectrumText, Path("iv.dat").c_str(), false), 0);
  const Bytes b = Read("iv.dat");
  const std::string text(b.begin(), b.end());
  std::vector<std::string> lines;
  // Every line ends with CR LF on disk.
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    // end > at comes first because on an empty line text[end - 1] would belong to the line before,
    // or lie outside the text.
    ASSERT_TRUE(end > at && text[end - 1] == '\r') << text.substr(at, end - at);
    lines.push_back(text.substr(at, end - at - 1));
  }
  // One heading line and three points.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "No.\tX\tY");
  // X values are 3, 4, 5 (the second half of the block).
  EXPECT_EQ(lines[1].substr(0, 15), "1\t3.000000E+00\t");
  // The first 15 characters cover the number, the X value and both tabs; the Y column is not
  // compared.
  EXPECT_EQ(lines[3].substr(0, 15), "3\t5.000000E+00\t");
  EXPECT_EQ(LinesWith(ReadFile(kLogFile), "Write 'I(V)' data.").size(), 1u);

  EXPECT_EQ(WriteSpectrumText(nullptr, Path("none.dat").c_str()), 1);
  EXPECT_EQ(Errors("No spectra in memory"), 1u);
  EXPECT_EQ(WriteSpectrumText(sp, Path("no/such/dir/x.dat").c_str()), 1);
  EXPECT_EQ(Errors("Unable to open file"), 1u);
}

}  // namespace
