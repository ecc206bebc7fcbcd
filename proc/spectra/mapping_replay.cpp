/*
 * Steps through the images of a mapping set, either as pages of small tiles or one at a time as a
 * host slider moves. For the paged display, CITSDisplayXxY draws the first page by calling the
 * event handler DoCITSDisplayXxY itself and starts the pick unless that call already reports the
 * end; later events find their page and window in g_paged. For the replay, CITSRapidReplay has to
 * run before ReplayCITS, because it decides whether slider positions are voltages or image
 * numbers. Pointing at a tile changes the set's current image and leaves it so, while drawing a
 * page or a replay image puts it back.
 */
#include "proc/spectra/mapping_replay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/cits_data_set.h"
#include "base/data_items.h"
#include "base/errors.h"
#include "base/host_services.h"
#include "base/image_display_services.h"
#include "base/image_header.h"
#include "base/key_state.h"
#include "base/messages.h"
#include "display/frame_memory.h"
#include "display/frame_store.h"
#include "display/image_layout.h"
#include "display/info_panel.h"
#include "display/mapping_montage.h"
#include "display/pick_dispatch.h"
#include "display/pick_state.h"
#include "display/point_pick.h"
#include "proc/spectra/mapping_display.h"
#include "vorlan/proclib_scroll_bars.h"

namespace {

constexpr i32 kFrame = 512;
constexpr u32 kNone = 65535;
constexpr u8 kReplayFrameColour = 17;
constexpr u8 kFirstGrey = 35;

struct PagedDisplayState {
  i32 tile = 64;
  bool active = false;
  u32 page = kNone;
  // The image whose information was last formatted, so that moving within one tile does not format
  // it again; kNone forces the next one.
  u32 lastShown = kNone;
  u32 infoWindow = 0;
};
PagedDisplayState g_paged;

struct ReplayState {
  bool active = false;
  std::vector<u8> row;
  i32 lastDrawn = -1;
  u16 x = 0, y = 0;
  // Chosen by CITSRapidReplay and read by ReplayCITS to interpret the slider position.
  bool voltageMode = false;
  SliderBlock slider{};
  i32 decimals = 0;
};
ReplayState g_replay;

std::string Title(const ImageHeaderType* im) {
  // The title may fill its field with no terminator, so the length is bounded by the field size.
  return std::string(im->title, strnlen(im->title, sizeof im->title));
}

// The frame holds 512 / 64 = 8 tiles a side, thus 64, or 512 / 128 = 4 a side, thus 16. Another
// size gives 0, which makes the event handler report an error and finish.
i32 TilesPerPage(i32 tile) { return tile == 64 ? 64 : tile == 128 ? 16 : 0; }

// Page `page` of the set as a montage of its list.
void DrawPage(ImageHeaderType* im, i32 perPage, i32 first, i32 pages) {
  CITSHeaderType* set = im->mappingSetData;
  const CITSDisplayParamType saved = set->Display;
  const i16 current = set->CurrentImage;
  CITSDisplayParamType& d = set->Display;
  d.Flags = static_cast<u16>(d.Flags & ~3u);
  d.Count = static_cast<i16>(perPage);
  d.MontageMode = 4;
  // With 16 tiles, page 2 and first 0, entries 0 to 15 name images 32 to 47 and the rest are -1.
  for (i32 i = 0; i < 64; ++i)
    d.ImageList[i] = static_cast<i16>(i < perPage ? first + i + perPage * g_paged.page : -1);
  DisplayCITSDataSet1(im, g_paged.tile);
  char text[64];
  std::snprintf(text, sizeof text, "Frame %d/%d displayed.   ", static_cast<int>(g_paged.page) + 1,
                pages);
  HostInfoWindowText(g_paged.infoWindow, 3, 2, text);
  // The montage may have lowered the set's count: the set gets back its own.
  set = im->mappingSetData;
  // Both the display parameters and the current image were changed for the montage, so each is
  // restored from the copy taken at the top.
  set->Display = saved;
  set->CurrentImage = current;
}

}  // namespace

