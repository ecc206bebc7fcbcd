// The measurement redraw: the measured image with every marker of it, the
// area markers turned into masks and fills, the statistics of the markers
// and categories, the markers' name labels placed where they cover least,
// and the marker list beside the image.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/cits_data_set.h"
#include "base/host_services.h"
#include "display/display_list.h"
#include "display/display_settings.h"
#include "display/frame_memory.h"
#include "display/frame_store.h"
#include "display/image_layout.h"
#include "display/line_clip.h"
#include "display/line_steps.h"
#include "display/primitives.h"
#include "platform/daq_board.h"
#include "platform/ui.h"
#include "proc/imaging/particle_kernels.h"
#include "proc/interface/ap_wrappers.h"
#include "proc/interface/measure_internal.h"
#include "vorlan/image_record.h"

namespace {

// Side of the square frame the image is drawn into. Coordinates in frame pixels and in image
// pixels are both used below and must not be mixed.
constexpr int kFrame = 512;
// A map cell holds a marker's value in the low 15 bits and kTaken in the top one. kTaken keeps
// labels away but does not count as markers overlapping.
constexpr u16 kLowBits = 0x7FFF;
constexpr u16 kTaken = 0x8000;
constexpr int kLabelFont = 0;
constexpr int kLegendFont = 5;

// Nonzero while a redraw runs, so that a nested call returns at once.
int g_busy = 0;

struct Placement {
  int dx, dy;
  u8 align[3];
};
// The eight places around a label's anchor, in the order they are tried.
constexpr Placement kPlacements[8] = {
    {0, 5, {1, 2, 1}},  {3, 3, {0, 2, 1}},   {5, 0, {0, 4, 1}},  {3, -3, {0, 0, 1}},
    {0, -5, {1, 0, 1}}, {-3, -3, {2, 0, 1}}, {-5, 0, {2, 4, 1}}, {-3, 3, {2, 2, 1}},
};

// Maps an image pixel to the middle of its block of frame pixels: with nx 128, x 10 gives 40 + 2 =
// 42. With more than 512 columns the half block is 0.
struct Frame {
  int nx, ny;
  int X(int x) const { return (x * kFrame) / nx + (kFrame / nx) / 2; }
  int Y(int y) const { return (y * kFrame) / ny + (kFrame / ny) / 2; }
};

CVfs* DisplayList() { return CurrentVFS() != nullptr ? CurrentVFS()->displayList : nullptr; }

void Line(int x0, int y0, int x1, int y1, u32 colour) {
  if (CVfs* list = DisplayList()) list->DrawLine(x0, y0, x1, y1, colour, 1);
}

void Cross(const Frame& f, POINTs q, u32 colour) {
  const int X = f.X(q.x), Y = f.Y(q.y);
  Line(X - 3, Y, X + 4, Y, colour);
  Line(X, Y - 3, X, Y + 4, colour);
}

// After the host's selection the frame store is checked, and set directly if it exists but did not
// become the current one. A negative number means no frame and is ignored.
void SelectFrame(i32 number, u8 flag) {
  if (number < 0) return;
  ap_SelectVFS(u32(number), flag);
  if (FindVFS(i16(number)) != nullptr && CurrentVFS() != FindVFS(i16(number)))
    VFS_set_current_vfs(i16(number));
}

bool Inside(const CMeasure& m, int x, int y) { return x >= 0 && x < m.nx && y >= 0 && y < m.ny; }

// Start the rectangle at INT_MAX and INT_MIN, as the callers do, so that the first point replaces
// all four sides.
void Grow(int rect[4], int x0, int y0, int x1, int y1) {
  rect[0] = std::min({rect[0], x0, x1});
  rect[1] = std::min({rect[1], y0, y1});
  rect[2] = std::max({rect[2], x0, x1});
  rect[3] = std::max({rect[3], y0, y1});
}

}  // namespace

