// The one font of the software device context: a fixed bitmap font whose
// glyphs are designed in a 6 x 8 cell (5 x 7 glyph, one blank column on the
// right, one blank row below) and stretched to the requested size.
//
// Metric, for a font of pixel height h (at least 1):
//   advance of every character  a = max(1, 6 * h / 8)   (integer division)
//   text extent of n characters      n * a by h
//   cell pixel (i, j), 0 <= i < a, 0 <= j < h, shows design pixel
//                                    (6 * i / a, 8 * j / h)
//   bold (weight >= 600)             every set pixel also sets its right neighbour
//   underline                        the cell's last row is set across the advance
// Characters 0x20..0x7E have their own glyphs, as do the degree sign 0xB0,
// the plus-minus sign 0xB1 and the micro sign 0xB5; every other byte shows an
// empty box.
#pragma once
#include <cstdint>
#include <string_view>

namespace vorlan::platform {

struct BitmapFont {
  int height = 8;  // pixels
  bool bold = false;
  bool underline = false;

  // A font given as the platform's point fonts are: the height in tenths of
  // a point at 96 pixels an inch (h = tenths * 96 / 720, truncated, at most
  // 2048 pixels); a height of 0 gives the design size, 8 pixels.
  static BitmapFont FromPointHeight(int tenths_of_point, int weight, bool underline);

  int Advance() const;
  int TextWidth(std::string_view text) const { return Advance() * int(text.size()); }
  // True when pixel (i, j) of the cell of character c is set.
  bool CellPixel(unsigned char c, int i, int j) const;
};

// The 5 x 7 design of a character: seven rows, bit 4 the leftmost column.
const std::uint8_t* GlyphRows(unsigned char c);

}  // namespace vorlan::platform
