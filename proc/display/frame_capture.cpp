/*
 * Copies a square of the host's frame into a new 16-bit image item, turning each palette index
 * into a pixel value. The user's entry point settles the colour question and the part number, then
 * leaves the work to the capture function. The new item becomes current only after its title is
 * accepted; until then the capture must free it on each failure.
 */
#include "proc/display/frame_capture.h"

#include <cstring>
#include <string>

#include "base/data_items.h"
#include "base/errors.h"
#include "base/host_services.h"
#include "base/image_header.h"
#include "base/message_boxes.h"
#include "base/messages.h"
#include "base/strings.h"
#include "display/frame_store.h"

namespace {

struct CapturePart {
  i32 left, top, size;
};

// By part code.
constexpr CapturePart kParts[] = {
    {0, 0, 512},     {0, 0, 256},     {256, 0, 256}, {0, 256, 256},
    {256, 256, 256}, {128, 128, 256}, {0, 0, 512},
};
// The position in the table is the part code, so a new entry widens both the range check here and
// the user's upper number.
constexpr i16 kPartCodes = sizeof kParts / sizeof kParts[0];

constexpr int kFirstGrey = 35;

// With colours kept, index 200 becomes 51200. As a grey level, 35 becomes 0, 36 becomes 512 and
// 100 becomes (200 - 70) * 256 = 33280.
u16 PixelOfIndex(u8 index, bool keepColours) {
  if (keepColours) return static_cast<u16>(index * 256);
  if (index < kFirstGrey) return 0;
  return static_cast<u16>((2 * index - 2 * kFirstGrey) * 256);
}

// Frees an item that will not be completed.
void Discard(ImageHeaderType* im) {
  FreeItemData(im);
  FreeDataItem(im);
}

}  // namespace

i16 StoreFrameStore(i16 part, i16 keepColours) {
  if (part < 0 || part >= kPartCodes) {
    ReportError(kInternalError, "StoreFrameStore %d", static_cast<int>(part));
    return 0;
  }
  const CapturePart& p = kParts[part];
  ImageHeaderType* im = NewDataItem(GetCurrentData());
  if (im == nullptr) return 0;
  InitImageHeader(im, p.size, p.size);
  if (!AllocImageData(im)) {
    FreeDataItem(im);
    return 0;
  }
  im->displayOption = static_cast<u16>(keepColours);
  // One frame row is enough, as no part is wider than the frame.
  u8 row[kFrameSize];
  for (i32 y = 0; y < p.size; ++y) {
    HostGetLine(row, p.size, p.left, p.top + y);
    u16* pixels = im->pixelData + static_cast<std::size_t>(y) * p.size;
    for (i32 x = 0; x < p.size; ++x) pixels[x] = PixelOfIndex(row[x], keepColours != 0);
  }
  strncpy0(im->path, "Frame Store", sizeof im->path);
  if (EnterTitle(im, "Frame store", nullptr) == 0) {
    Discard(im);
    return 0;
  }
  SetCurrentData(im);
  return 1;
}

void LoadFromFrameStore(i16 n) {
  const int answer = AskYesNoCancel("Keep colours ?  ", false, false);
  if (answer == 0) return;
  if (n < 1 || n > kPartCodes - 1) return;  // the user's numbers 1 to 6
  // Number 1 is code 0, the whole frame, and 6 is code 5, the centre. Answer 2 keeps the colours;
  // any other answer but 0 captures grey levels.
  if (StoreFrameStore(static_cast<i16>(n - 1), answer == 2 ? 1 : 0) == 0) return;
  const ImageHeaderType* im = GetCurrentData();
  // The length is bounded because a title may fill its array without a closing zero.
  const std::string title(im->title, strnlen(im->title, sizeof im->title));
  TracePrintf("Load '%s' from frame store.\n", title.c_str());
}
