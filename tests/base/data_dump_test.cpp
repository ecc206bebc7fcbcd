// Raw dumps and their import.
#include "base/data_dump.h"

#include <algorithm>

#include "base/image_file_support.h"
#include "base/memory.h"
#include "base/stm_data_files.h"

namespace {

class DataDump : public ImageFileTest {};

TEST_F(DataDump, RawPixelsRoundTripThroughOpenAndSave) {
  ImageHeaderType* im = PatternImage(128);
  ASSERT_EQ(SaveSTMData(kSaveRawDump, Path("p.raw").c_str(), false), 0);
  const Bytes b = Read("p.raw");
  // 128 * 128 pixels of two bytes each, without a header; pixel 300 therefore starts at byte 600.
  ASSERT_EQ(b.size(), 32768u);
  EXPECT_EQ(LeAt<u16>(b, 2 * 300), im->pixelData[300]);

  ASSERT_EQ(OpenSTMData(kOpenRawImage, Path("p.raw").c_str(), false, true, true), 0);
  ImageHeaderType* got = GetCurrentData();
  ASSERT_NE(got, im);
  // The import adds a new current item behind the old one instead of replacing it.
  EXPECT_EQ(got->prev, im);
  EXPECT_EQ(got->nx, 128);
  EXPECT_EQ(got->ny, 128);
  EXPECT_EQ(std::string(got->path), Path("p.raw"));
  for (int i = 0; i < 128 * 128; ++i) ASSERT_EQ(got->pixelData[i], im->pixelData[i]) << i;
  EXPECT_TRUE(ui_.Journal().empty());
}

TEST_F(DataDump, LongerFilesAskWhetherToSkipTheirFirstBytes) {
  Bytes b(40000, 0);
  // Each 16-bit word holds its own index, so a pixel's value tells where in the file it was read
  // from.
  for (std::size_t i = 0; i < b.size(); i += 2) PutLeAt<u16>(b, i, static_cast<u16>(i / 2));
  Write("long.raw", b);
  ui_.QueueAnswer(vorlan::platform::kIdYes);
  ASSERT_EQ(ImportRawImage(false, Path("long.raw").c_str(), false, true), 0);
  const auto journal = ui_.Journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].text,
            "32768 bytes expected for\n128x128 image. 40000 encountered. Ignore first bytes ?");
  // Yes skips the surplus at the front: 40000 - 32768 = 7232 bytes, so the first pixel is word
  // 3616. No reads from the start, and pixel 5 is word 5.
  EXPECT_EQ(GetCurrentData()->pixelData[0], 7232 / 2);

  ui_.QueueAnswer(vorlan::platform::kIdNo);
  ASSERT_EQ(ImportRawImage(false, Path("long.raw").c_str(), false, true), 0);
  EXPECT_EQ(GetCurrentData()->pixelData[5], 5);

  ImageHeaderType* current = GetCurrentData();
  ui_.QueueAnswer(vorlan::platform::kIdCancel);
  // Cancel fails quietly: no error line, the current item unchanged, and just the two earlier
  // imports in memory.
  EXPECT_EQ(ImportRawImage(false, Path("long.raw").c_str(), false, true), 1);
  EXPECT_EQ(GetCurrentData(), current);
  EXPECT_EQ(CountItems(), 2u);
  EXPECT_EQ(ErrorLines(), 0u);
}

TEST_F(DataDump, ShortFilesAndOtherLengths) {
  // One byte less than a 128 x 128 image needs.
  Write("short.raw", Bytes(32767, 1));
  EXPECT_EQ(ImportRawImage(false, Path("short.raw").c_str(), false, true), 1);
  EXPECT_EQ(Errors("Data file too short"), 1u);
  EXPECT_EQ(CountItems(), 0u);
  // Opened with the raw type: a file of another length that begins as an
  // image file is read as one (this one's header is bad).
  Bytes tiff(100000, 0x41);
  // The little-endian TIFF signature, the letters II and then 42, sends the file to the image
  // reader; the filler after it makes no valid header.
  PutLeAt<u16>(tiff, 0, 0x4949);
  PutLeAt<u16>(tiff, 2, 42);
  Write("image.bin", tiff);
  EXPECT_EQ(OpenSTMData(kOpenRawImage, Path("image.bin").c_str(), false, false, true), 1);
  EXPECT_EQ(Errors("Invalid header"), 1u);
  EXPECT_EQ(CountItems(), 0u);
}

