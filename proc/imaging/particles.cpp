/*
 * Turns images into bilevel ones and edits their particles in place, with the pixel work left to
 * the kernels and the item checks, redisplay, history and error reports done here. An edit first
 * passes the image and bilevel checks or, for the pointer calls, a test that the picked pixel is a
 * particle pixel. Erosion, dilation and shooting then compile the statistics afresh, since those
 * were measured on the old pixels. The connectivity and the last bilevel answer live in one shared
 * record, so a changed connectivity acts on the next operation, whichever item that works on.
 */
#include "proc/imaging/particles.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/data_items.h"
#include "base/errors.h"
#include "base/history.h"
#include "base/image_header.h"
#include "base/item_services.h"
#include "base/item_view.h"
#include "base/messages.h"
#include "base/wait_cursor.h"
#include "display/frame_store.h"
#include "display/image_layout.h"
#include "display/row_renderer.h"
#include "proc/imaging/operation_frame.h"
#include "proc/imaging/particle_kernels.h"
#include "proc/imaging/particle_statistics.h"

namespace {

struct ParticleDetection {
  i32 connectivity = 4;
  i64 testedId = -1;  // the item whose bilevel answer is kept
  bool testedBilevel = false;
  // Assigning an empty value brings back the member defaults above, so a field added with its own
  // default is reset without a change here.
  void Reset() { *this = {}; }
};
ParticleDetection g_detection;

// Erosion and dilation: the kernel into a copy drawn row by row, the copy
// back into the item, the statistics compiled on the result.
void Morphology(ImageHeaderType* item, bool dilate) {
  if (!RequireImage(item) || !IsBilevelImage(item, true)) return;
  // The kernel writes here and not into the item, so the item's pixels stay as they were until the
  // last row is done.
  std::vector<u16> result(std::size_t(item->nx) * std::size_t(item->ny));
  // The display has to be set up before the kernel runs, because the kernel's row callback draws
  // into it.
  PrepareImageDisplay(item->nx, item->ny, item->displayOption, item);
  ap_SetHourGlass(1);
  const PlaneRowSink draw = [](i32 row, const u16* values) { DisplayImageLine(row, values); };
  (dilate ? DilatePixels : ErodePixels)(ViewOfImage(item), g_detection.connectivity, result.data(),
                                        draw);
  std::copy(result.begin(), result.end(), item->pixelData);
  // Must follow the copy back, as the particles are measured on the item's own pixels.
  CompileParticleStats(item, nullptr);
  ap_SetHourGlass(0);
  AddImProc2List(item, dilate ? kCodeDilate : kCodeErode);
  DisplayImageFrame();
  SetFSContents(item, 1);
  DisplayImageInformation(item);
  TracePrintf("%s '%s'\n", dilate ? "Dilate" : "Erode", ItemTitle(item).c_str());
}

// The pixel of the particle image under the view position (0..255).
bool ParticlePixelAt(const ImageHeaderType* item, i32 x, i32 y, i32* px, i32* py) {
  *px = (item->nx - 1) * x / 255;
  *py = (item->ny - 1) * y / 255;
  // The view position is scaled so that 255 meets the last column or row: with nx = 512, x = 128
  // gives 511 * 128 / 255 = 256 and x = 255 gives 511. The range test comes first in the
  // condition, so a position outside the image never indexes the pixels.
  if (*px < 0 || *py < 0 || *px >= item->nx || *py >= item->ny ||
      item->pixelData[std::size_t(*py) * item->nx + *px] != kParticleLevel) {
    ReportError(err::kNoParticles);
    return false;
  }
  return true;
}

}  // namespace

bool RequireImage(const ImageHeaderType* item) {
  if (item == nullptr || !CheckHeaderIsImageType(item)) {
    ReportError(err::kNoImages);
    return false;
  }
  return true;
}

ImageHeaderType* GenerateBilevelImage(ImageHeaderType* src, i32 low, i32 high) {
  if (!RequireImage(src)) return nullptr;
  ImageHeaderType* im = CopyNewHEader(src);
  if (im == nullptr) return nullptr;
  BilevelPixels(ViewOfImage(src), src->lut, low, high, im->pixelData);
  // The window was applied to the source's display levels, so the copied table has served its
  // purpose; the identity table shows the new pixels by their own values.
  for (i32 i = 0; i < 256; ++i) im->lut[i] = static_cast<u8>(i);
  TracePrintf("Generate Bilevel Image '%s'\n", ItemTitle(src).c_str());
  // The bilevel image is what the step made; its source is unchanged.
  AddImProc2List(im, kCodeBilevel);
  RedisplayCurrentImage();
  return im;
}

// The answer is keyed by the item id alone, so repeated calls for one item don't read its pixels
// again. Code that changes the pixels of a tested item therefore has to leave them bilevel. A kept
// negative answer is still reported on each call that asks for a report.
bool IsBilevelImage(const ImageHeaderType* item, bool report) {
  if (item == nullptr) return g_detection.testedBilevel;
  if (g_detection.testedId != item->itemId) {
    g_detection.testedId = item->itemId;
    g_detection.testedBilevel = IsBilevelPixels(ViewOfImage(item));
  }
  if (!g_detection.testedBilevel && report) ReportError(err::kNotBilevel);
  return g_detection.testedBilevel;
}

