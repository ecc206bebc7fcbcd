// The image file writer: the fixed head, the directory and the colour map.
#include <sys/wait.h>

#include <cstdlib>

#include "base/flavour.h"
#include "base/image_file_support.h"
#include "display/colour_tables.h"

namespace {

// One directory entry as a test sees it. The value is either the number itself or the file offset
// at which the data lies.
struct Entry {
  u16 tag, type;
  u32 count, value;
};

Entry DirEntry(const Bytes& f, int slot) {
  // The directory begins at 6100 with a two-byte count, so slot 0 is at 6102 and each entry takes
  // 12 bytes. Slot 16 starts at 6294 and ends at 6306, where the offset of a next directory is
  // stored.
  const std::size_t at = 6102 + 12 * static_cast<std::size_t>(slot);
  return {LeAt<u16>(f, at), LeAt<u16>(f, at + 2), LeAt<u32>(f, at + 4), LeAt<u32>(f, at + 8)};
}

std::string TextAt(const Bytes& f, u32 offset) {
  // Reads up to the first zero byte, so the text at the offset must be terminated within the file.
  return std::string(reinterpret_cast<const char*>(f.data() + offset));
}

class ImageFileWrite : public ImageFileTest {};

TEST_F(ImageFileWrite, SixteenBitImageHasTheFixedHeadAndDirectory) {
  ImageHeaderType* im = PatternImage(256);
  ASSERT_EQ(saveTiffImage(im, Path("a.tif").c_str(), 0), 0);
  const Bytes f = Read("a.tif");
  ASSERT_EQ(f.size(), 7124u + 131072u);
  EXPECT_EQ(LeAt<u16>(f, 0), 0x4949);
  EXPECT_EQ(LeAt<u16>(f, 2), 42);
  EXPECT_EQ(LeAt<u32>(f, 4), 6100u);
  // The directory offset 6100 and the 1024 stored at offset 8 add up to 7124, where the pixels
  // begin.
  EXPECT_EQ(LeAt<u16>(f, 8), 1024);
  EXPECT_EQ(std::memcmp(f.data() + 10, im, 6090), 0);  // the stored header
  EXPECT_EQ(LeAt<u16>(f, 6100), 17);
  EXPECT_EQ(LeAt<u32>(f, 6306), 0u);  // no further directory
  EXPECT_EQ(std::memcmp(f.data() + 7124, im->pixelData, 131072), 0);
  EXPECT_EQ(im->bitsPerPixel, 16);
  EXPECT_EQ(im->packing, 0);
  EXPECT_EQ(im->DisplayMode, 1u);

  // Slots 0..15 as the format fixes them; value offsets filled in order.
  const u32 title = 6310, make = title + 9, model = make + 25, xres = model + 9, yres = xres + 8,
            host = yres + 8;
  // The counts of the texts include their closing zero: "Terraces" has 8 letters and a count of 9,
  // so the next text starts 9 bytes later. Each resolution is a pair of 32-bit numbers and takes 8
  // bytes.
  const Entry want[16] = {
      {256, 4, 1, 256},  {257, 4, 1, 256},   {258, 3, 1, 16},    {259, 3, 1, 1},
      {262, 3, 1, 1},    {270, 2, 9, title}, {271, 2, 25, make}, {272, 2, 9, model},
      {273, 3, 1, 7124}, {277, 3, 1, 1},     {278, 4, 1, 256},   {279, 4, 1, 131072},
      {282, 5, 1, xres}, {283, 5, 1, yres},  {296, 3, 1, 2},     {316, 2, 15, host}};
  for (int i = 0; i < 16; ++i) {
    const Entry e = DirEntry(f, i);
    EXPECT_EQ(e.tag, want[i].tag) << i;
    EXPECT_EQ(e.type, want[i].type) << i;
    EXPECT_EQ(e.count, want[i].count) << i;
    EXPECT_EQ(e.value, want[i].value) << i;
  }
  EXPECT_EQ(TextAt(f, title), "Terraces");
  EXPECT_EQ(TextAt(f, make),
            vorlan::flavour::kScanLib ? "Vorlan 7.00. Pelmont Ltd" : "Vorlan 3.10. Pelmont Ltd");
  EXPECT_EQ(TextAt(f, model), "Ulvo SPM");
  EXPECT_EQ(LeAt<u32>(f, xres), 72u);
  EXPECT_EQ(LeAt<u32>(f, xres + 4), 1u);
  EXPECT_EQ(LeAt<u32>(f, yres), 72u);
  EXPECT_EQ(TextAt(f, host), "Windows 32-bit");
  for (std::size_t i = host + 15; i < 7124; ++i) ASSERT_EQ(f[i], 0) << i;
  // Without a colour map the last entry states unsigned samples.
  const Entry last = DirEntry(f, 16);
  EXPECT_EQ(last.tag, 339);
  EXPECT_EQ(last.value, 1u);
}

TEST_F(ImageFileWrite, EightBitImageGetsHighBytesAndAColourMapAfterThePixels) {
  ImageHeaderType* im = PatternImage(256);
  // The reversed table makes the order of the lookup visible: a colour map written without it
  // would run the other way.
  for (int i = 0; i < 256; ++i) im->lut[i] = static_cast<u8>(255 - i);
  ASSERT_EQ(saveTiffImage(im, Path("b.tif").c_str(), 1), 0);
  const Bytes f = Read("b.tif");
  ASSERT_EQ(f.size(), 7124u + 65536u + 3 * 256 * 2);
  EXPECT_EQ(im->bitsPerPixel, 8);
  EXPECT_EQ(DirEntry(f, 2).value, 8u);
  EXPECT_EQ(DirEntry(f, 4).value, 3u);  // palette
  EXPECT_EQ(DirEntry(f, 11).value, 65536u);
  const Entry cmap = DirEntry(f, 16);
  EXPECT_EQ(cmap.tag, 320);
  EXPECT_EQ(cmap.type, 3);
  EXPECT_EQ(cmap.count, 768u);
  EXPECT_EQ(cmap.value, 7124u + 65536u);
  // A step of 997 is not a multiple of the width 256, so the samples fall in changing columns.
  for (int i = 0; i < 65536; i += 997) {
    ASSERT_EQ(f[7124 + i], im->pixelData[i] >> 8) << i;
  }
  InitialiseColourTables();
  SetColourTable(2);
  ASSERT_EQ(saveTiffImage(im, Path("b.tif").c_str(), 1), 0);
  const Bytes g = Read("b.tif");
  const u16* table[3] = {ColourTables[2].red, ColourTables[2].green, ColourTables[2].blue};
  for (int p = 0; p < 3; ++p) {
    for (int v = 0; v < 256; ++v) {
      // The level goes through the image's table first, is then halved and moved up by 35. Level 0
      // becomes 255, then 127, then entry 162; level 255 ends at entry 35.
      const int j = ((255 - v) >> 1) + 35;
      // The map holds 256 reds, then the greens, then the blues. Multiplying by 256 brings the
      // table's values to the 16-bit range of the file.
      ASSERT_EQ(LeAt<u16>(g, cmap.value + 2 * (256 * p + v)), table[p][j] * 256) << p << " " << v;
    }
  }
}

TEST_F(ImageFileWrite, ShortTitlesSitInTheEntryAndSavingFailuresAreReported) {
  ImageHeaderType* im = PatternImage(16);
  std::snprintf(im->title, sizeof im->title, "%s", "ab");
  ASSERT_EQ(saveTiffImage(im, Path("c.tif").c_str(), 0), 0);
  const Entry desc = DirEntry(Read("c.tif"), 5);
  EXPECT_EQ(desc.count, 3u);
  // With its closing zero the text has three bytes and fits into the four bytes of the value, so
  // these hold the text itself and not an offset.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&desc.value)), "ab");

  EXPECT_EQ(saveTiffImage(nullptr, Path("d.tif").c_str(), 0), 1);
  EXPECT_EQ(Errors("No images in memory"), 1u);
  EXPECT_EQ(saveTiffImage(im, Path("e.tif").c_str(), 2), 1);
  EXPECT_EQ(Errors("Program error - bitno=2"), 1u);
  // The flag has to be checked before the file is opened, or an empty file would be left behind.
  EXPECT_FALSE(std::filesystem::exists(home_ / "e.tif"));  // no file for a bad flag
  EXPECT_EQ(saveTiffImage(im, Path("no/such/folder/f.tif").c_str(), 0), 1);
  EXPECT_EQ(Errors("Unable to open file"), 1u);
}

// An ordinary TIFF reader sees a grey or palette image of the right size.
TEST_F(ImageFileWrite, OrdinaryTiffReaderOpensBothKinds) {
  if (std::system("command -v tiffinfo >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "tiffinfo (libtiff-tools) is not installed";
  }
  ImageHeaderType* im = PatternImage(128);
  ASSERT_EQ(saveTiffImage(im, Path("g16.tif").c_str(), 0), 0);
  ASSERT_EQ(saveTiffImage(im, Path("g8.tif").c_str(), 1), 0);
  struct Case {
    const char* file;
    const char* bits;
    const char* photometric;
  } cases[] = {{"g16.tif", "Bits/Sample: 16", "Photometric Interpretation: min-is-black"},
               {"g8.tif", "Bits/Sample: 8", "Photometric Interpretation: palette color"}};
  for (const auto& c : cases) {
    const std::string out = (home_ / (std::string(c.file) + ".txt")).string();
    // The -D option makes the tool read the pixel data too, so wrong strip offsets or sizes would
    // also be noticed. The output goes to a file because std::system returns only a status.
    const std::string cmd = "tiffinfo -D " + Path(c.file) + " >" + out + " 2>&1";
    const int rc = std::system(cmd.c_str());
    const std::string text = ReadFile(std::string(c.file) + ".txt");
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << text;
    EXPECT_NE(text.find("Image Width: 128 Image Length: 128"), std::string::npos) << text;
    EXPECT_NE(text.find(c.bits), std::string::npos) << text;
    EXPECT_NE(text.find(c.photometric), std::string::npos) << text;
    EXPECT_EQ(text.find("Warning"), std::string::npos) << text;
    // Leaving out the first letter finds both "Error" and "error".
    EXPECT_EQ(text.find("rror"), std::string::npos) << text;
  }
}

}  // namespace