TEST_F(DataDump, FftDumpNeedsFftData) {
  ImageHeaderType* im = PatternImage(128);
  EXPECT_EQ(SaveSTMData(kSaveRawFftDump, Path("f.raw").c_str(), false), 1);
  EXPECT_EQ(Errors("Image is not of type FFT"), 1u);
  // The refusal must come before the file is created, so no empty dump is left behind.
  EXPECT_FALSE(std::filesystem::exists(home_ / "f.raw"));

  MemHandleType h{};
  // Eight bytes per point, a real and an imaginary f32. Float 9 is thus found at byte 36 of the
  // dump.
  ASSERT_TRUE(AllocateImageMem(128 * 128, 8, &h));
  static_cast<f32*>(h.block)[9] = 2.5f;
  MemHandleType* handle = &h;
  SetFftData(im, handle);
  EXPECT_EQ(SaveSTMData(kSaveRawFftDump, Path("f.raw").c_str(), false), 0);
  // Detached before the block is freed, so that the item is not left with a handle to released
  // memory. The test owns the block.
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
  // The values form one line, each followed by a space, the last one too.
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
  // Every other value is set to zero so that the text after the first pair is known.
  std::fill_n(static_cast<f32*>(h.block), 128 * 128 * 2, 0.0f);
  static_cast<f32*>(h.block)[0] = 1.5f;
  static_cast<f32*>(h.block)[1] = -2.0f;
  SetFftData(im, &h);
  // Save and open number their types differently: 6 saves an FFT as text, but on opening 6 means
  // pixels as text and 7 an FFT as text.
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
  // 20000 values are more than the 16384 of a 128 x 128 image but fewer than the 65536 of a 256 x
  // 256 one, and the import refuses them instead of using a part.
  for (int i = 0; i < 20000; ++i) text += std::to_string(i % 1000) + " ";
  Write("n.txt", Bytes(text.begin(), text.end()));
  EXPECT_EQ(OpenSTMData(6, Path("n.txt").c_str(), false, false, true), 1);
  EXPECT_EQ(Errors("Data file too short"), 1u);
  Write("junk.txt", Bytes{'x', 'y', '1'});
  // Text that does not begin with a number gives the same error as too few values.
  EXPECT_EQ(ImportAsciiImage(false, Path("junk.txt").c_str(), false, true), 1);
  EXPECT_EQ(Errors("Data file too short"), 2u);
  EXPECT_EQ(CountItems(), 0u);
}

TEST_F(DataDump, FftDumpsImportAsFftItems) {
  // Complex values of a 128 x 128 transform: one strong component at (0, 0)
  // and a weaker one at row 1, column 2.
  std::vector<f32> values(128 * 128 * 2, 0.0f);
  values[0] = 100.0f;
  // Index 2 * (1 * 128 + 2) = 260 is the real part at row 1, column 2, and 261 the imaginary part.
  // The value 3 + 4i has magnitude 5 against 100 at the origin.
  values[2 * (1 * 128 + 2)] = 3.0f;
  values[2 * (1 * 128 + 2) + 1] = 4.0f;
  Bytes raw(values.size() * 4);
  std::memcpy(raw.data(), values.data(), raw.size());
  Write("f.bft", raw);
  ASSERT_EQ(OpenSTMData(5, Path("f.bft").c_str(), false, false, true), 0);
  ImageHeaderType* im = GetCurrentData();
  ASSERT_NE(im->fftHandle, nullptr);
  EXPECT_EQ(im->fftData, 1u);
  EXPECT_EQ(static_cast<const f32*>(im->fftHandle->block)[2 * 130 + 1], 4.0f);
  // The zero frequency sits in the middle and is the brightest point; the
  // smallest power is black.
  EXPECT_EQ(im->pixelData[64 * 128 + 64], 65535);
  EXPECT_EQ(im->pixelData[0], 0);
  // The display shifts the origin by half the size, 64 each way, so row 1, column 2 appears at row
  // 65, column 66.
  const u16 weak = im->pixelData[65 * 128 + 66];
  EXPECT_GT(weak, 0);
  EXPECT_LT(weak, 65535);
  EXPECT_NE(std::string(reinterpret_cast<const char*>(im->history)).find(char(61)),
            std::string::npos);

  // The same values as text, and again as an ASCII FFT dump.
  ASSERT_EQ(SaveSTMData(6, Path("f.aft").c_str(), false), 0);
  ASSERT_EQ(OpenSTMData(7, Path("f.aft").c_str(), false, false, true), 0);
  ImageHeaderType* text = GetCurrentData();
  ASSERT_NE(text, im);
  ASSERT_NE(text->fftHandle, nullptr);
  // The text keeps six decimals, enough for these whole numbers to come back bit for bit;
  // arbitrary floats would not have to.
  EXPECT_EQ(std::memcmp(text->fftHandle->block, values.data(), raw.size()), 0);
  EXPECT_EQ(std::memcmp(text->pixelData, im->pixelData, 128 * 128 * 2), 0);

  // A dump too short for the smallest transform is refused as such.
  Write("odd.bft", Bytes(100000, 0x41));
  // 100000 bytes fall short of the 128 * 128 * 8 = 131072 that the smallest transform takes.
  EXPECT_EQ(OpenSTMData(5, Path("odd.bft").c_str(), false, false, true), 1);
  EXPECT_EQ(Errors("Data file too short"), 1u);
  // A short ASCII FFT dump is refused.
  Write("short.aft", Bytes{'1', ' ', '2', ' '});
  EXPECT_EQ(OpenSTMData(7, Path("short.aft").c_str(), false, false, true), 1);
  // Only the binary and the text import from above remain; the refused files added no item.
  EXPECT_EQ(CountItems(), 2u);
}

TEST_F(DataDump, MemoryBlockFileWritesItsOwnLength) {
  // The first four bytes are the block's length, little-endian and counting themselves: 12 is 4
  // plus the 8 letters. The function gets no separate size, so this field has to be right.
  u8 block[12] = {12, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
  Write("block.bin", Bytes(40, 0x55));
  WriteMemoryBlockFile(Path("block.bin").c_str(), block);
  EXPECT_EQ(Read("block.bin"), Bytes(block, block + 12)) << "an existing file is truncated";
  // The function returns nothing, so a file that cannot be opened shows only as a reported error.
  WriteMemoryBlockFile(Path("no/such/folder/block.bin").c_str(), block);
  EXPECT_EQ(Errors("Unable to open file"), 1u);
}

}  // namespace