void CITSDisplayXxY(i32 tileSize) {
  ImageHeaderType* im = CurrentMappingImage(true);
  if (im == nullptr) return;
  const CITSHeaderType* set = im->mappingSetData;
  i32 t = tileSize;
  // A set narrower than the requested tile falls back to at most 64: 100 pixels wide with 128
  // requested gives 64.
  if (set->SizeX < t) t = std::min<i32>(set->SizeX, 64);
  g_paged.tile = t;
  // Acts as a click in the middle of the frame, which opens the window and draws page 0. A result
  // of 1 means the display is already over, and then no pick may be started.
  if (DoCITSDisplayXxY(kPickPrimary, 255, 255, 0) != 0) return;
  SetSelectionParams(kPickCITSDisplayXxY, 1, 0, 0, kFrame - 1, kFrame - 1, kPickHostCode);
}

i16 DoCITSDisplayXxY(i16 buttons, i16 x, i16 y, i32 wheel) {
  ImageHeaderType* im = GetCurrentData();
  if (im == nullptr || !CheckHeaderIsImageType(im) || im->mappingSetData == nullptr) {
    // The set went away under the pick: the paged display ends.
    g_paged.active = false;
    HostCloseInfoWindow(g_paged.infoWindow);
    g_paged.infoWindow = 0;
    return 1;
  }
  CITSHeaderType* set = im->mappingSetData;
  bool finishing = (buttons & kPickAbort) != 0 || IsEscPressed();
  const i32 t = g_paged.tile;
  const i32 perPage = TilesPerPage(t);
  if (perPage == 0) {
    ReportError(kInternalError, "DoCITSDisplayXxY DoCITSDisplayXxY_xy=%d", static_cast<int>(t));
    // Without a page size there is nothing to page through.
    finishing = true;
  }
  bool draw = (buttons & kPickPrimary) != 0 || wheel != 0;
  // The first event sets up the state and draws whatever the buttons say, unless it is also the
  // finishing one.
  if (!g_paged.active && perPage != 0) {
    g_paged.lastShown = kNone;
    g_paged.active = true;
    g_paged.page = kNone;
    draw = true;
    g_paged.infoWindow = HostOpenInfoWindow(4, 80, -1, -1, "SPS Mapping Paged Display");
    if (set->ImageCount > perPage)
      HostInfoWindowText(
          g_paged.infoWindow, 1, 2,
          "Use the scroll wheel, or single click the left button to move to the next page.");
    HostInfoWindowText(g_paged.infoWindow, 2, 2, "Press the right button/ESC to finish.");
  }
  if (!g_paged.active) return 1;
  // In difference mode image 0 gets no tile, so tile 0 of the first page stands for image 1.
  const i32 first = set->Display.DifferenceMode != 0 ? 1 : 0;
  // Rounded up so that a partly filled last page counts: 70 images at 64 a page make 2 pages.
  const i32 pages = (set->ImageCount + perPage - 1) / std::max(perPage, 1);
  if (draw && !finishing && pages > 0) {
    // Before the first page the number counts as -1, so one step forward lands on page 0. A
    // positive wheel value steps back, and both ends wrap round.
    i32 page = g_paged.page == kNone ? -1 : static_cast<i32>(g_paged.page);
    page += wheel > 0 ? -1 : 1;
    if (page < 0) page = pages - 1;
    if (page >= pages) page = 0;
    g_paged.page = static_cast<u32>(page);
    DrawPage(im, perPage, first, pages);
  }
  if (!finishing) {
    if (x < 0 || y < 0 || x >= kFrame || y >= kFrame || g_paged.page == kNone) return 0;
    // Tiles run row by row: with 64-pixel tiles, (130, 70) lies in row 1, column 2, which is tile
    // 1 * 8 + 2 = 10.
    const i32 tile = (y / t) * (kFrame / t) + x / t;
    const i32 image = first + tile + perPage * static_cast<i32>(g_paged.page);
    // An empty place on the last page clears the overlay and forgets the last image, so returning
    // to that image formats its information again.
    if (image >= set->ImageCount) {
      HostClearOverlay();
      g_paged.lastShown = kNone;
    } else {
      set->CurrentImage = static_cast<i16>(image);
      if (static_cast<u32>(image) != g_paged.lastShown) FormatCITSInfo(im);
      g_paged.lastShown = static_cast<u32>(image);
    }
    return 0;
  }
  DisplayImageInformation(im);
  TracePrintf("Display 64x64 '%s'.\n", Title(im).c_str());
  g_paged.active = false;
  HostCloseInfoWindow(g_paged.infoWindow);
  g_paged.infoWindow = 0;
  return 1;
}

