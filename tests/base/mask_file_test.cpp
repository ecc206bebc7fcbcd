// Mask files: the packed format, legacy files and hostile files.
#include "base/mask_file.h"

#include "base/image_file_support.h"

namespace {

class MaskFile : public ImageFileTest {};

std::vector<u8> Pattern(int n) {
  std::vector<u8> m(static_cast<std::size_t>(n) * n);
  // An index is set when i * 7 + i / 3 is a multiple of 5: i = 11 gives 77 + 3 = 80 and stores 11.
  // The | 1 keeps a set pixel nonzero, as at i = 0, and the mixed values show whether any nonzero
  // byte counts as set.
  for (std::size_t i = 0; i < m.size(); ++i)
    m[i] = (i * 7 + i / 3) % 5 == 0 ? static_cast<u8>(i | 1) : 0;
  return m;
}

TEST_F(MaskFile, SavesPackedBitsAndLoadsThemBack) {
  std::vector<u8> m = Pattern(128);
  const std::vector<u8> original = m;
  ASSERT_EQ(SaveWindowFile(Path("W.MSK").c_str(), 128, 128, m.data()), 0);
  // Saving also rewrites the caller's buffer, turning each nonzero byte into 0xFF. That is why the
  // original is copied first and why the loaded mask can later be compared with m.
  for (std::size_t i = 0; i < m.size(); ++i) ASSERT_EQ(m[i], original[i] ? 0xFF : 0) << i;

  const Bytes b = Read("W.MSK");
  // A 167-byte header is followed by one bit per pixel: 128 * 128 / 8 = 2048 bytes.
  ASSERT_EQ(b.size(), 167u + 2048u);
  EXPECT_EQ(LeAt<i16>(b, 0), 700);
  EXPECT_EQ(LeAt<i16>(b, 2), 128);
  EXPECT_EQ(LeAt<i16>(b, 4), 128);
  EXPECT_EQ(LeAt<i16>(b, 6), 1);
  for (std::size_t i = 17; i < 167; ++i) ASSERT_EQ(b[i], 0) << i;
  for (std::size_t i = 0; i < m.size(); ++i) {
    // Bits fill each byte from the lowest upwards: pixel 11 is bit 3 of byte 167 + 1 = 168.
    ASSERT_EQ((b[167 + i / 8] >> (i % 8)) & 1, original[i] ? 1 : 0) << i;
  }

  std::vector<u8> back(m.size(), 0x55);
  ASSERT_EQ(LoadMask(Path("W.MSK").c_str(), 128, 128, back.data()), 0);
  EXPECT_EQ(back, m);

  // Asking for a size other than the stored one fails with 1 and must not touch the buffer.
  std::vector<u8> wrong(256 * 256, 0x55);
  EXPECT_EQ(LoadMask(Path("W.MSK").c_str(), 256, 256, wrong.data()), 1);
  EXPECT_EQ(Errors("Window wrong size/not present"), 1u);
  EXPECT_EQ(wrong, std::vector<u8>(256 * 256, 0x55));
}

TEST_F(MaskFile, LegacyFilesHoldOneBytePerPixel) {
  // The old layout has an 8-byte header, height before width, and one byte per pixel. The stored 3
  // and 1 both load as 0xFF, and the 0x55 filling shows that clear pixels are written too.
  Bytes b(8 + 256 * 128, 0);
  PutLeAt<i16>(b, 0, 102);
  PutLeAt<i16>(b, 4, 128);  // height
  PutLeAt<i16>(b, 6, 256);  // width
  b[8 + 5] = 3;
  b[8 + 256 * 128 - 1] = 1;
  Write("OLD.MSK", b);
  std::vector<u8> m(256 * 128, 0x55);
  ASSERT_EQ(LoadMask(Path("OLD.MSK").c_str(), 256, 128, m.data()), 0);
  for (std::size_t i = 0; i < m.size(); ++i) {
    ASSERT_EQ(m[i], (i == 5 || i == m.size() - 1) ? 0xFF : 0) << i;
  }
}

TEST_F(MaskFile, HostileFilesLeaveTheMaskAlone) {
  std::vector<u8> m = Pattern(128);
  ASSERT_EQ(SaveWindowFile(Path("GOOD.MSK").c_str(), 128, 128, m.data()), 0);
  const Bytes good = Read("GOOD.MSK");
  Bytes truncated(good.begin(), good.end() - 10);
  Bytes oddSide = good;
  PutLeAt<i16>(oddSide, 2, 100);
  Bytes hugeSide = good;
  PutLeAt<i16>(hugeSide, 4, 32000);
  Bytes badRevision = good;
  PutLeAt<i16>(badRevision, 0, 650);
  Bytes notPacked = good;
  PutLeAt<i16>(notPacked, 6, 0);
  // Five bytes are too few even for the 8-byte legacy header.
  Bytes tiny(5, 0);
  const struct {
    const char* name;
    Bytes bytes;
    const char* error;
  } cases[] = {
      {"T1.MSK", truncated, "Data file too short"},
      {"T2.MSK", oddSide, "Invalid header"},
      {"T3.MSK", hugeSide, "Invalid header"},
      {"T4.MSK", badRevision, "Data has invalid revision number"},
      {"T5.MSK", notPacked, "Invalid header"},
      {"T6.MSK", tiny, "Data file too short"},
  };
  for (const auto& c : cases) {
    Write(c.name, c.bytes);
    std::vector<u8> into(128 * 128, 0x55);
    // Several cases share an error text, so each one is checked by the rise in the count and not
    // by the total.
    const std::size_t before = Errors(c.error);
    EXPECT_EQ(LoadMask(Path(c.name).c_str(), 128, 128, into.data()), 1) << c.name;
    EXPECT_EQ(Errors(c.error), before + 1) << c.name;
    EXPECT_EQ(into, std::vector<u8>(128 * 128, 0x55)) << c.name;
  }
  EXPECT_EQ(LoadMask(Path("GOOD.MSK").c_str(), 128, 128, nullptr), 1);
  EXPECT_EQ(Reports("LoadMask"), 1u);
  // A null mask is refused before the file is created, so a failed save leaves no empty file
  // behind.
  EXPECT_EQ(SaveWindowFile(Path("N.MSK").c_str(), 128, 128, nullptr), 1);
  EXPECT_FALSE(std::filesystem::exists(home_ / "N.MSK"));
}

}  // namespace
