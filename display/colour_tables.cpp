/*
 * Builds eight 256-entry palettes in memory and keeps the output look-up tables in step with them.
 * InitialiseColourTables computes and uploads the tables, then selects the current one;
 * SetColourTable changes ColourTableNo, uploads that table again and selects it. Load, save and
 * lookup work on the table ColourTableNo names, and a load goes back through SetColourTable so
 * that the new entries reach the board.
 */
#include "display/colour_tables.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "base/errors.h"
#include "base/flavour.h"
#include "base/image_file_io.h"
#include "base/item_services.h"
#include "display/board.h"
#include "display/reserved_colours.h"
#include "platform/files.h"

ColourTableType ColourTables[kColourTables];
i32 ColourTableNo = 3;

namespace {

constexpr int kFirstLevel = 35;
constexpr int kLevels = 128;
constexpr int kFirstRamp = 163;
constexpr int kRampSteps = 32;

int Clamp255(double v) { return v < 0 ? 0 : (v > 255 ? 255 : int(v)); }

// Display level v (0 to 127) of a built table.
RgbTriple Level(int table, int v) {
  // Where a channel is doubled, 0 to 127 spreads over 0 to 254, so the u8 cast cannot wrap. Table
  // 7 takes the default case.
  switch (table) {
    case 0: return {u8(2 * v), u8(2 * v), u8(2 * v)};
    case 1: return {u8(254 - 2 * v), u8(254 - 2 * v), u8(254 - 2 * v)};
    case 2: {
      // The logarithm lifts the dark levels: v = 0 gives log 1 = 0 and v = 127 gives 254.8, cut to
      // 254.
      const u8 l = u8(int(std::log(2.0 * v + 1) * 255 / std::log(256.0)));
      return {l, l, l};
    }
    case 3: {
      // The cubic overshoots at the top, about 259.09 for v = 127, so it is clamped to 255 where a
      // bare cast would wrap to 3. Blue stays 0 through level 98, then climbs from 8 at 99 to 255
      // at 127.
      const double g = 0.000041 * v * v * v + 0.015469 * v * v - 0.637319 * v + 6.544594;
      const int b = v < 99 ? 0 : Clamp255((v - 98) * 255 / 29);
      return {u8(2 * v), u8(Clamp255(g)), u8(b)};
    }
    case 4: return {0, u8(v * 3 / 2), u8(2 * v)};
    case 5: return {u8(2 * v), u8(2 * v), u8(v / 2)};
    case 6: return {u8(2 * v), u8(v), 0};
    default: return {u8(2 * v), 0, u8(v)};
  }
}

// The mask keeps the index inside the array whatever number the global holds.
ColourTableType& Current() { return ColourTables[ColourTableNo & 7]; }

// Reports a failing close; true when the file closed.
bool CloseLut(std::FILE* f) {
  if (std::fclose(f) != 0) {
    ReportError(err::kDataFileClose);
    return false;
  }
  return true;
}

}  // namespace

void SetReservedColours(u16* red, u16* green, u16* blue) {
  if (!red || !green || !blue) return;
  for (int i = 0; i < kReservedColours; ++i) {
    red[i] = kReservedColourTable[i].r;
    green[i] = kReservedColourTable[i].g;
    blue[i] = kReservedColourTable[i].b;
  }
  for (int s = 0; s < kRampSteps; ++s) {
    // Multiplying before dividing makes the ramp end exactly on 255: step 1 gives 8, step 31 gives
    // 255. The first ramp is grey, the second, 32 entries on, pure red.
    const u16 step = u16(255 * s / 31);
    red[kFirstRamp + s] = step;
    green[kFirstRamp + s] = step;
    blue[kFirstRamp + s] = step;
    red[kFirstRamp + kRampSteps + s] = step;
    green[kFirstRamp + kRampSteps + s] = 0;
    blue[kFirstRamp + kRampSteps + s] = 0;
  }
}

void ResetColourTable(u16* red, u16* green, u16* blue) {
  if (!red || !green || !blue) return;
  for (int i = 0; i < 256; ++i) red[i] = green[i] = blue[i] = 0;
  SetReservedColours(red, green, blue);
}