const SliderBlock* CITSRapidReplay() {
  const ImageHeaderType* im = CurrentMappingImage(true);
  if (im == nullptr) return nullptr;
  const CITSHeaderType* set = im->mappingSetData;
  SliderBlock& s = g_replay.slider;
  s = SliderBlock{};
  const auto sign = [](f32 v) { return v > 0 ? 1 : v < 0 ? -1 : 0; };
  // Voltages are used when they all share one sign. Zero counts as a sign of its own, so a set
  // with 0 V and 1 V is replayed by image number.
  bool same = true;
  for (i32 i = 1; i < set->ImageCount; ++i)
    same = same && sign(CITSRecord(set, i)->Voltage) == sign(CITSRecord(set, 0)->Voltage);
  g_replay.voltageMode = same;
  if (same) {
    f32 lo = 0, hi = 0;
    GetCITSVoltageRange(set, &lo, &hi);
    s.minimum = lo;
    s.maximum = hi;
    s.value = (lo + hi) / 2;
    // The larger magnitude sets the decimals after truncation: 9.9 gives 3, 10 gives 2 and 100
    // gives 1.
    const i32 m = static_cast<i32>(std::max(std::fabs(lo), std::fabs(hi)));
    g_replay.decimals = m < 10 ? 3 : m < 100 ? 2 : 1;
    std::snprintf(s.minimumText, sizeof s.minimumText, "%.*f", g_replay.decimals,
                  static_cast<f64>(lo));
    std::snprintf(s.maximumText, sizeof s.maximumText, "%.*f", g_replay.decimals,
                  static_cast<f64>(hi));
    // Slightly less than the distance between evenly spaced voltages, so a small step does not
    // jump over an image. From 1 to 3.1 V with 20 images it is 2.1 / 20 / 1.05 = 0.1 V.
    s.smallStep = (hi - lo) / static_cast<f32>(set->ImageCount) / 1.05f;
    s.largeStep = 4 * s.smallStep;
  } else {
    s.minimum = 1;
    s.maximum = set->ImageCount;
    s.value = static_cast<f32>(set->ImageCount / 2);
    std::snprintf(s.minimumText, sizeof s.minimumText, "%d", 1);
    std::snprintf(s.maximumText, sizeof s.maximumText, "%d", static_cast<int>(set->ImageCount));
    s.smallStep = 1;
    s.largeStep = 10;
    g_replay.decimals = 0;
  }
  std::snprintf(s.caption, sizeof s.caption, "%s", "SPS Mapping Rapid Replay");
  s.enabled = 1;
  s.word1 = s.word2 = -1;
  return &s;
}

