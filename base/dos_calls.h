// The DOS library's directory search, date, time and drive calls, on top of
// the platform's file and clock services, with the DOS conventions (0 means
// success). One directory search is open at a time per library.
#pragma once
#include <cstdint>

#include "base/dos_types.h"
#include "base/types.h"

// The entry found by a directory search.
struct DosFindType {
  u8 attributes;   // low byte of the file's attributes (1 read-only, 2 hidden,
                   // 4 system, 16 directory, 32 archive)
  char name[256];  // at most 255 characters
};
static_assert(sizeof(DosFindType) == 257);

// Closes any open search and starts one for `pattern`, moving to the first
// entry that has every attribute bit asked for (0: every entry). 0 when one is
// found (and the record filled), else non-zero with the record untouched.
unsigned _dos_findfirst(const char* pattern, unsigned attributes, DosFindType* found);
// The next entry under the same rule: 0 found (record filled when given), 1
// none. Without an open search, an internal error and 1.
unsigned _dos_findnext(DosFindType* found);
void _dos_findclose();
// Every bit of `wanted` is set in `file`.
bool DosAttributesMatch(unsigned file, unsigned wanted);

// Local time (hundredths from the milliseconds) and local date (weekday 0 is
// Sunday). A null record is an internal error.
void _dos_gettime(DosTimeType* time);
void _dos_getdate(DosDateType* date);

// Makes drive 1 (A) .. 26 (Z) current: the current directory becomes the
// letter and ":". *drives is set to 0. Another number is an internal error.
void _dos_setdrive(unsigned drive, unsigned* drives);
// The drive of the current directory (1 = A); a directory without a drive
// letter is an internal error and gives 51.
void _dos_getdrive(unsigned* drive);

// Nothing to give back on this platform; always succeeds.
int HeapShrink();
