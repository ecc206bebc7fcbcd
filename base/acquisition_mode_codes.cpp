#include "base/acquisition_mode_codes.h"

#include "base/errors.h"

namespace {

struct ModePair {
  u32 mode;
  u32 code;
};

// Internal mode to host code; 20 and 32 share code 25, whose way back is 20.
constexpr ModePair kModes[] = {{1, 23},  {2, 9},   {3, 6},   {4, 7},   {5, 8},   {6, 22},  {7, 21},
                               {8, 20},  {9, 18},  {10, 19}, {11, 28}, {12, 10}, {13, 11}, {14, 12},
                               {15, 15}, {16, 14}, {20, 25}, {21, 29}, {22, 4},  {23, 0},  {24, 3},
                               {25, 1},  {26, 2},  {27, 13}, {28, 5},  {29, 17}, {30, 30}, {31, 31},
                               {32, 25}, {51, 26}, {71, 34}};

}  // namespace

u32 AcqMode2Wint(u32 mode) {
  for (const ModePair& pair : kModes) {
    if (pair.mode == mode) return pair.code;
  }
  ReportError(kInternalError, "AcqMode2Wint %d", static_cast<int>(mode));
  return 7;
}

u32 Wint2AcqMode(u32 code) {
  if (code == 16) return 11;  // 16 means SPS mapping as well as 28
  for (const ModePair& pair : kModes) {
    if (pair.code == code) return pair.mode;  // the first pair: 25 gives 20
  }
  ReportError(kInternalError, "Wint2AcqMode %d", static_cast<int>(code));
  return 4;
}
