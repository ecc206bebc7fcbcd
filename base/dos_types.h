// The DOS date and time records kept in data-item headers and mask files.
#pragma once
#include <cstddef>

#include "base/types.h"

#pragma pack(push, 1)
struct DosDateType {
  u8 day;      // 1..31
  u8 month;    // 1..12
  u16 year;    // four digits
  u8 weekday;  // 0 = Sunday
};

struct DosTimeType {
  u8 hour;
  u8 minute;
  u8 second;
  u8 hundredths;
};
#pragma pack(pop)

static_assert(sizeof(DosDateType) == 5);
static_assert(sizeof(DosTimeType) == 4);
static_assert(offsetof(DosDateType, year) == 2);
static_assert(offsetof(DosDateType, weekday) == 4);
static_assert(offsetof(DosTimeType, hundredths) == 3);