void ReplayCITS(f32 position, i32 finish) {
  ImageHeaderType* im = CurrentMappingImage(true);
  if (im == nullptr) return;
  CITSHeaderType* set = im->mappingSetData;
  ReplayState& r = g_replay;
  const i32 nx = set->SizeX, ny = set->SizeY;
  // Comes after the early return, so that each call that begins drawing also reaches
  // EndFrameDrawing.
  BeginFrameDrawing();
  // The first event sizes the row buffer, places the image and draws a one-pixel frame round it;
  // lastDrawn at -1 then forces an image to be drawn.
  if (!r.active) {
    r.row.assign(static_cast<std::size_t>(nx), 0);
    PrepareImageDisplay(nx, ny, 0, im);
    GetDisplayOffset(&r.x, &r.y);
    FrameFillLine(kReplayFrameColour, nx, r.x, r.y);
    FrameFillLine(kReplayFrameColour, nx, r.x, r.y + ny - 1);
    for (i32 k = 1; k < ny - 1; ++k) {
      FramePutPixel(kReplayFrameColour, 0, r.x, r.y + k);
      FramePutPixel(kReplayFrameColour, 0, r.x + nx - 1, r.y + k);
    }
    r.lastDrawn = -1;
    r.active = true;
  }
  // By number, the position is rounded and counted from zero: 7.4 gives number 7, which is image
  // 6.
  i32 image = 0;
  if (r.voltageMode)
    image = GetNearestCITSVoltage(position, set);
  else
    image = std::clamp(static_cast<i32>(position + 0.5f) - 1, 0, set->ImageCount - 1);
  // The row was sized for the set at the first event; the size test keeps a wider set from writing
  // past its end.
  if (image != r.lastDrawn && static_cast<i32>(r.row.size()) >= nx) {
    // Greys are scaled to the range of the whole set, not of the single image, so brightness can
    // be compared from one image to the next.
    f32 lo = 0, hi = 0;
    GetCITSDataRange(set, &lo, &hi);
    const CITSImageRecordType* rec = CITSRecord(set, image);
    const f64 range = static_cast<f64>(hi) - lo;
    // The outermost rows and columns are left out because the frame is drawn there.
    for (i32 y = 1; y < ny - 1; ++y) {
      const u16* v = GetCITSImagePtr(set, image, y);
      for (i32 x = 1; x < nx - 1; ++x) {
        if (!(range > 0)) {
          // Every image holds one value: one grey level.
          r.row[x] = kFirstGrey + 63;
          continue;
        }
        // With a set range of 0 to 10 and an image from 2 to 6, scale is 0.4 and offset 13107. Raw
        // 65535 becomes 26214 + 13107 = 39321, shifted to level 76 and stored as 111.
        const f64 scale = (static_cast<f64>(rec->DataMax) - rec->DataMin) / range;
        const i32 offset = static_cast<i32>((static_cast<f64>(rec->DataMin) - lo) / range * 65535);
        const i32 level = (static_cast<i32>(v[x] * scale) + offset) >> 9;
        r.row[x] = static_cast<u8>(kFirstGrey + std::clamp(level, 0, 127));
      }
      FramePutLine(r.row.data() + 1, nx - 2, r.x + 1, r.y + y);
    }
    // FormatCITSInfo gets just the image header, so the drawn image is made current for the call
    // and the former one restored.
    const i16 current = set->CurrentImage;
    set->CurrentImage = static_cast<i16>(image);
    FormatCITSInfo(im);
    set->CurrentImage = current;
    r.lastDrawn = image;
  }
  if (finish != 0) DisplayImageFrame();
  if (EndFrameDrawing() == 0) FrameUpdateRect(r.x, r.y, r.x + nx - 1, r.y + ny - 1);
  if (finish == 0) return;
  SetFSContents(im, 1);
  // The next event then prepares the display and the row buffer anew.
  r.active = false;
  TracePrintf("Replay '%s'.\n", Title(im).c_str());
  r.row = std::vector<u8>();
}

void InstallMappingDisplayPick() {
  if (!RegisterPickHandler(kPickCITSDisplayXxY, [](i16 buttons, i16 x, i16 y, i32 wheel) -> i16 {
        return DoCITSDisplayXxY(buttons, x, y, wheel);
      }))
    ReportError(kInternalError, "%s", "InstallMappingDisplayPick");
}

void ResetMappingReplay() {
  g_paged = PagedDisplayState{};
  g_replay = ReplayState{};
}
