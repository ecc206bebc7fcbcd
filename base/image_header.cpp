#include "base/image_header.h"

#include <cstring>
#include <utility>

#include "base/item_services.h"
#include "platform/clock.h"

namespace {

// Writes a value at a record offset inside one of the untyped settings blocks.
template <typename T>
void PutAt(ImageHeaderType* im, std::size_t offset, T value) {
  std::memcpy(reinterpret_cast<u8*>(im) + offset, &value, sizeof value);
}

i64 DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const i64 era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<i64>(doe) - 719468;
}

// FILETIME (100 ns since 1601-01-01) of a local wall-clock time.
u64 LocalFileTime(const vorlan::platform::LocalTime& t) {
  constexpr i64 kDays1601To1970 = 134774;
  const i64 days = DaysFromCivil(t.year, t.month, t.day) + kDays1601To1970;
  const i64 secs = days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
  return static_cast<u64>(secs) * 10000000ULL + static_cast<u64>(t.millisecond) * 10000ULL;
}

void SetProfileDefaults(ImageHeaderType* im, int nx, int ny) {
  PutAt<u16>(im, 2108, 1);
  PutAt<u8>(im, 2160, 1);
  i32 left = nx / 4, top = ny / 4, right = 3 * nx / 4, bottom = 3 * ny / 4;
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  PutAt<i32>(im, kProfileRectOffset, left);
  PutAt<i32>(im, kProfileRectOffset + 4, top);
  PutAt<i32>(im, kProfileRectOffset + 8, right);
  PutAt<i32>(im, kProfileRectOffset + 12, bottom);
  PutAt<u16>(im, 2192, 1);
  PutAt<u16>(im, 2200, 128);
  PutAt<u16>(im, 2202, 255);
  PutAt<u16>(im, 2204, 128);
}

// The 3-D view's own defaults, the block it falls back to when the record's
// block starts with a zero word.
void SetView3DDefaults(ImageHeaderType* im) {
  PutAt<u32>(im, 2280, 32);
  PutAt<f32>(im, 2284, 30.0f);
  PutAt<f32>(im, 2292, 20.0f);
  PutAt<f32>(im, 2296, 0.1f);
  PutAt<f32>(im, 2304, 1.21f);
  PutAt<f32>(im, 2312, 0.2f);
  PutAt<f32>(im, 2320, 4.0f);
  PutAt<f32>(im, 2324, 4.0f);
  PutAt<f32>(im, 2328, 0.5f);
  PutAt<f32>(im, 2332, 0.5f);
  PutAt<f32>(im, 2336, 10.0f);
  const u16 colours[6] = {255, 128, 64, 0, 255, 0};
  for (int i = 0; i < 6; ++i) PutAt<u16>(im, 2340 + 2 * i, colours[i]);
  PutAt<f32>(im, 2368, 1.0f);
  for (std::size_t off = 2376; off <= 2384; off += 2) PutAt<u16>(im, off, 1);
  // LOGFONT at 2388: height, width, escapement, orientation 0; weight 400;
  // no italic, underline or strike-out; character set 1; pitch and family
  // 0x30; face name.
  PutAt<i32>(im, 2388 + 16, 400);
  PutAt<u8>(im, 2388 + 23, 1);
  PutAt<u8>(im, 2388 + 27, 0x30);
  std::memcpy(reinterpret_cast<u8*>(im) + 2388 + 28, "MS Shell Dlg", 12);
  PutAt<u32>(im, 2448, 0xFFFFFF);
  PutAt<f32>(im, 2454, 1.0f);
  PutAt<f32>(im, 2462, 0.75f);
  PutAt<f32>(im, 2466, 0.75f);
  PutAt<f32>(im, 2470, 0.3f);
  PutAt<u16>(im, 2474, 1);
  PutAt<u16>(im, 2476, 0);
  PutAt<u16>(im, 2478, 1);
  PutAt<u32>(im, 2480, 1);
}

}  // namespace

ImageHeaderType* InitImageHeader(ImageHeaderType* im, int nx, int ny) {
  if (im == nullptr) return nullptr;
  std::memset(im, 0, kStoredHeaderBytes);
  im->RevNo = kCurrentRevNo;
  im->SubRevNo = kCurrentSubRevNo;
  im->nx = static_cast<i16>(nx);
  im->ny = static_cast<i16>(ny);

  const vorlan::platform::LocalTime now = vorlan::platform::GetClock().Now();
  const DosDateType date{static_cast<u8>(now.day), static_cast<u8>(now.month),
                         static_cast<u16>(now.year), static_cast<u8>(now.weekday)};
  const DosTimeType time{static_cast<u8>(now.hour), static_cast<u8>(now.minute),
                         static_cast<u8>(now.second), static_cast<u8>(now.millisecond / 10)};
  im->createdDate = date;
  im->savedDate = date;
  im->createdTime = time;
  im->savedTime = time;
  im->acqStart = LocalFileTime(now);
  im->acqEnd = im->acqStart;

  for (int i = 0; i < 256; ++i) im->lut[i] = static_cast<u8>(i);
  ReadOutputTable0(im->colourRed, im->colourGreen, im->colourBlue);
  im->stsPointX = -1;
  im->stsPointY = -1;
  im->routeEndX = -1;
  im->routeEndY = -1;
  im->kind = kKindImage;
  im->source = 1;
  im->DisplayMode = 1;
  im->brightness = 128.0f;
  im->gamma = 1.0f;
  SetProfileDefaults(im, nx, ny);
  SetView3DDefaults(im);
  im->lmcThreshold1Kind = 3;
  im->lmcThreshold2Kind = 3;
  im->lmcSetting3272 = 16;
  im->lmcSetting3276 = 1024;
  PutAt<i16>(im, 3308, 1);
  PutAt<u32>(im, 3328, 1);

  im->groupId = -1;
  return im;
}