// ORs bits into the cells along the line and returns the number of pixels stepped through. Both
// ends must already lie inside the mask; callers clip first. With a spectroscopy set and collect,
// values receives the mean along the line for each image of the set.
int CMeasure::draw_lineto_mem_OR(int x0, int y0, int x1, int y1, std::uint16_t* mask,
                                 bool* overlapped, std::uint16_t bits, int stride, int,
                                 bool collect, float* values) {
  // Without a set m is 0, and the loops over values do nothing.
  CITSHeaderType* set = collect && values != nullptr ? MeasureSet(*this) : nullptr;
  const int m = set != nullptr ? set->ImageCount : 0;
  int x = x0, y = y0;
  auto cell = [&]() -> u16& { return mask[std::size_t(y) * stride + x]; };
  bool hit = (cell() & kLowBits) != 0;
  cell() |= bits;
  for (int k = 0; k < m; ++k) values[k] = 0;
  int counted = 0;
  StepLinePixels(x0, y0, x1 - x0, y1 - y0, [&](int px, int py, bool moved) {
    x = px;
    y = py;
    // A step that did not move stands on a cell this line has just marked; testing it again would
    // report the line as overlapping itself.
    if (moved) {
      hit = hit || (cell() & kLowBits) != 0;
      cell() |= bits;
    }
    ++counted;
    for (int k = 0; k < m; ++k) values[k] += MeasureSetValue(set, k, x, y);
  });
  if (m > 0 && counted > 1)
    for (int k = 0; k < m; ++k) values[k] /= f32(counted);
  if (overlapped != nullptr) *overlapped = hit;
  return counted;
}

// Counts frame pixels, not map cells: with a 256 by 256 image one nonzero cell counts up to 4
// times. Right and bottom are excluded, and any nonzero cell counts, kTaken included.
int CMeasure::CalcNoOfPointsThatOverlapWithMask(const int rect[4], const std::uint16_t* map,
                                                int stride, int) {
  // A rectangle wholly outside collapses and counts 0: 600 to 700 becomes 511 to 511. The caller
  // therefore charges for the part outside separately.
  auto clampFrame = [](int v) { return v <= 0 ? 0 : v >= kFrame - 1 ? kFrame - 1 : v; };
  const int left = clampFrame(rect[0]), top = clampFrame(rect[1]);
  const int right = clampFrame(rect[2]), bottom = clampFrame(rect[3]);
  int count = 0;
  for (int X = left; X < right; ++X)
    for (int Y = top; Y < bottom; ++Y)
      count += map[std::size_t((Y * ny) / kFrame) * stride + (X * nx) / kFrame] != 0;
  return count;
}

