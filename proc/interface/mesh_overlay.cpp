/*
 * Keeps one shared mesh record and passes it to the host, which draws or removes the overlay.
 * Showing turns three corner points into a centre, two spacings and two angles, then sends the
 * record. Records handed in through dl_ApMeshInfo replace the shared one and are printed in the
 * text window if it is open, after which the caller's copy is adjusted to the right-angle and
 * equal-spacing settings. A non-zero window handle means the text window is open, and removal
 * closes it.
 */
#include "proc/interface/mesh_overlay.h"

#include <cmath>
#include <cstring>

#include "base/messages.h"
#include "display/colour_tables.h"
#include "display/frame_store.h"
#include "proc/interface/ap_wrappers.h"
#include "proc/interface/proc_frame.h"
#include "vorlan/proclib_display.h"

MeshInfoType MeshInfo = DefaultMeshInfo();

namespace {

constexpr f64 kPi = 3.141592653589793;
constexpr int kOverlayColour = 22;

u32 g_text_window = 0;
bool g_overlay = false;
// The spacings left by the previous dl_ApMeshInfo call, kept to tell which of the two has changed
// more since.
f64 g_last_spacing1 = 0.0, g_last_spacing2 = 0.0;

f64 Degrees(f64 dy, f64 dx) { return std::atan2(dy, dx) * 180.0 / kPi; }

}  // namespace

MeshInfoType DefaultMeshInfo() {
  MeshInfoType m{};
  m.angle = 90.0;
  m.centreX = m.centreY = 128;
  m.spacing1 = m.spacing2 = 32.0;
  return m;
}

bool MeshOverlayShown() { return g_overlay; }

i32 ShowMeshOverlay(u32 kind, u32 show, u8 openWindow, u8 rightAngle, u8 equalSpacing, u8 flag1,
                    u8 flag2, const i16* points) {
  const VFSType* vfs = CurrentVFS();
  const u16 window = vfs ? static_cast<u16>(vfs->number) : 0;
  // Removal returns before MeshInfo is touched, so a later call with null points shows the same
  // geometry again.
  if (!show) {
    const i32 answer = ap_MeshOverlay(window, nullptr);
    g_overlay = false;
    if (g_text_window != 0) {
      ap_CloseInfoWindow(g_text_window);
      g_text_window = 0;
    }
    return answer;
  }
  MeshInfo.kind = kind;
  MeshInfo.rightAngle = rightAngle;
  MeshInfo.equalSpacing = equalSpacing;
  MeshInfo.reserved42 = 0;
  MeshInfo.flags[0] = flag1;
  MeshInfo.flags[1] = flag2;
  const ColourTableType& table = ColourTables[ColourTableNo];
  MeshInfo.colour = u32(table.red[kOverlayColour] & 0xFF) |
                    (u32(table.green[kOverlayColour] & 0xFF) << 8) |
                    (u32(table.blue[kOverlayColour] & 0xFF) << 16);
  if (points) {
    const f64 x0 = points[0], y0 = points[1], x1 = points[2], y1 = points[3], x2 = points[4],
              y2 = points[5];
    MeshInfo.centreX = points[0];
    MeshInfo.centreY = points[1];
    MeshInfo.spacing1 = std::hypot(x0 - x1, y0 - y1);
    // With equal spacing P2 gives a direction only; its distance from P0 is ignored.
    MeshInfo.spacing2 = equalSpacing ? MeshInfo.spacing1 : std::hypot(x0 - x2, y0 - y2);
    // The y differences are taken as P0 minus the corner, so a smaller y counts as up. P0 (128,
    // 128), P1 (256, 128) and P2 (128, 0) give orientation 0 and angle 90.
    MeshInfo.orientation = Degrees(y0 - y1, x1 - x0);
    MeshInfo.angle = Degrees(y0 - y2, x2 - x0) - MeshInfo.orientation;
  }
  if (g_text_window == 0 && openWindow) {
    g_text_window = ap_OpenInfoWindow(5, 30, 65535, 65535, "Mesh Parameters");
    // A copy is passed because dl_ApMeshInfo copies its argument into MeshInfo, where source and
    // target must not overlap, and then alters that argument.
    MeshInfoType shown = MeshInfo;
    dl_ApMeshInfo(&shown, 0);
  }
  MeshInfo.region[0] = MeshInfo.region[1] = 0;
  MeshInfo.region[2] = MeshInfo.region[3] = 511;
  const i32 answer = ap_MeshOverlay(window, &MeshInfo);
  g_overlay = true;
  return answer;
}

void dl_ApMeshInfo(MeshInfoType* record, std::int16_t /*unused*/) {
  if (!vorlan::proc::LibraryReady()) return;
  if (record == nullptr) return;
  std::memcpy(&MeshInfo, record, sizeof MeshInfo);
  if (g_text_window != 0) {
    InfoWindowPrintf(g_text_window, 0, 2, "Centre point (%3d, %3d).  ", record->centreX,
                     record->centreY);
    InfoWindowPrintf(g_text_window, 1, 2, "Spacing (%.1f, %.1f).  ", record->spacing1,
                     record->spacing2);
    InfoWindowPrintf(g_text_window, 2, 2, "Angle %.1lf        ", record->angle);
    InfoWindowPrintf(g_text_window, 3, 2, "Orientation %.1lf        ", record->orientation);
  }
  if (record->rightAngle) record->angle = 90.0;
  if (record->equalSpacing) {
    // The spacing that moved further since the last call wins. From (32, 32), an incoming (40, 33)
    // becomes (40, 40); on a tie the second spacing is used.
    if (std::fabs(record->spacing1 - g_last_spacing1) >
        std::fabs(record->spacing2 - g_last_spacing2))
      record->spacing2 = record->spacing1;
    else
      record->spacing1 = record->spacing2;
  }
  g_last_spacing1 = record->spacing1;
  g_last_spacing2 = record->spacing2;
}