void SetConnectivity(i32 connectivity) {
  if (connectivity != 4 && connectivity != 8) {
    ReportError(kInternalError, "SetConnectivity %d", connectivity);
    return;
  }
  g_detection.connectivity = connectivity;
}

i32 GetConnectivity() { return g_detection.connectivity; }

void ToggleConnectivity() {
  g_detection.connectivity = g_detection.connectivity == 4 ? 8 : 4;
  TracePrintf("Set connectivity to %d.\n", g_detection.connectivity);
}

i32 FillParticle(ImageHeaderType* item, i32 x, i32 y, i32 connectivity, u16 fill, i32* x0, i32* x1,
                 i32* y0, i32* y1) {
  ImageRect box{};
  const FillResult r = FillParticlePixels(PlaneOfImage(item), x, y, connectivity, fill, &box);
  if (r == FillResult::kOutOfMemory) ReportError(err::kNotEnoughMemory);
  if (x0 != nullptr) *x0 = box.left;
  if (x1 != nullptr) *x1 = box.right;
  if (y0 != nullptr) *y0 = box.top;
  if (y1 != nullptr) *y1 = box.bottom;
  // Only an unchanged seed gives 0; a fill that ran out of memory has been reported above and
  // still gives 1.
  return r == FillResult::kUnchanged ? 0 : 1;
}

void ErodeBilevelImage(ImageHeaderType* item) { Morphology(item, false); }
void DilateBilevelImage(ImageHeaderType* item) { Morphology(item, true); }

// Works on a copy whose particle pixels are first set to 1, meaning not yet visited. Each 1 met in
// the scan starts a particle, which is measured and then refilled with its final value, so its
// other pixels are passed over later. The item is written only at the end, so a refused answer or
// a lack of memory leaves it untouched.
i32 IsolateParticles(ImageHeaderType* item, const AskParticleSize& ask) {
  if (!RequireImage(item) || !IsBilevelImage(item, true)) return 0;
  i32 smallest = 0;
  if (!ask(&smallest)) return 0;
  if (smallest < 1) {
    ReportError(err::kInvalidDataEntry);
    return 0;
  }
  std::vector<u16> copy(item->pixelData, item->pixelData + std::size_t(item->nx) * item->ny);
  for (u16& p : copy)
    if (p != 0) p = 1;
  const PixelPlane plane = PixelPlane::Whole(copy.data(), item->nx, item->ny);
  // A label no finished particle holds, so that each is measured alone.
  constexpr u16 kMeasuring = 2;
  u32 removed = 0;
  for (i32 r = 0; r < item->ny; ++r)
    for (i32 c = 0; c < item->nx; ++c) {
      if (plane.Row(r)[c] != 1) continue;
      const ParticleMeasure m =
          MeasureParticlePixels(plane, c, r, GetConnectivity(), kMeasuring, 1, 1);
      if (!m.complete) {
        ReportError(err::kNotEnoughMemory);
        return 0;
      }
      // The limit itself counts as small: with an answer of 5, a particle of 5 pixels goes and one
      // of 6 stays.
      const bool small = m.pixels <= static_cast<u32>(smallest);
      // The second fill starts from the same seed and replaces the measuring label, which frees
      // that label for the next particle.
      FillParticlePixels(plane, c, r, GetConnectivity(), small ? 0 : kParticleLevel, nullptr);
      if (small) ++removed;
    }
  std::copy(copy.begin(), copy.end(), item->pixelData);
  AddImProc2List(item, kCodeIsolate);
  ap_SetHourGlass(1);
  RedisplayCurrentImage();
  ap_SetHourGlass(0);
  TracePrintf("Isolate %u particles from '%s'\n", removed, ItemTitle(item).c_str());
  return 1;
}

bool CheckParticleImage(const ImageHeaderType* item) {
  return RequireImage(item) && IsBilevelImage(item, true);
}

i16 ShootParticle(ImageHeaderType* item, i32 x, i32 y, i32 buttons) {
  if ((buttons & 1) == 0) return 1;
  i32 px = 0, py = 0;
  if (item == nullptr || !ParticlePixelAt(item, x, y, &px, &py)) return 0;
  ap_SetHourGlass(1);
  FillParticle(item, px, py, g_detection.connectivity, 0, nullptr, nullptr, nullptr, nullptr);
  RedisplayCurrentImage();
  // The removed particle would otherwise stay in the statistics, and later picks search those.
  CompileParticleStats(item, nullptr);
  ap_SetHourGlass(0);
  return 0;
}

i16 DoChooseObject(ImageHeaderType* item, i32 x, i32 y, i32 buttons) {
  if ((buttons & 1) == 0) return 1;
  i32 px = 0, py = 0;
  if (item == nullptr || !ParticlePixelAt(item, x, y, &px, &py)) return 0;
  // The pick goes through the compiled statistics and not the pixels, so a particle pixel that no
  // bounding box there holds ends in the internal error below.
  const i32 particle = FindParticleAt(px, py);
  if (particle < 0)
    ReportError(kInternalError, "DoChooseObject - not found");
  else
    SetSelectedParticle(particle);
  return 0;
}

void ResetParticleDetection() { g_detection.Reset(); }