// Draws in layers: image, area fills, then lines and crosses, and labels last. The areas must
// reach markerMap before the fills and the combined statistics, and both must be done before
// ShowMarkerIDs adds its own marks to the map.
void CMeasure::DisplayImageWithMarkers() {
  if (g_busy != 0 || image == nullptr || markerMap == nullptr) return;
  // There is no return between here and the decrement at the end; one added in between would have
  // to lower the count, or no later redraw would run.
  ++g_busy;
  vorlan::platform::UiService& ui = vorlan::platform::GetUi();
  const int cursor = ui.CurrentCursor();
  const i16 mode = GetDisplayMode();
  const i32 style = DisplaySettings().scaleBarStyle;
  MeasureRunState run = 0;
  const Frame f{nx, ny};

  SelectFrame(imageFrame, 1);
  u32 message = 0, wparam = 0, lparam = 0;
  // Redraw requests already waiting are taken out, since this one redraw answers them all.
  while (vorlan::platform::PeekHostMessage(param.window, kMeasureRedrawMessage,
                                           kMeasureRedrawMessage, &message, &wparam, &lparam)) {
  }
  (void)SetDisplayMode(512);
  // The image is drawn without its axis labels: the markers cover it.
  SetScaleBarStyle(8);
  (void)BeginFrameDrawing();
  (void)SetViewportRect(0, 0, kFrame - 1, kFrame - 1);
  overlap = 0;
  const std::size_t cells = std::size_t(nx) * std::size_t(ny);
  std::fill(markerMap, markerMap + cells, u16{0});
  std::fill(std::begin(param.count), std::end(param.count), 0u);
  (void)DisplayImageInWindow(image, 0, 0);

  wint_MeasureParamType& p = param;
  MeasureMarkerType* markers = p.markers != nullptr ? p.markers : nullptr;
  const int count = markers != nullptr ? p.markerCount : 0;
  int areaUnion[4] = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  bool anyArea = false;
  for (int i = 0; i < count; ++i) {
    MeasureMarkerType& k = markers[i];
    if (k.imageId != imageId || k.points == nullptr) continue;
    int box[4] = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    bool filled = false;
    // Clips the edge to the image, then draws it, marks it in singleMask, or both. Only edges put
    // in the mask extend the marker's box.
    auto edge = [&](POINTs a, POINTs b, bool display, bool intoMask) {
      i32 x0 = a.x, y0 = a.y, x1 = b.x, y1 = b.y;
      if (ClipLineInt(&x0, &y0, &x1, &y1, 0, 0, nx - 1, ny - 1) == 0) return;
      if (intoMask)
        (void)draw_lineto_mem_OR(x0, y0, x1, y1, singleMask, nullptr, 1, nx, ny, false, nullptr);
      if (display) Line(f.X(x0), f.Y(y0), f.X(x1), f.Y(y1), k.colour);
      if (intoMask) Grow(box, x0, y0, x1, y1);
    };
    // Fills singleMask from a point that should lie within the outline just drawn, and counts the
    // area.
    auto seedFill = [&](int sx, int sy) {
      ImageRect filledBox{};
      const PixelPlane plane = PixelPlane::Whole(singleMask, nx, ny);
      (void)FillParticlePixels(plane, sx, sy, 4, 1, &filledBox);
      filled = true;
      ++p.count[kCategoryArea];
    };
    // Each marker gets an empty mask, so its statistics do not include its neighbours.
    std::fill(singleMask, singleMask + cells, u16{0});
    if (k.shape == kMarkerRectangle && k.nPoints >= 2) {
      edge(k.points[0], k.points[1], true, true);
      if (k.nPoints >= 3) {
        // The fourth corner follows from the other three: (10,10), (50,10), (50,30) give (10,30).
        // The fill then starts at the middle of the diagonal, (30,20).
        const POINTs p3{i16(k.points[0].x + k.points[2].x - k.points[1].x),
                        i16(k.points[0].y + k.points[2].y - k.points[1].y)};
        edge(k.points[1], k.points[2], true, true);
        edge(k.points[2], p3, true, true);
        edge(p3, k.points[0], true, true);
        seedFill((k.points[0].x + k.points[2].x) / 2, (k.points[0].y + k.points[2].y) / 2);
      }
    } else if (k.shape == kMarkerCircle && k.nPoints >= 2) {
      // The first point is the centre and the second lies on the rim. The disc is written into the
      // mask row by row, with no outline and no seed fill.
      const int cx = k.points[0].x, cy = k.points[0].y;
      const f64 r = std::hypot(f64(cx - k.points[1].x), f64(cy - k.points[1].y));
      box[0] = std::max(0, int(cx - r));
      box[1] = std::max(0, int(cy - r));
      box[2] = std::min(nx - 1, int(cx + r));
      box[3] = std::min(ny - 1, int(cy + r));
      for (int dy = int(-r); dy <= r; ++dy) {
        const int y = cy + dy;
        if (y < 0 || y >= ny) continue;
        // Half the width of the row: with r 5 and dy 3, the root of 25 - 9 gives 4. The lower
        // limit of 0 keeps rounding from putting a negative number under the root.
        const int w = int(std::sqrt(std::max(0.0, r * r - f64(dy) * dy)));
        for (int x = std::max(0, cx - w); x <= std::min(nx - 1, cx + w); ++x)
          singleMask[std::size_t(y) * nx + x] = 1;
      }
      filled = true;
      ++p.count[kCategoryArea];
    } else if (k.shape == kMarkerPolygon && k.nPoints >= 1) {
      for (int j = 1; j < k.nPoints; ++j) edge(k.points[j - 1], k.points[j], true, true);
      const POINTs last = k.points[k.nPoints - 1];
      // While the polygon is being edited its closing line runs to the cursor. That line is only
      // drawn and does not enter the mask.
      const POINTs closing = i == p.editedMarker ? k.cursor : k.points[0];
      if (Inside(*this, last.x, last.y) && Inside(*this, closing.x, closing.y))
        Line(f.X(last.x), f.Y(last.y), f.X(closing.x), f.Y(closing.y), k.colour);
      if (k.nPoints >= 3) {
        // The mask is closed from the last point back to the first, without drawing, whatever the
        // visible closing line does.
        if (Inside(*this, last.x, last.y) && Inside(*this, k.points[0].x, k.points[0].y))
          edge(last, k.points[0], false, true);
        // The polygon's cursor is the seed of the fill, held to the image so that it indexes a
        // real cell.
        seedFill(std::clamp<int>(k.cursor.x, 0, nx - 1), std::clamp<int>(k.cursor.y, 0, ny - 1));
      }
    }
    // Points, lines and areas with too few points end up here. Their old counts are cleared if not
    // valid, and they add nothing to the area map.
    if (!filled) {
      if (k.statsValid == 0) {
        if (k.perVoltage != nullptr && MeasureSet(*this) != nullptr)
          std::fill(k.perVoltage, k.perVoltage + MeasureSet(*this)->ImageCount, 0.0f);
        k.pixelCount = 0;
      }
      continue;
    }
    anyArea = true;
    // The map stores the marker's index plus 1, so 0 means free. Where areas overlap the later
    // marker takes the cell, and overlap records that it happened.
    for (std::size_t c = 0; c < cells; ++c) {
      if (singleMask[c] != 1) continue;
      if ((markerMap[c] & kLowBits) != 0) overlap = 1;
      markerMap[c] = u16(i + 1);
    }
    Grow(areaUnion, box[0], box[1], box[2], box[3]);
    // Once a run has been interrupted, the remaining markers are still drawn but not computed;
    // their statsValid stays 0 for a later redraw.
    if (k.statsValid == 0 && run != 1) {
      MarkerAreaCalcs(&run, false, image, box, singleMask, &k.length, &k.surface, &k.volume,
                      &k.mean, &k.minimum, &k.maximum, &k.ra, &k.rms, k.perVoltage, &k.pixelCount);
      if (run == 1) {
        // A stopped computation leaves partial results, so they are zeroed and not marked valid.
        k.length = k.surface = k.volume = k.mean = k.minimum = k.maximum = k.ra = k.rms = 0;
        if (k.perVoltage != nullptr && MeasureSet(*this) != nullptr)
          std::fill(k.perVoltage, k.perVoltage + MeasureSet(*this)->ImageCount, 0.0f);
        k.pixelCount = 0;
        p.averageValid = 0;
      } else {
        k.statsValid = 1;
      }
    }
  }
  // Fill the areas in their colours.
  for (int Y = 0; Y < kFrame; ++Y)
    for (int X = 0; X < kFrame; ++X) {
      // Looks up the image cell under a frame pixel: with nx 256, X 300 reads column 150. The
      // value less 1 is the marker's index.
      const i16 k = i16(markerMap[std::size_t((Y * ny) / kFrame) * nx + (X * nx) / kFrame]);
      if (k > 0) PutPixelRGB(markers[k - 1].colour, p.areaFill == 0 ? 1 : 0, i16(X), i16(Y));
    }
  // Uses the whole map as mask, so a pixel shared by several areas has one entry. Without an area
  // the union box would still hold its impossible start values.
  if (anyArea)
    MarkerAreaCalcs(nullptr, false, image, areaUnion, markerMap, &p.length[kCategoryArea],
                    &p.surface[kCategoryArea], &p.volume[kCategoryArea], &p.mean[kCategoryArea],
                    &p.minimum[kCategoryArea], &p.maximum[kCategoryArea], &p.ra[kCategoryArea],
                    &p.rms[kCategoryArea], nullptr, nullptr);
  MeasurePointLineStatistics(*this);
  for (int i = 0; i < count; ++i) {
    MeasureMarkerType& k = markers[i];
    if (k.imageId != imageId || k.points == nullptr) continue;
    if (k.shape == kMarkerPoint && k.nPoints >= 1 && i != p.editedMarker)
      Cross(f, k.points[0], k.colour);
    // A line whose ends coincide is not drawn.
    if (k.shape == kMarkerLine && k.nPoints >= 2 &&
        (k.points[0].x != k.points[1].x || k.points[0].y != k.points[1].y)) {
      i32 x0 = k.points[0].x, y0 = k.points[0].y, x1 = k.points[1].x, y1 = k.points[1].y;
      if (ClipLineInt(&x0, &y0, &x1, &y1, 0, 0, nx - 1, ny - 1) != 0)
        Line(f.X(x0), f.Y(y0), f.X(x1), f.Y(y1), k.colour);
    }
  }
  // The marker being edited gets a cross at its active point: the cursor of a polygon, the last
  // point placed for other shapes.
  if (p.editedMarker >= 0 && p.editedMarker < count) {
    const MeasureMarkerType& k = markers[p.editedMarker];
    if (k.shape == kMarkerPolygon)
      Cross(f, k.cursor, k.colour);
    else if (k.nPoints > 0 && k.points != nullptr)
      Cross(f, k.points[k.nPoints - 1], k.colour);
  }
  ShowMarkerIDs(markerMap);
  if (EndFrameDrawing() == 0) HostUpdateRect(0, 0, kFrame - 1, kFrame - 1);
  (void)SetDisplayMode(mode);
  SetScaleBarStyle(style);
  // A positive result from the spectra asks for another redraw by message, because a direct call
  // would be turned away while g_busy is set.
  if (spectroscopy != 0 && DisplaySpectra(&run, spectroFrame, nullptr, false) > 0)
    vorlan::platform::PostHostMessage(param.window, kMeasureRedrawMessage, 0, 0);
  (void)ui.SetCursor(cursor);
  --g_busy;
}

