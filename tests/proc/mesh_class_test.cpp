// The mesh overlay's class as the host drives it, and the two area
// operations it runs: magnifying an axis-parallel rectangle to the next
// standard square and trimming an image to a parallelogram.
#include <gtest/gtest.h>

#include <vector>

#include "image_ops_test_support.h"
#include "proc/imaging/image_operations.h"
#include "proc/imaging/lattice_average.h"
#include "proc/imaging/magnify_trim.h"
#include "vorlan/proclib_mesh.h"

namespace {

// Runs the mesh object's operations on ramp images and checks the item each one leaves. Three
// corners go in through CopyMeshParamFromDlg, and MeshFinish(false) hands them to the operation of
// the mesh's kind, whose result becomes the current item. Magnifying, drift correction and lattice
// averaging take their points from global arrays, while TrimImage takes them as arguments. Since a
// result replaces the current item, a test selects its source again before the next operation.
class MeshClass : public ImageOpsTest {
 protected:
  // The mesh object lives on between tests and keeps its corners even after MeshFinish, so a fresh
  // CMesh is assigned to bring back the corners at load.
  void TearDown() override {
    *dl_GetMeshClass(kMeshNone) = CMesh();
    ImageOpsTest::TearDown();
  }
  // A current nx x ny image whose pixel (x, y) is 1000 + x + 100 y.
  ImageHeaderType* Ramp(int nx, int ny) {
    std::vector<u16> v(static_cast<std::size_t>(nx) * ny);
    // The largest ramp used, 512 x 256, ends at 1000 + 511 + 25500 = 27011, so no pixel wraps in
    // 16 bits.
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x)
        v[static_cast<std::size_t>(y) * nx + x] = u16(1000 + x + 100 * y);
    ImageHeaderType* im = Source(nx, ny, v);
    im->scanSizeX = static_cast<f32>(nx);
    im->scanSizeY = static_cast<f32>(ny);
    return im;
  }
  static CMesh* Mesh(MeshHandleType kind, i16 x0, i16 y0, i16 x1, i16 y1, i16 x2, i16 y2) {
    CMesh* mesh = dl_GetMeshClass(kind);
    wint_MeshParamType p;
    // p is uninitialised until this call fills it. It must come before the corners are set,
    // because the whole record is then copied back.
    mesh->MeshInitialise(&p);
    p.p0[0] = x0, p.p0[1] = y0, p.p1[0] = x1, p.p1[1] = y1, p.p2[0] = x2, p.p2[1] = y2;
    mesh->CopyMeshParamFromDlg(&p);
    return mesh;
  }
  static void Magnify(i16 x0, i16 y0, i16 x1, i16 y1) {
    // MagnifyArea has no parameters: it reads two opposite corners from these global arrays.
    MagnifyPointsX[0] = x0, MagnifyPointsY[0] = y0, MagnifyPointsX[1] = x1, MagnifyPointsY[1] = y1;
    MagnifyArea();
  }
};

TEST_F(MeshClass, MagnifyEnlargesToTheNextStandardSquare) {
  // Corners count inclusively. 10 to 109 is 100 pixels and fits 128; 0 to 299 is 300, too wide for
  // 256, so 512 is next. The longer side decides, and the last case gives its corners in reverse
  // order.
  const struct {
    i16 x0, y0, x1, y1;
    int side;
  } cases[] = {{10, 20, 109, 79, 128}, {0, 5, 299, 24, 512}, {300, 24, 0, 5, 512}};
  for (const auto& c : cases) {
    ImageHeaderType* src = Ramp(320, 100);
    Magnify(c.x0, c.y0, c.x1, c.y1);
    ImageHeaderType* im = GetCurrentData();
    ASSERT_NE(im, src);
    EXPECT_EQ(im->nx, c.side);
    EXPECT_EQ(im->ny, c.side);
    EXPECT_EQ(im->prev, src) << "the intermediate cut-out is freed";
    EXPECT_EQ(LastCode(im), kCodeMagnify);
    EraseAllItems();
  }
  // Both corner orders give the same item and the same sentence.
  EXPECT_EQ(Logged("Magnify (0,5) (299,24) in 'scan 7'."), 1u);
  EXPECT_EQ(Logged("Magnify (0,5) (300,24) in 'scan 7'."), 1u);
}

