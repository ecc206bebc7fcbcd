// proclib's mesh overlay, exported whole: a parallelogram (corner P0 and its
// neighbours P1 and P2) that the host draws over the current image and lets
// the user move; when the mesh ends, the library runs the operation the mesh
// was opened for. There is one instance (dl_GetMeshClass).
#pragma once
#include <cstddef>
#include <cstdint>

#include "vorlan/export.h"

// The operation a mesh was opened for.
enum MeshHandleType : std::uint32_t {
  kMeshNone = 0,             // no mesh open (the value after a mesh ended)
  kMeshDriftCorrect = 2,     // magnify an axis-parallel rectangle, else drift correction
  kMeshTrim = 4,             // trim the image to the parallelogram
  kMeshPlain = 8,            // nothing
  kMeshLatticeAverage = 16,  // average over the lattice cell
};

#pragma pack(push, 1)
struct wint_MeshParamType {
  std::uint32_t kind;          // MeshHandleType
  std::uint8_t pointFlags[4];  // all 1, or all 0 for plain and lattice-average meshes
  std::uint32_t colour;        // overlay colour 22 of the current table, red in the low byte
  std::int16_t p0[2];          // corner x, y
  std::int16_t p1[2];          // first neighbouring corner
  std::int16_t p2[2];          // second neighbouring corner
  std::int32_t width;          // nx of the image (512 without one)
  std::int32_t height;         // ny of the image
  double sizeX, sizeY;         // scan sizes of the image, nm
  std::int32_t region[4];      // left, top, right, bottom where the image is shown
};
#pragma pack(pop)
static_assert(sizeof(wint_MeshParamType) == 64);
static_assert(offsetof(wint_MeshParamType, pointFlags) == 4);
static_assert(offsetof(wint_MeshParamType, colour) == 8);
static_assert(offsetof(wint_MeshParamType, p0) == 12);
static_assert(offsetof(wint_MeshParamType, p1) == 16);
static_assert(offsetof(wint_MeshParamType, p2) == 20);
static_assert(offsetof(wint_MeshParamType, width) == 24);
static_assert(offsetof(wint_MeshParamType, height) == 28);
static_assert(offsetof(wint_MeshParamType, sizeX) == 32);
static_assert(offsetof(wint_MeshParamType, sizeY) == 40);
static_assert(offsetof(wint_MeshParamType, region) == 48);

class VORLAN_CLASS_EXPORT CMesh {
 public:
  // No mesh; corners (128, 128), (384, 128), (128, 384) on a 512 x 512 area.
  CMesh();
  ~CMesh();
  CMesh(const CMesh&) = default;
  CMesh& operator=(const CMesh& other);

  // Prepares the mesh for the current image (its size, scan sizes and the
  // area it is shown in; 512 x 512 at the origin without one), the point
  // flags and the colour, and copies the parameters to `out`. The kind and
  // the corners stay as they are.
  void MeshInitialise(wint_MeshParamType* out);
  void CopyMeshParamToDlg(wint_MeshParamType* record);
  void CopyMeshParamFromDlg(const wint_MeshParamType* record);
  // Runs the operation of the kind unless cancelled; the mesh is then closed
  // (kind 0). The corners are kept for the next mesh.
  void MeshFinish(bool cancelled);

  wint_MeshParamType param;
};

// Opens a mesh of `kind` on the single instance and returns it.
VORLAN_EXPORT CMesh* dl_GetMeshClass(MeshHandleType kind);
