/*
 * Keeps the mesh geometry last reported by the host, prints it in an info window and has the host
 * draw the overlay. All state sits in one struct: the geometry, the last spacing pair and the
 * window handle. Showing the overlay goes through dl_ApMeshInfo with the kept record itself, so
 * the text and the corrections happen before the drawing.
 */
#include "scan/interface/mesh_overlay.h"

#include <cmath>

#include "base/messages.h"
#include "display/frame_store.h"
#include "scan/hardware/ap_wrappers.h"
#include "vorlan/scanlib_display.h"

namespace {

constexpr u16 kWindowRows = 5, kWindowColumns = 30;
constexpr u16 kDefaultPlace = 65535;
constexpr u16 kTextColumn = 2;
constexpr u16 kFrameLast = 511;
constexpr u16 kOverlayKind = 22;

struct MeshState {
  MeshInfoType kept{};
  f64 lastSpacingX = -1.0, lastSpacingY = -1.0;
  // Meaningful only while windowOpen is true.
  u32 window = 0;
  bool windowOpen = false;
};
MeshState g;

// The spacing that moved further from the last pair takes both places.
void EqualiseSpacing(MeshInfoType* record) {
  // From a last pair of 20 and 20, a record of 25 and 20 becomes 25 and 25. On a tie the Y spacing
  // wins.
  if (std::fabs(record->spacingX - g.lastSpacingX) > std::fabs(record->spacingY - g.lastSpacingY))
    record->spacingY = record->spacingX;
  else
    record->spacingX = record->spacingY;
  g.lastSpacingX = record->spacingX;
  g.lastSpacingY = record->spacingY;
}

}  // namespace

void dl_ApMeshInfo(MeshInfoType* record, std::int16_t /*unused*/) {
  // The record is kept as it arrived; the angle and spacing corrections below go into the caller's
  // record afterwards. A null record only reprints the kept geometry.
  if (record != nullptr && record != &g.kept) g.kept = *record;
  if (g.windowOpen) {
    const MeshInfoType& m = g.kept;
    InfoWindowPrintf(g.window, 0, kTextColumn, "Centre point (%3d, %3d).  ", m.centreX, m.centreY);
    InfoWindowPrintf(g.window, 1, kTextColumn, "Spacing (%.1f, %.1f).  ", m.spacingX, m.spacingY);
    InfoWindowPrintf(g.window, 2, kTextColumn, "Angle %.1lf        ", m.angle);
    InfoWindowPrintf(g.window, 3, kTextColumn, "Orientation %.1lf        ", m.orientation);
  }
  if (record == nullptr) return;
  record->angle = 90.0;
  EqualiseSpacing(record);
}

void ShowMeshOverlay(u32 on) {
  const VFSType* vfs = CurrentVFS();
  const u16 frame = vfs ? static_cast<u16>(vfs->number) : 0;
  if (on == 0) {
    ap_MeshOverlay(frame, 0, 0, kFrameLast, kFrameLast, kOverlayKind, nullptr);
    // The window is closed only if open, and the kept geometry stays for the next showing.
    if (g.windowOpen) ap_CloseInfoWindow(g.window);
    g.windowOpen = false;
    return;
  }
  g.kept.show = g.kept.show2 = 1;
  if (!g.windowOpen) {
    g.window = ap_OpenInfoWindow(kWindowRows, kWindowColumns, kDefaultPlace, kDefaultPlace,
                                 "Mesh Parameters");
    g.windowOpen = true;
  }
  dl_ApMeshInfo(&g.kept, 0);
  ap_MeshOverlay(frame, 0, 0, kFrameLast, kFrameLast, kOverlayKind, &g.kept);
}

// Only the state is reset; an open window is not closed here, so its handle is forgotten.
void ResetMeshOverlay() { g = MeshState{}; }