TEST_F(MeshClass, MagnifyBeyondTheEdgeShowsZeros) {
  Ramp(64, 64);
  Magnify(32, 0, 95, 63);  // the right half lies outside
  ImageHeaderType* im = GetCurrentData();
  ASSERT_EQ(im->nx, 128);
  // 64 source pixels become 128, a factor of 2, so output (10,10) comes from source (32 + 5, 5),
  // value 1537. The tolerance leaves room for interpolation. Output column 120 comes from source
  // column 92, past the last column 63, and is 0.
  EXPECT_NEAR(im->pixelData[10 * 128 + 10], 1000 + 32 + 5 + 500, 40) << "about source (37, 5)";
  EXPECT_EQ(im->pixelData[10 * 128 + 120], 0);
  EXPECT_FLOAT_EQ(im->scanSizeX, 64.0f) << "the cut-out's scan size, outside part included";
}

TEST_F(MeshClass, MagnifyRefusals) {
  Magnify(0, 0, 10, 10);
  EXPECT_EQ(Logged("ERROR : No images in memory"), 1u);
  ImageHeaderType* src = Ramp(32, 32);
  Magnify(5, 5, 5, 5);
  EXPECT_EQ(Logged("ERROR : Invalid data entry"), 1u);
  // One column wide but 16 rows high: refused for its size, while two identical corners above
  // count as invalid entry.
  Magnify(5, 5, 5, 20);
  EXPECT_EQ(Logged("ERROR : Image size too small"), 1u);
  src->fftData = 1;
  Magnify(0, 0, 10, 10);
  EXPECT_EQ(Logged("ERROR : Unable to perform this function on image of type FFT"), 1u);
  src->fftData = 0;
  src->mappingSet = 1;
  Magnify(0, 0, 10, 10);
  EXPECT_EQ(Logged("ERROR : Unable to perform this function on image of type SPS Mapping "), 1u);
  // Only the source is in the list, so no refused call left a partial result behind.
  EXPECT_EQ(ListLength(), 1);
}

TEST_F(MeshClass, TrimKeepsTheParallelogram) {
  ImageHeaderType* src = Ramp(10, 5);
  TrimImage(0, 0, 9, 0, 0, 4);
  EXPECT_EQ(Pixels(GetCurrentData()), Pixels(src)) << "the whole image";
  EXPECT_EQ(LastCode(GetCurrentData()), kCodeTrim);
  EXPECT_EQ(Logged("Trim 'scan 7'"), 1u);

  SetCurrentData(src);
  // The fourth corner follows as (8,0) + (0,4) - (4,0) = (4,4). In row 2 the columns 2 to 6 are
  // kept, edges included; the rest turns 0 and the image keeps its size.
  TrimImage(4, 0, 8, 0, 0, 4);  // edges x = 4 - y and x = 8 - y
  const std::vector<u16> kept = Pixels(GetCurrentData());
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 10; ++x) {
      const bool inside = x >= 4 - y && x <= 8 - y;
      EXPECT_EQ(kept[y * 10 + x], inside ? src->pixelData[y * 10 + x] : 0) << x << "," << y;
    }

  const int items = ListLength();
  SetCurrentData(src);
  TrimImage(3, 3, 3, 3, 0, 4);
  EXPECT_EQ(ListLength(), items) << "two equal corners make nothing";
}