// First enters points and lines in the map, then places the labels where the map is emptiest. The
// map is changed on the way, so it no longer holds plain marker numbers afterwards.
void CMeasure::ShowMarkerIDs(std::uint16_t* map) {
  CVfs* list = DisplayList();
  if (map == nullptr || list == nullptr) return;
  // Labels may stand anywhere in the window, the viewport as it was after.
  vorlan::platform::Rect viewport;
  GetViewportRect(&viewport);
  (void)SetViewportRect(0, 0, list->WindowWidth() - 1, list->WindowHeight() - 1);
  const Frame f{nx, ny};
  wint_MeasureParamType& p = param;
  const int count = p.markers != nullptr ? p.markerCount : 0;
  CITSHeaderType* set = MeasureSet(*this);
  for (int i = 0; i < count; ++i) {
    MeasureMarkerType& k = p.markers[i];
    if (k.imageId != imageId || k.points == nullptr || k.nPoints < 1) continue;
    if (k.shape == kMarkerPoint) {
      const int x = k.points[0].x, y = k.points[0].y;
      if (!Inside(*this, x, y)) continue;
      // The arms of the drawn cross, scaled to image pixels: with nx 256 they reach 1 column left
      // and 2 right.
      const int x0 = std::max(0, x - (3 * nx) / kFrame),
                x1 = std::min(nx - 1, x + (4 * nx) / kFrame);
      const int y0 = std::max(0, y - (3 * ny) / kFrame),
                y1 = std::min(ny - 1, y + (4 * ny) / kFrame);
      for (int c = x0; c <= x1; ++c) map[std::size_t(y) * nx + c] |= kTaken;
      for (int r = y0; r <= y1; ++r) map[std::size_t(r) * nx + x] |= kTaken;
      // The arms set only kTaken, so crossing arms are no overlap; the centre's low bits are what
      // is tested. Setting 1 there lets a second point on the same pixel be noticed.
      u16& own = map[std::size_t(y) * nx + x];
      if ((own & kLowBits) != 0) overlap = 1;
      own |= 1;
    } else if (k.shape == kMarkerLine && k.nPoints >= 2) {
      i32 x0 = k.points[0].x, y0 = k.points[0].y, x1 = k.points[1].x, y1 = k.points[1].y;
      if (ClipLineInt(&x0, &y0, &x1, &y1, 0, 0, nx - 1, ny - 1) == 0) continue;
      // Sums along the line are gathered only when they are out of date and there is a buffer for
      // them.
      const bool collect = set != nullptr && k.statsValid == 0 && k.perVoltage != nullptr;
      bool hit = false;
      const int n = draw_lineto_mem_OR(x0, y0, x1, y1, map, &hit, 1, nx, ny, collect, k.perVoltage);
      if (hit) overlap = 1;
      if (collect) {
        k.statsValid = 1;
        k.pixelCount = n;
      }
    }
  }
  const DisplayFontType& font = DisplayFonts[kLabelFont];
  // Point markers are labelled in the first pass, because they have one anchor with eight places,
  // while other shapes can try eight places at each of their points.
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i < count; ++i) {
      const MeasureMarkerType& k = p.markers[i];
      if (k.imageId != imageId || k.points == nullptr || k.nPoints < 1 || i == p.editedMarker)
        continue;
      if ((pass == 0) != (k.shape == kMarkerPoint)) continue;
      int best = INT_MAX, bestX = f.X(k.points[0].x) + kPlacements[0].dx,
          bestY = f.Y(k.points[0].y) + kPlacements[0].dy;
      const Placement* chosen = &kPlacements[0];
      // The search ends at the first place that costs nothing.
      for (int j = 0; j < k.nPoints && best > 0; ++j)
        for (const Placement& place : kPlacements) {
          if (best <= 0) break;
          const int ax = f.X(k.points[j].x) + place.dx, ay = f.Y(k.points[j].y) + place.dy;
          vorlan::platform::Rect r;
          list->GetTextRect(&r, ax, ay, font, k.name, place.align);
          const int rect[4] = {r.left, r.top, r.right, r.bottom};
          const int areaAll = std::max(0, r.right - r.left) * std::max(0, r.bottom - r.top);
          // The part of the label outside the frame is added to the cost. A label 40 wide and 12
          // high starting at 500 keeps 11 columns, so 480 - 132 = 348 is added.
          const int iw = std::max(0, std::min(r.right, kFrame - 1) - std::max(r.left, 0));
          const int ih = std::max(0, std::min(r.bottom, kFrame - 1) - std::max(r.top, 0));
          const int cost = CalcNoOfPointsThatOverlapWithMask(rect, map, nx, ny) + areaAll - iw * ih;
          // The strict comparison keeps the earlier place on a tie, so the order of kPlacements is
          // the order of preference.
          if (cost < best) {
            best = cost;
            bestX = ax;
            bestY = ay;
            chosen = &place;
          }
        }
      (void)list->DrawText(bestX, bestY, font, nullptr, k.name, chosen->align, k.colour, 0);
      // The area of the finished label is marked as taken, so labels placed later avoid it.
      vorlan::platform::Rect r;
      list->GetTextRect(&r, bestX, bestY, font, k.name, chosen->align);
      for (int Y = std::max(0, r.top); Y <= std::min(kFrame - 1, r.bottom); ++Y)
        for (int X = std::max(0, r.left); X <= std::min(kFrame - 1, r.right); ++X)
          map[std::size_t(std::min(ny - 1, (Y * ny) / kFrame)) * nx +
              std::min(nx - 1, (X * nx) / kFrame)] |= kTaken;
    }
  (void)SetViewportRect(viewport.left, viewport.top, viewport.right, viewport.bottom);
}

