// The mesh overlay's class: the parameters the host's mesh dialog edits and
// the operation run when the mesh ends.
#include <cstring>

#include "base/data_items.h"
#include "display/colour_tables.h"
#include "display/frame_store.h"
#include "display/image_layout.h"
#include "proc/imaging/image_operations.h"
#include "proc/imaging/lattice_average.h"
#include "proc/imaging/magnify_trim.h"
#include "proc/interface/proc_frame.h"
#include "vorlan/image_record.h"
#include "vorlan/proclib_mesh.h"

namespace {

constexpr int kOverlayColour = 22;

CMesh g_mesh;

// Packs entry 22 of the current colour table into one number with red in the low byte. Red 255,
// green 128 and blue 0 give 255 + 128 * 256 = 33023. Each part is masked to 8 bits so that a wider
// table value can't spill into its neighbour.
u32 OverlayColour() {
  const ColourTableType& table = ColourTables[ColourTableNo];
  return u32(table.red[kOverlayColour] & 0xFF) | (u32(table.green[kOverlayColour] & 0xFF) << 8) |
         (u32(table.blue[kOverlayColour] & 0xFF) << 16);
}

// A rectangle with its right angle at P0: one edge vertical, the other
// horizontal.
bool IsAxisParallelRectangle(const wint_MeshParamType& p) {
  // The second half covers P1 and P2 with their roles swapped. The comparison is exact, so a
  // corner one pixel off makes the shape count as a general parallelogram.
  return (p.p0[0] == p.p2[0] && p.p1[1] == p.p0[1]) || (p.p0[1] == p.p2[1] && p.p1[0] == p.p0[0]);
}

}  // namespace

// Each call hands out the same object and sets its kind, which MeshInitialise and MeshFinish read
// later. A null return leaves the kind as it was.
CMesh* dl_GetMeshClass(MeshHandleType kind) {
  if (!vorlan::proc::LibraryReady()) return nullptr;
  g_mesh.param.kind = kind;
  return &g_mesh;
}

CMesh::CMesh() : param{} {
  std::memset(param.pointFlags, 1, sizeof param.pointFlags);
  param.colour = OverlayColour();
  param.p0[0] = 128;
  param.p0[1] = 128;
  param.p1[0] = 384;
  param.p1[1] = 128;
  param.p2[0] = 128;
  param.p2[1] = 384;
  param.width = param.height = 512;
}

CMesh::~CMesh() = default;

CMesh& CMesh::operator=(const CMesh& other) {
  std::memcpy(&param, &other.param, sizeof param);
  return *this;
}

// Refreshes region, sizes, flags and colour but not the corners, which carry over from the last
// use.
void CMesh::MeshInitialise(wint_MeshParamType* out) {
  const ImageHeaderType* im = GetCurrentData();
  if (im != nullptr) {
    if (DisplayState.imageShown == 0) RedisplayCurrentImage();
    param.region[0] = DisplayState.areaLeft;
    param.region[1] = DisplayState.areaTop;
    param.region[2] = DisplayState.areaRight;
    param.region[3] = DisplayState.areaBottom;
    param.width = im->nx;
    param.height = im->ny;
    param.sizeX = im->scanSizeX;
    param.sizeY = im->scanSizeY;
  } else {
    param.region[0] = param.region[1] = 0;
    param.region[2] = param.region[3] = 511;
    param.width = param.height = 512;
    param.sizeX = param.sizeY = 0.0;
  }
  const u8 flag = param.kind == kMeshPlain || param.kind == kMeshLatticeAverage ? 0 : 1;
  std::memset(param.pointFlags, flag, sizeof param.pointFlags);
  param.colour = OverlayColour();
  if (out != nullptr) std::memcpy(out, &param, sizeof param);
}

void CMesh::CopyMeshParamToDlg(wint_MeshParamType* record) {
  if (record != nullptr) std::memcpy(record, &param, sizeof param);
}

// Replaces the whole record, kind included, so the record copied in here decides what MeshFinish
// runs.
void CMesh::CopyMeshParamFromDlg(const wint_MeshParamType* record) {
  if (record != nullptr) std::memcpy(&param, record, sizeof param);
}

// Works from the corners in param, so the dialog's record must be copied in first. The kind is
// cleared on both paths, so finishing again without setting a kind runs nothing.
void CMesh::MeshFinish(bool cancelled) {
  const wint_MeshParamType& p = param;
  if (!cancelled) {
    switch (p.kind) {
      case kMeshDriftCorrect:
        if (IsAxisParallelRectangle(p)) {
          MagnifyPointsX[0] = p.p0[0];
          MagnifyPointsY[0] = p.p0[1];
          // P1 + P2 - P0 is the corner opposite P0. The constructor's corners give 384 + 128 - 128
          // = 384 both ways, so the area runs from (128, 128) to (384, 384).
          MagnifyPointsX[1] = static_cast<i16>(p.p1[0] + p.p2[0] - p.p0[0]);
          MagnifyPointsY[1] = static_cast<i16>(p.p1[1] + p.p2[1] - p.p0[1]);
          MagnifyArea();
        } else {
          DriftPointsX[0] = p.p0[0];
          DriftPointsY[0] = p.p0[1];
          DriftPointsX[1] = p.p1[0];
          DriftPointsY[1] = p.p1[1];
          // The third drift point is the far corner, not P2: P0 (100, 100), P1 (300, 120) and P2
          // (90, 300) give (290, 320). The lattice average below takes P2 itself.
          DriftPointsX[2] = static_cast<i16>(p.p1[0] + p.p2[0] - p.p0[0]);
          DriftPointsY[2] = static_cast<i16>(p.p1[1] + p.p2[1] - p.p0[1]);
          DriftCorrect(kPickAccepted);
        }
        break;
      case kMeshTrim: TrimImage(p.p0[0], p.p0[1], p.p1[0], p.p1[1], p.p2[0], p.p2[1]); break;
      case kMeshLatticeAverage:
        LatticePointsX[0] = p.p0[0];
        LatticePointsY[0] = p.p0[1];
        LatticePointsX[1] = p.p1[0];
        LatticePointsY[1] = p.p1[1];
        LatticePointsX[2] = p.p2[0];
        LatticePointsY[2] = p.p2[1];
        (void)LatticeAverage(kPickAccepted);
        break;
      default: break;
    }
  }
  param.kind = kMeshNone;
}