TEST_F(MeshClass, InitialiseDescribesTheImageAndTheKind) {
  CMesh* mesh = dl_GetMeshClass(kMeshPlain);
  wint_MeshParamType p{};
  mesh->MeshInitialise(&p);
  EXPECT_EQ(p.kind, kMeshPlain);
  // Without an image the record describes a 512 x 512 area with no physical size.
  EXPECT_EQ(std::vector<int>(p.region, p.region + 4), (std::vector<int>{0, 0, 511, 511}));
  EXPECT_EQ(p.width, 512);
  EXPECT_EQ(p.sizeX, 0.0);
  EXPECT_EQ(p.p1[0], 384) << "the corners at load";

  const struct {
    MeshHandleType kind;
    u8 flag;
  } kinds[] = {{kMeshNone, 1},
               {kMeshDriftCorrect, 1},
               {kMeshTrim, 1},
               {kMeshPlain, 0},
               {kMeshLatticeAverage, 0}};
  // The same record is reused uncleared, so a kind whose flags are 0 has to write the zeros over
  // the ones left by the kind before it.
  for (const auto& k : kinds) {
    dl_GetMeshClass(k.kind)->MeshInitialise(&p);
    EXPECT_EQ(std::vector<u8>(p.pointFlags, p.pointFlags + 4), std::vector<u8>(4, k.flag));
  }

  Ramp(64, 32);
  mesh->MeshInitialise(&p);
  EXPECT_EQ(p.width, 64);
  EXPECT_EQ(p.height, 32);
  EXPECT_EQ(p.sizeY, 32.0);

  // Assignment copies the parameters; the record goes both ways whole.
  CMesh copy;
  copy = *mesh;
  wint_MeshParamType back{};
  copy.CopyMeshParamToDlg(&back);
  // A comparison of the raw bytes includes any padding, which is why both records start out
  // zeroed.
  EXPECT_EQ(std::memcmp(&back, &p, sizeof p), 0);
}

TEST_F(MeshClass, FinishRunsTheOperationOfTheKind) {
  ImageHeaderType* src = Ramp(512, 256);
  // Corners with sides parallel to the axes need no correction of shape, so this kind then runs
  // the magnification. The box is 201 pixels wide, which leads to 256.
  CMesh* mesh = Mesh(kMeshDriftCorrect, 100, 100, 300, 100, 100, 200);
  mesh->MeshFinish(false);
  EXPECT_EQ(mesh->param.kind, kMeshNone);
  EXPECT_EQ(Logged("Magnify (100,100) (300,200) in 'scan 7'."), 1u);
  EXPECT_EQ(GetCurrentData()->nx, 256);

  SetCurrentData(src);
  Mesh(kMeshDriftCorrect, 100, 100, 300, 110, 100, 200)->MeshFinish(false);
  // The drift points are not the mesh's three corners: the last is replaced by the fourth corner,
  // (300,110) + (100,200) - (100,100) = (300,210), so the points run along two adjoining sides.
  EXPECT_EQ((std::vector<i16>{DriftPointsX[0], DriftPointsY[0], DriftPointsX[1], DriftPointsY[1],
                              DriftPointsX[2], DriftPointsY[2]}),
            (std::vector<i16>{100, 100, 300, 110, 300, 210}));
  EXPECT_EQ(Logged("Drift correct 'scan 7'."), 1u);

  SetCurrentData(src);
  const int items = ListLength();
  Mesh(kMeshTrim, 10, 10, 10, 10, 0, 40)->MeshFinish(false);
  EXPECT_EQ(ListLength(), items);
  Mesh(kMeshTrim, 0, 0, 511, 0, 0, 255)->MeshFinish(false);
  EXPECT_EQ(LastCode(GetCurrentData()), kCodeTrim);

  SetCurrentData(src);
  // The lattice corners pass through unchanged; the first X and the last Y stand for all six
  // values.
  Mesh(kMeshLatticeAverage, 1, 2, 3, 4, 5, 6)->MeshFinish(false);
  EXPECT_EQ((std::vector<i16>{LatticePointsX[0], LatticePointsY[2]}), (std::vector<i16>{1, 6}));

  // Cancelled: nothing runs, and the mesh is closed all the same.
  SetCurrentData(src);
  const int before = ListLength();
  mesh = Mesh(kMeshTrim, 0, 0, 511, 0, 0, 255);
  mesh->MeshFinish(true);
  EXPECT_EQ(ListLength(), before);
  EXPECT_EQ(mesh->param.kind, kMeshNone);
  EXPECT_EQ(mesh->param.p1[0], 511) << "the corners stay for the next mesh";
}

}  // namespace