void CMeasure::DisplayIDlist() {
  CVfs* list = DisplayList();
  // The list needs the 256 pixels beside the 512 wide frame, so a narrower window shows none.
  if (list == nullptr || list->WindowWidth() < 768 || param.markers == nullptr) return;
  // The list stands right of the frame: the viewport covers the window.
  vorlan::platform::Rect viewport;
  GetViewportRect(&viewport);
  (void)SetViewportRect(0, 0, 767, 511);
  (void)BeginFrameDrawing();
  list->PrepareForDrawing();
  int line = 0;
  const u8 align[3] = {0, 0, 1};
  // Each ID in its marker's colour: the legend font takes the colour given.
  DisplayFontType font = DisplayFonts[kLegendFont];
  font.useGivenColour = 1;
  for (int i = 0; i < param.markerCount; ++i) {
    const MeasureMarkerType& k = param.markers[i];
    // Markers without counted pixels, such as unfinished areas, are left out and use up no line.
    if (k.imageId != imageId || k.pixelCount == 0) continue;
    char text[64];
    // The number is the marker's place in the array plus 1, not its id, and can differ from the
    // name. The name is cut to 40 characters, so the text fits the 64 bytes.
    std::snprintf(text, sizeof text, "ID%d:  %.40s", i + 1, k.name);
    ++line;
    (void)list->DrawText(list->FrameWidth() + 10, 20 * line, font, nullptr, text, align, k.colour,
                         0);
  }
  list->FinishDrawing();
  if (EndFrameDrawing() == 0)
    HostUpdateRect(0, 0, list->FrameWidth() + 255, list->FrameHeight() - 1);
  (void)SetViewportRect(viewport.left, viewport.top, viewport.right, viewport.bottom);
}
