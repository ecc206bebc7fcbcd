/*
 * Pins the byte layout and defaults that InitImageHeader writes into an image record, mostly by
 * reading the stored part at fixed file offsets instead of through member names. The fixture
 * installs a manual clock, so date and time fields have known values, and hands out records filled
 * with garbage, so a byte left unwritten shows as a mismatch. Further tests cover the profile
 * rectangle for negative sizes and the stored words that tell whether an optional data pointer is
 * set.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <memory>

#include "base/image_header.h"
#include "display/board.h"
#include "platform/clock.h"

namespace {

using vorlan::platform::ManualClock;

// Reads a value from the stored bytes of a record at a file offset.
template <typename T>
T At(const u8* bytes, std::size_t offset) {
  // Copying avoids unaligned access: the u16 year at 419 and the f32 at 2454, for example, do not
  // lie on a multiple of their size.
  T v;
  std::memcpy(&v, bytes + offset, sizeof v);
  return v;
}

class ImageHeaderTest : public ::testing::Test {
 protected:
  // The installed clock is a member of the fixture, so TearDown must put the previous one back
  // before the fixture is destroyed, or the installed pointer would dangle.
  void SetUp() override { previous_ = vorlan::platform::SetClock(&clock_); }
  void TearDown() override { vorlan::platform::SetClock(previous_); }

  // A record as it comes from the allocator: garbage everywhere, so the test
  // sees that every stored byte is written.
  std::unique_ptr<ImageHeaderType> Dirty() {
    auto im = std::make_unique<ImageHeaderType>();
    // A fill of zero would hide a zero default that was never written. The pointers in the record
    // are garbage too and must not be followed.
    std::memset(im.get(), 0xA5, sizeof(ImageHeaderType));
    return im;
  }

  // Friday 2 January 2026, 10:20:30.470; the fourth value is the weekday.
  ManualClock clock_{{2026, 1, 2, 5, 10, 20, 30, 470}};
  vorlan::platform::Clock* previous_ = nullptr;
};

TEST_F(ImageHeaderTest, NewRecordCarriesDefaultsAtTheirOffsets) {
  auto im = Dirty();
  im->itemId = 77;
  ASSERT_EQ(InitImageHeader(im.get(), 128, 128), im.get());
  u8 b[kStoredHeaderBytes];
  std::memcpy(b, im.get(), sizeof b);

  EXPECT_EQ(At<i16>(b, 0), 700);
  EXPECT_EQ(At<i16>(b, 82), 128);
  EXPECT_EQ(At<i16>(b, 84), 128);
  // Dates and times of creation and of the last save: today, now.
  for (std::size_t off : {412u, 417u}) {
    EXPECT_EQ(b[off], 2);
    EXPECT_EQ(b[off + 1], 1);
    EXPECT_EQ(At<u16>(b, off + 2), 2026);
    EXPECT_EQ(b[off + 4], 5);
  }
  for (std::size_t off : {422u, 426u}) {
    EXPECT_EQ(b[off], 10);
    EXPECT_EQ(b[off + 1], 20);
    EXPECT_EQ(b[off + 2], 30);
    // Hundredths of a second: 470 ms / 10 = 47.
    EXPECT_EQ(b[off + 3], 47);
  }
  for (int i = 0; i < 256; ++i) ASSERT_EQ(b[430 + i], i) << i;
  EXPECT_EQ(At<i16>(b, 710), -1);
  EXPECT_EQ(At<i16>(b, 712), -1);
  EXPECT_EQ(At<i32>(b, 1994), 42);
  EXPECT_EQ(At<u32>(b, 1998), 1u);
  EXPECT_EQ(At<u32>(b, 2002), 1u);
  EXPECT_EQ(At<u32>(b, 2006), 1u);
  std::tm tm{};
  tm.tm_year = 126;
  tm.tm_mon = 0;
  tm.tm_mday = 2;
  tm.tm_hour = 10;
  tm.tm_min = 20;
  tm.tm_sec = 30;
  // Seconds since 1970 are moved to the 1601 epoch of a Windows FILETIME and scaled to 100 ns
  // ticks; the 470 ms add 4,700,000. timegm takes the fields as UTC, so the machine's time zone
  // does not shift the expected value.
  const u64 filetime = (static_cast<u64>(timegm(&tm)) + 11644473600ULL) * 10000000ULL + 4700000ULL;
  EXPECT_EQ(At<u64>(b, 2010), filetime);
  EXPECT_EQ(At<u64>(b, 2018), filetime);
  // Profile settings, with the rectangle at the middle half of the image.
  EXPECT_EQ(At<u16>(b, 2108), 1);
  EXPECT_EQ(b[2160], 1);
  // Low x, low y, high x, high y: 128 / 4 = 32 and 128 * 3 / 4 = 96.
  EXPECT_EQ(At<i32>(b, 2176), 32);
  EXPECT_EQ(At<i32>(b, 2180), 32);
  EXPECT_EQ(At<i32>(b, 2184), 96);
  EXPECT_EQ(At<i32>(b, 2188), 96);
  EXPECT_EQ(At<u16>(b, 2192), 1);
  EXPECT_EQ(At<u16>(b, 2200), 128);
  EXPECT_EQ(At<u16>(b, 2202), 255);
  EXPECT_EQ(At<u16>(b, 2204), 128);
  // The 3-D block.
  EXPECT_EQ(At<u32>(b, 2280), 32u);
  EXPECT_EQ(At<f32>(b, 2284), 30.0f);
  EXPECT_EQ(At<f32>(b, 2292), 20.0f);
  EXPECT_EQ(At<f32>(b, 2296), 0.1f);
  EXPECT_EQ(At<f32>(b, 2304), 1.21f);
  EXPECT_EQ(At<f32>(b, 2312), 0.2f);
  EXPECT_EQ(At<f32>(b, 2320), 4.0f);
  EXPECT_EQ(At<f32>(b, 2324), 4.0f);
  EXPECT_EQ(At<f32>(b, 2328), 0.5f);
  EXPECT_EQ(At<f32>(b, 2332), 0.5f);
  EXPECT_EQ(At<f32>(b, 2336), 10.0f);
  const u16 colours[6] = {255, 128, 64, 0, 255, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(At<u16>(b, 2340 + 2 * i), colours[i]);
  EXPECT_EQ(At<f32>(b, 2368), 1.0f);
  for (std::size_t off = 2376; off <= 2384; off += 2) EXPECT_EQ(At<u16>(b, off), 1);
  for (std::size_t off = 2388; off < 2404; off += 4) EXPECT_EQ(At<i32>(b, off), 0);
  EXPECT_EQ(At<i32>(b, 2404), 400);
  EXPECT_EQ(b[2408], 0);
  EXPECT_EQ(b[2409], 0);
  EXPECT_EQ(b[2410], 0);
  EXPECT_EQ(b[2411], 1);
  EXPECT_EQ(b[2415], 0x30);
  EXPECT_STREQ(reinterpret_cast<const char*>(b + 2416), "MS Shell Dlg");
  EXPECT_EQ(At<u32>(b, 2448), 0xFFFFFFu);
  EXPECT_EQ(At<u16>(b, 2452), 0);
  EXPECT_EQ(At<f32>(b, 2454), 1.0f);
  EXPECT_EQ(At<f32>(b, 2462), 0.75f);
  EXPECT_EQ(At<f32>(b, 2466), 0.75f);
  EXPECT_EQ(At<f32>(b, 2470), 0.3f);
  EXPECT_EQ(At<u16>(b, 2474), 1);
  EXPECT_EQ(At<u16>(b, 2476), 0);
  EXPECT_EQ(At<u16>(b, 2478), 1);
  EXPECT_EQ(At<u32>(b, 2480), 1u);
  // Contrast adjustment, route end, LMC settings.
  EXPECT_EQ(At<f32>(b, 2726), 0.0f);
  EXPECT_EQ(At<f32>(b, 2730), 128.0f);
  EXPECT_EQ(At<f32>(b, 2760), 1.0f);
  EXPECT_EQ(At<i16>(b, 2770), -1);
  EXPECT_EQ(At<i16>(b, 2772), -1);
  EXPECT_EQ(At<u32>(b, 3264), 3u);
  EXPECT_EQ(At<u32>(b, 3268), 3u);
  EXPECT_EQ(At<u32>(b, 3272), 16u);
  EXPECT_EQ(At<u32>(b, 3276), 1024u);
  EXPECT_EQ(At<i16>(b, 3308), 1);
  EXPECT_EQ(At<u32>(b, 3328), 1u);
  // The colour table is output table 0 of the display.
  u8 red[256], green[256], blue[256];
  GetOutputLUT8(0, red, green, blue);
  // Three planes of 256 bytes lie back to back, 1226 to 1993, not interleaved triples.
  EXPECT_EQ(std::memcmp(b + 1226, red, 256), 0);
  EXPECT_EQ(std::memcmp(b + 1482, green, 256), 0);
  EXPECT_EQ(std::memcmp(b + 1738, blue, 256), 0);

  // Every other stored byte is zero.
  const std::size_t set[][2] = {
      {0, 2},       {82, 86},     {412, 430},   {430, 686},   {710, 714},   {1226, 2010},
      {2010, 2026}, {2108, 2110}, {2160, 2161}, {2176, 2194}, {2200, 2206}, {2280, 2484},
      {2730, 2734}, {2760, 2764}, {2770, 2774}, {3264, 3280}, {3308, 3310}, {3328, 3332}};
  // The ranges are half-open, so {82, 86} covers bytes 82 to 85. A new non-zero default outside
  // them fails here and needs a range of its own.
  for (std::size_t i = 0; i < kStoredHeaderBytes; ++i) {
    bool inside = false;
    for (const auto& r : set) inside = inside || (i >= r[0] && i < r[1]);
    if (!inside) {
      ASSERT_EQ(b[i], 0) << "offset " << i;
    }
  }
  // The tail: group -1; identifier, blocks and links untouched.
  EXPECT_EQ(im->groupId, -1);
  EXPECT_EQ(im->itemId, 77u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(im->next), 0xA5A5A5A5A5A5A5A5u);
}

TEST_F(ImageHeaderTest, ProfileRectangleIsOrderedAndEmptyForUnsizedRecords) {
  auto im = Dirty();
  InitImageHeader(im.get(), -1, -1);
  const u8* b = reinterpret_cast<const u8*>(im.get());
  EXPECT_EQ(im->nx, -1);
  EXPECT_EQ(im->ny, -1);
  // A quarter and three quarters of -1 both truncate to 0 in integer division, which leaves an
  // empty rectangle.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(At<i32>(b, 2176 + 4 * i), 0);

  InitImageHeader(im.get(), -8, 256);
  // The quarters of -8 are -2 and -6; the smaller goes first, so the x range stays ordered
  // although the width is negative.
  EXPECT_EQ(At<i32>(b, 2176), -6);
  EXPECT_EQ(At<i32>(b, 2180), 64);
  EXPECT_EQ(At<i32>(b, 2184), -2);
  EXPECT_EQ(At<i32>(b, 2188), 192);
}

TEST(ImageHeaderPresence, SettersKeepStoredWordsInStepWithPointers) {
  ImageHeaderType im{};
  u8 block[74];
  SetLMCThresholdHitData(&im, block);
  EXPECT_EQ(im.LMCThresholdHitDataPtr, 1u);
  SetLMCThresholdHitData(&im, nullptr);
  EXPECT_EQ(im.LMCThresholdHitDataPtr, 0u);
  // The record's own address serves merely as a non-null pointer.
  SetSPSRefData(&im, &im);
  EXPECT_EQ(u32{im.SPSRefDataPtr}, 1u);
}

}  // namespace
