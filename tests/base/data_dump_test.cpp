// Raw dumps and their import.
#include "base/data_dump.h"

#include <algorithm>

#include "base/memory.h"
#include "base/stm_data_files.h"
#include "base/image_file_support.h"

namespace {

class DataDump : public ImageFileTest {};

TEST_F(DataDump, RawPixelsRoundTripThroughOpenAndSave) {
  ImageHeaderType* im = PatternImage(128);
  ASSERT_EQ(SaveSTMData(kSaveRawDump, Path("p.raw").c_str(), false), 0);
  const Bytes b = Read("p.raw");
  ASSERT_EQ(b.size(), 32768u);
  EXPECT_EQ(LeAt<u16>(b, 2 * 300), im->pixelData[300]);

  ASSERT_EQ(OpenSTMData(kOpenRawImage, Path("p.raw").c_str(), false, true, true), 0);
  ImageHeaderType* got = GetCurrentData();
  ASSERT_NE(got, im);
  EXPECT_EQ(got->prev, im);
  EXPECT_EQ(got->nx, 128);
  EXPECT_EQ(got->ny, 128);
  EXPECT_EQ(std::string(got->path), Path("p.raw"));
  for (int i = 0; i < 128 * 128; ++i) ASSERT_EQ(got->pixelData[i], im->pixelData[i]) << i;
  EXPECT_TRUE(ui_.Journal().empty());
}

TEST_F(DataDump, LongerFilesAskWhetherToSkipTheirFirstBytes) {
  Bytes b(40000, 0);
  for (std::size_t i = 0; i < b.size(); i += 2) PutLeAt<u16>(b, i, static_cast<u16>(i / 2));
  Write("long.raw", b);
  ui_.QueueAnswer(vorlan::platform::kIdYes);
  ASSERT_EQ(ImportRawImage(false, Path("long.raw").c_str(), false, true), 0);
  const auto journal = ui_.Journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].text,
            "32768 bytes expected for\n128x128 image. 40000 encountered. Ignore first bytes ?");
  EXPECT_EQ(GetCurrentData()->pixelData[0], 7232 / 2);

  ui_.QueueAnswer(vorlan::platform::kIdNo);
  ASSERT_EQ(ImportRawImage(false, Path("long.raw").c_str(), false, true), 0);
  EXPECT_EQ(GetCurrentData()->pixelData[5], 5);

  ImageHeaderType* current = GetCurrentData();
  ui_.QueueAnswer(vorlan::platform::kIdCancel);
  EXPECT_EQ(ImportRawImage(false, Path("long.raw").c_str(), false, true), 1);
  EXPECT_EQ(GetCurrentData(), current);
  EXPECT_EQ(CountItems(), 2u);
  EXPECT_EQ(ErrorLines(), 0u);
}

TEST_F(DataDump, ShortFilesAndOtherLengths) {
  Write("short.raw", Bytes(32767, 1));
  EXPECT_EQ(ImportRawImage(false, Path("short.raw").c_str(), false, true), 1);
  EXPECT_EQ(Errors("Data file too short"), 1u);
  EXPECT_EQ(CountItems(), 0u);
  // Not a raw dump length: opened as an image file, which it is not.
  Write("odd.raw", Bytes(100000, 0x41));
  EXPECT_EQ(OpenSTMData(kOpenRawImage, Path("odd.raw").c_str(), false, false, true), 1);
  EXPECT_EQ(Errors("Invalid header"), 1u);
  EXPECT_EQ(CountItems(), 0u);
}

TEST_F(DataDump, FftDumpNeedsFftData) {
  ImageHeaderType* im = PatternImage(128);
  EXPECT_EQ(SaveSTMData(kSaveRawFftDump, Path("f.raw").c_str(), false), 1);
  EXPECT_EQ(Errors("Image is not of type FFT"), 1u);
  EXPECT_FALSE(std::filesystem::exists(home_ / "f.raw"));

  MemHandleType h{};
  ASSERT_TRUE(AllocateImageMem(128 * 128, 8, &h));
  static_cast<f32*>(h.block)[9] = 2.5f;
  MemHandleType* handle = &h;
  SetFftData(im, handle);
  EXPECT_EQ(SaveSTMData(kSaveRawFftDump, Path("f.raw").c_str(), false), 0);
  SetFftData(im, nullptr);
  FreeImageMem(h.allocated, h.block);
  const Bytes b = Read("f.raw");
  ASSERT_EQ(b.size(), 128u * 128u * 8u);
  EXPECT_EQ(LeAt<f32>(b, 36), 2.5f);
}

TEST_F(DataDump, AsciiPixelsRoundTrip) {
  ImageHeaderType* im = PatternImage(128);
  ASSERT_EQ(SaveAsciiData(Path("p.txt").c_str()), 0);
  const Bytes b = Read("p.txt");
  const std::string text(b.begin(), b.end());
  EXPECT_EQ(text.find('\n'), std::string::npos);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), ' ');
  EXPECT_EQ(text.substr(0, text.find(' ')), std::to_string(im->pixelData[0]));

  ASSERT_EQ(ImportAsciiImage(false, Path("p.txt").c_str(), true, true), 0);
  ImageHeaderType* got = GetCurrentData();
  ASSERT_NE(got, im);
  EXPECT_EQ(got->nx, 128);
  for (int i = 0; i < 128 * 128; ++i) ASSERT_EQ(got->pixelData[i], im->pixelData[i]) << i;
}

TEST_F(DataDump, AsciiFftValuesArePairsOfFloats) {
  ImageHeaderType* im = PatternImage(128);
  MemHandleType h{};
  ASSERT_TRUE(AllocateImageMem(128 * 128, 8, &h));
  std::fill_n(static_cast<f32*>(h.block), 128 * 128 * 2, 0.0f);
  static_cast<f32*>(h.block)[0] = 1.5f;
  static_cast<f32*>(h.block)[1] = -2.0f;
  SetFftData(im, &h);
  ASSERT_EQ(SaveSTMData(6, Path("f.txt").c_str(), false), 0);
  SetFftData(im, nullptr);
  FreeImageMem(h.allocated, h.block);
  const Bytes b = Read("f.txt");
  EXPECT_EQ(std::string(b.begin(), b.begin() + 30), "1.500000 -2.000000 0.000000 0.");
  EXPECT_EQ(SaveSTMData(6, Path("g.txt").c_str(), false), 1);
  EXPECT_EQ(Errors("Image is not of type FFT"), 1u);
}

TEST_F(DataDump, AsciiImportNeedsASquareCount) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += std::to_string(i % 1000) + " ";
  Write("n.txt", Bytes(text.begin(), text.end()));
  EXPECT_EQ(OpenSTMData(6, Path("n.txt").c_str(), false, false, true), 1);
  EXPECT_EQ(Errors("Data file too short"), 1u);
  Write("junk.txt", Bytes{'x', 'y', '1'});
  EXPECT_EQ(ImportAsciiImage(false, Path("junk.txt").c_str(), false, true), 1);
  EXPECT_EQ(Errors("Data file too short"), 2u);
  EXPECT_EQ(CountItems(), 0u);
}

}  // namespace
