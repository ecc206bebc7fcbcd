/*
 * Appends one-byte step codes to the history in an image header, searches them, and looks up
 * display names for them. Appending and searching both measure the string with HistoryLength
 * first, so neither depends on a terminator being present. Names come from a fixed table in which
 * position stands for the code, and a start-up check tests that table.
 */
#include "base/history.h"

#include <cstring>

#include "base/errors.h"
#include "base/flavour.h"
#include "base/image_header.h"

// Position carries the meaning: code 1 is entry 0, so an entry inserted in the middle would rename
// the codes already stored in headers. Some names, such as "Multiply", occur twice, so a name does
// not identify a code.
const char* const IM_PSTR[kImProcNames] = {
    "Low 3x3 filter",
    "Med 3x3 filter",
    "Hi 3x3 filter",
    "Horz smooth 3",
    "Vert smooth 3",
    "Low 5x5 filter",
    "Med 5x5 filter",
    "Hi 5x5 filter",
    "Horz smooth 5",
    "Vert smooth 5",
    "Vert Edge",
    "Horz edge",
    "Diag / Edge",
    "Diag \\ Edge",
    "Laplace",
    "Differentiate",
    "Stretch hist",
    "Equalise",
    "Normalise",
    "Median 5",
    "Median 9",
    "Subtract Background",
    "Invert",
    "Multiply",
    "Bitwise AND",
    "Bitwise OR",
    "Bitwise XOR",
    "Reflect in Y axis",
    "Reflect in X axis",
    "Add image",
    "Subtract Image",
    "Difference",
    "Multiply",
    "divide",
    "Bitwise AND",
    "Bitwise OR",
    "Bitwise XOR",
    "Rotate 90",
    "Rotate 180",
    "Rotate 270",
    "Rotate theta",
    "Transpose",
    "Interpolate 128",
    "Interpolate 256",
    "Interpolate 512",
    "Magnify",
    "Window",
    "Translate",
    "Drift Correction",
    "Smooth",
    "Math op. to X",
    "Math op. to Y",
    "Reflect",
    "Zoom",
    "1st derivative",
    "2nd derivative",
    "3rd derivative",
    "X sort",
    "Y sort",
    "Merge Images",
    "FFT",
    "Inverse FFT",
    "Mask",
    "Add spectra",
    "Average spectra",
    "Subtract spectra",
    "Difference",
    "Product",
    "Divide spectra",
    "Remove DC Bias",
    "Separate ramp directions",
    "Pad Image",
    "User 1 3x3 filter",
    "User 2 3x3 filter",
    "User 1 5x5 filter",
    "User 2 5x5 filter",
    "Divide",
    "1'st normalised derivative",
    "2'nd normalised derivative",
    "Average unit cell",
    "Adjust contrast & brightness",
    "Nonlinear background",
    "Normalise SD",
    "Trim",
    "Linearise LUT",
    "Remove LUT colours",
    "Extract",
    "Replace",
    "Median",
    "Invert LUT",
    "Reverse LUT",
    "Add LUT",
    "Bitwise AND LUT",
    "Bitwise OR LUT",
    "Bitwise XOR LUT",
    "Multiply LUT",
    "Divide LUT",
    "Minimum",
    "Maximum",
    "Add",
    "Subtract",
    "Fix Z Scale",
    "Transform Data",
    "SPS Mapping Average 2",
    "SPS Mapping Average 4",
    "SPS Mapping Average 8",
    "SPS Mapping Average 16",
    "SPS Mapping Average 32",
    "Isolate",
    "Bilevel",
    "Erode",
    "Dilate",
    "Shoot",
    "Nonlinear X background",
    "Nonlinear Y background",
    "SPS Mapping Average",
    "Remove DC Offsets",
    "Line By Line Averaging",
    "Subtract polynomial surface",
    "Subtract 3 point plane",
    "Subtract manual plane",
    "Img Proc Str Error",
};

namespace {
// Length of the code string, bounded by the field (a header read from a file
// need not be terminated).
int HistoryLength(const ImageHeaderType* im) {
  const void* end = std::memchr(im->history, 0, sizeof im->history);
  return end ? static_cast<int>(static_cast<const u8*>(end) - im->history)
             : static_cast<int>(sizeof im->history);
}
}  // namespace

void AddImProc2List(ImageHeaderType* im, u8 code) {
  if (im == nullptr) {
    ReportError(kInternalError, "AddImProc2List");
    return;
  }
  int length = HistoryLength(im);
  if (length >= kMaxHistoryCodes) {
    // With 49 codes held, bytes 1 to 49 move down to 0 to 48, which drops the oldest. Bytes 48 and
    // 49 are then cleared, the new code goes to 48, and 49 stays as the terminator. The ranges
    // overlap, hence memmove.
    std::memmove(im->history, im->history + 1, kMaxHistoryCodes);
    im->history[48] = 0;
    im->history[49] = 0;
    length = kMaxHistoryCodes - 1;
  }
  // Below the limit no terminator is written here, so the byte after the new code must already be
  // zero.
  im->history[length] = code;
}

bool SeeIfProcessDone(const ImageHeaderType* im, u8 code) {
  if (im == nullptr) {
    ReportError(kInternalError, "SeeIfProcessDone");
    return false;
  }
  // The cap keeps the scan of an unterminated field within the 49 code positions. With three codes
  // it starts at index 3, the terminator, then goes from newest to oldest.
  const int last = HistoryLength(im) < 48 ? HistoryLength(im) : 48;
  for (int i = last; i >= 0; --i)
    if (im->history[i] == code) return true;
  return false;
}

const char* GetImProcName(int index) {
  // Code 0 gives index -1 and so the error name.
  if (index < 0 || index >= kImProcNames) return IM_PSTR[kImProcNames - 1];
  return IM_PSTR[index];
}

void CheckImProcTable() {
  if constexpr (!vorlan::flavour::kChecksProcessingNames) return;
  // A table that lost an entry ends in null entries or no longer ends in the
  // error name.
  for (const char* name : IM_PSTR) {
    if (name == nullptr || name[0] == 0) {
      ReportError(kInternalError, "CHECK IM_PSTR");
      return;
    }
  }
  // Reached only once every entry is known to be non-null, as strcmp requires.
  if (std::strcmp(IM_PSTR[kImProcNames - 1], "Img Proc Str Error") != 0)
    ReportError(kInternalError, "CHECK IM_PSTR");
}