void InitialiseColourTables() {
  for (int t = 0; t < kColourTables; ++t) {
    ColourTableType& table = ColourTables[t];
    // The reset comes first because the loop below fills only entries 35 to 162.
    ResetColourTable(table.red, table.green, table.blue);
    for (int v = 0; v < kLevels; ++v) {
      const RgbTriple c = Level(t, v);
      table.red[kFirstLevel + v] = c.r;
      table.green[kFirstLevel + v] = c.g;
      table.blue[kFirstLevel + v] = c.b;
    }
    CheckBoardStatus(SetOutputLUT(i16(t), table.red, table.green, table.blue));
  }
  CheckBoardStatus(SelectOutputLUT(i16(ColourTableNo & 7)));
}

void SetColourTable(i32 table) {
  if (table < 0) {
    ReportError(kInternalError, "SetColourTable %d", table);
    return;
  }
  ColourTableNo = table % kColourTables;
  ColourTableType& t = Current();
  CheckBoardStatus(SetOutputLUT(i16(ColourTableNo), t.red, t.green, t.blue));
  CheckBoardStatus(SelectOutputLUT(i16(ColourTableNo)));
}

// Only the user tables (6 and 7) have LUT files; reports otherwise.
static bool UserTableSelected(const char* routine) {
  if (ColourTableNo == 6 || ColourTableNo == 7) return true;
  ReportError(kInternalError, "%s ColourTableNo=%d", routine, ColourTableNo);
  return false;
}

void LoadLUT(const char* path) {
  if (!UserTableSelected("LoadLUT")) return;
  std::FILE* f = path ? vorlan::platform::OpenFile(path, "rb") : nullptr;
  if (!f) {
    ReportFileError(err::kDataFileOpen, path);
    return;
  }
  std::array<u8, kLutFileBytes> bytes;
  const std::size_t got = std::fread(bytes.data(), 1, kLutFileBytes, f);
  // The bytes are staged in a buffer, so a short or failed read leaves the table as it was. Bytes
  // past the 768th are not read.
  if (got < kLutFileBytes) {
    ReportError(std::ferror(f) ? err::kDataFileRead : err::kDataFileTooShort);
    CloseLut(f);
    return;
  }
  const int first = vorlan::flavour::kLoadedTablesKeepOverlayColours ? 36 : 0;
  ColourTableType& t = Current();
  for (int i = first; i < 256; ++i) {
    t.red[i] = bytes[i];
    t.green[i] = bytes[256 + i];
    t.blue[i] = bytes[512 + i];
  }
  SetColourTable(ColourTableNo);
  CloseLut(f);
}

void SaveLUT(const char* path) {
  if (!UserTableSelected("SaveLUT")) return;
  vorlan::platform::SafeFile file(path ? path : "");
  if (!file) {
    ReportFileError(err::kDataFileOpen, path);
    return;
  }
  std::array<u8, kLutFileBytes> bytes;
  const ColourTableType& t = Current();
  for (int i = 0; i < 256; ++i) {
    bytes[i] = u8(t.red[i]);
    bytes[256 + i] = u8(t.green[i]);
    bytes[512 + i] = u8(t.blue[i]);
  }
  WriteAll(file.get(), bytes.data(), kLutFileBytes);
  CommitWrittenFile(file, path);
}

u32 ColourTableRgb(int index) {
  const ColourTableType& t = Current();
  const int i = index & 0xFF;
  // Masking each entry stops a value above 255 from spilling into the next channel; red 1, green
  // 2, blue 3 give 0x00030201.
  return (t.red[i] & 0xFFu) | ((t.green[i] & 0xFFu) << 8) | ((t.blue[i] & 0xFFu) << 16);
}

// Hands out pointers into the table itself, so a later load shows through them, but a switch to
// another table does not move them. None of the three arguments may be null.
void ReadSelectedColourTable(const u16** red, const u16** green, const u16** blue) {
  const ColourTableType& current = ColourTables[ColourTableNo & (kColourTables - 1)];
  *red = current.red;
  *green = current.green;
  *blue = current.blue;
}
