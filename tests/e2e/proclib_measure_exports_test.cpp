// proclib's exported measurement and mesh classes as the host uses them
// (each bound by the library's symbols): the measurement of a stored
// topography started, its record corrected as the dialog hands it back, a
// height read off and the table written; and a mesh that trims a stored
// scan to a parallelogram, its result saved and opened again.
#include <gtest/gtest.h>

#include <string>

#include "e2e/proclib_exports_fixture.h"
#include "vorlan/proclib_measure.h"
#include "vorlan/proclib_mesh.h"

namespace {

class ProclibMeasureExports : public ProclibExports {
 protected:
  ProclibMeasureExports() : ProclibExports("proclib-measure-exports") {}
  // A member function of an exported class, bound by its symbol as the
  // host's linker would.
  template <typename Fn>
  Fn Method(const char* symbol) {
    return Export<Fn>(symbol);
  }
};

TEST_F(ProclibMeasureExports, MeasurementOfAStoredTopography) {
  Run([&] {
    ImageHeaderType* flat = OpenImage("flat", 16, [](int, int) { return 2000; });
    flat->source = 1;
    flat->scanParamsValid = 1;
    flat->scanSizeX = flat->scanSizeY = 16.0f;
    flat->dataAtRaw0 = 0.0f;
    flat->dataAtRaw65535 = 65.535f;
    const auto initialise =
        Method<int (*)(CMeasure*, bool, std::uint32_t)>("_ZN8CMeasure17MeasureInitialiseEbj");
    const auto fromDlg = Method<void (*)(CMeasure*, wint_MeasureParamType*)>(
        "_ZN8CMeasure23CopyMeasureParamFromDlgEP21wint_MeasureParamType");
    const auto height =
        Method<float (*)(CMeasure*, POINTs, bool)>("_ZN8CMeasure8GetZdataE6POINTsb");
    const auto exportTxt = Method<int (*)(CMeasure*, const char*)>("_ZN8CMeasure11ExportToTXTEPKc");
    const auto finish = Method<void (*)(CMeasure*)>("_ZN8CMeasure13MeasureFinishEv");
    ASSERT_TRUE(initialise && fromDlg && height && exportTxt && finish);

    CMeasure* m = CALL(dl_GetMeasureClass);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(CALL(dl_GetMeasureClass), m) << "one instance";
    ASSERT_EQ(initialise(m, false, 0), 0);
    EXPECT_EQ(m->image, flat);
    EXPECT_NEAR(height(m, POINTs{3, 3}, true), 2.0f, 1e-3f);
    wint_MeasureParamType r = m->param;
    r.yMin = 2;
    r.yMax = -1;
    r.yStep = 0.1f;
    r.diffPoints = 4;
    fromDlg(m, &r);
    EXPECT_EQ(m->param.yMin, -1.0f);
    EXPECT_EQ(m->param.yMax, 2.0f);
    EXPECT_EQ(m->param.diffPoints, 5);
    ASSERT_EQ(exportTxt(m, P("measure.txt").c_str()), 0);
    EXPECT_EQ(ReadFile(home_ / "measure.txt")
                  .find("Vorlan Version 3.10(18)\r\nMeasure data exported on  "),
              0u);
    EXPECT_EQ(exportTxt(m, P("missing/measure.txt").c_str()), 1);
    finish(m);
  });
}

TEST_F(ProclibMeasureExports, MeshTrimsAStoredScan) {
  Run([&] {
    OpenImage("scan", 64, [](int x, int y) { return 1000 + x * 10 + y; });
    const auto initialise = Method<void (*)(CMesh*, wint_MeshParamType*)>(
        "_ZN5CMesh14MeshInitialiseEP18wint_MeshParamType");
    const auto fromDlg = Method<void (*)(CMesh*, const wint_MeshParamType*)>(
        "_ZN5CMesh20CopyMeshParamFromDlgEPK18wint_MeshParamType");
    const auto finish = Method<void (*)(CMesh*, bool)>("_ZN5CMesh10MeshFinishEb");
    ASSERT_TRUE(initialise && fromDlg && finish);

    CMesh* mesh = CALL(dl_GetMeshClass, kMeshTrim);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->param.kind, static_cast<std::uint32_t>(kMeshTrim));
    wint_MeshParamType p{};
    initialise(mesh, &p);
    EXPECT_EQ(p.width, 64);
    p.p0[0] = 5, p.p0[1] = 5, p.p1[0] = 50, p.p1[1] = 5, p.p2[0] = 20, p.p2[1] = 50;
    fromDlg(mesh, &p);
    finish(mesh, false);
    ImageHeaderType* trimmed = Current();
    EXPECT_EQ(LastCode(trimmed), 84);
    EXPECT_EQ(trimmed->pixelData[0], 0) << "outside the parallelogram";
    const std::vector<std::uint16_t> pixels = Pixels(trimmed);
    EXPECT_EQ(Pixels(SaveAndReopen("trimmed")), pixels);
    EXPECT_EQ(mesh->param.kind, static_cast<std::uint32_t>(kMeshNone)) << "the mesh is closed";
  });
}

}  // namespace
