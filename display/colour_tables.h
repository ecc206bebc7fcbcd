// The eight colour tables through which images are shown. Entries 0 to 32
// are overlay colours, 33 the colour the user chose last, 34 the host's
// overlay choice, 35 to 162 the 128 display levels, 163 to 226 two 32-step
// ramps. Tables 0 to 5 are built from formulas; 6 and 7 are built the same
// way but are the user tables, loaded from and saved to 768-byte LUT files
// (256 red, 256 green, 256 blue bytes, no header). Each colour table is
// mirrored into the output look-up table of the same number.
#pragma once
#include <cstddef>

#include "base/types.h"

inline constexpr int kColourTables = 8;
inline constexpr std::size_t kLutFileBytes = 768;

#pragma pack(push, 1)
struct ColourTableType {
  u16 red[256];  // each 0 to 255
  u16 green[256];
  u16 blue[256];
};
#pragma pack(pop)
static_assert(sizeof(ColourTableType) == 1536);
static_assert(offsetof(ColourTableType, green) == 512);
static_assert(offsetof(ColourTableType, blue) == 1024);

extern ColourTableType ColourTables[kColourTables];
// The current colour table: 3 at load.
extern i32 ColourTableNo;

void InitialiseColourTables();
// All 256 entries to 0, then the reserved colours.
void ResetColourTable(u16* red, u16* green, u16* blue);
// Entries 0 to 32 and the two ramps (163 to 226) of any three planes.
void SetReservedColours(u16* red, u16* green, u16* blue);
// Makes the table (0 to 7, larger numbers modulo 8) current, copies it into
// the output look-up table of its number and makes that the host's palette.
// A negative number is refused (0x8003) and changes nothing.
void SetColourTable(i32 table);
void LoadLUT(const char* path);
void SaveLUT(const char* path);

// The colour of a palette index in the current colour table, as 0x00BBGGRR
// from the entries' low bytes.
u32 ColourTableRgb(int index);
