// proclib's mesh, 3-D view, report and print exports as the host calls
// them: a scan opened from its file is reported, shown in 3-D and saved
// with its view, trimmed and magnified through the mesh class, captioned
// and listed for printing, and the results saved and opened again.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "e2e/proclib_exports_fixture.h"
#include "proc/interface/ap_slots.h"
#include "vorlan/proclib_display.h"
#include "vorlan/proclib_levelling.h"
#include "vorlan/proclib_mesh.h"
#include "vorlan/proclib_print.h"
#include "vorlan/proclib_report.h"
#include "vorlan/proclib_view3d.h"
#include "vorlan/profile_records.h"

namespace {

namespace ap = vorlan::proc::ap;

class ProclibViewReport : public ProclibExports {
 protected:
  ProclibViewReport() : ProclibExports("proclib-view-report") {}

  // A 128 x 128 raw dump, imported and saved as an image file, then opened.
  ImageHeaderType* OpenScan() {
    // The ramp makes neighbouring pixels differ by 3: row 1 starts at 128 * 3 = 384, and the last
    // pixel is 16383 * 3 = 49149, which still fits 16 bits without wrapping.
    std::vector<std::uint16_t> pixels(128 * 128);
    for (int i = 0; i < 128 * 128; ++i) pixels[i] = static_cast<std::uint16_t>(i * 3);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the library opens the file.
    std::ofstream(home_ / "scan.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(pixels.data()), 128 * 128 * 2);
    CALL(dl_OpenSTMData, 4, P("scan.bin").c_str());
    // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function with a
    // non-void result; callers check the returned pointer instead. The save gets a name without
    // extension, and the next open expects ".tif" to have been added.
    EXPECT_EQ(CALL(dl_SaveData, 1, P("scan").c_str(), 'x', false), 0);
    CALL(dl_OpenSTMData, 2, P("scan.tif").c_str());
    return Current();
  }
};

TEST_F(ProclibViewReport, ReportAndPrintAnOpenedScan) {
  Run([&] {
    ImageHeaderType* scan = OpenScan();
    ASSERT_NE(scan, nullptr);
    // make_unique zeroes both records, so the non-zero values checked below must have been written
    // by the export.
    auto rep = std::make_unique<wint_ReportSPMParam>();
    auto profile = std::make_unique<wint_ProfileType>();
    CALL(dl_GetReport, scan, rep.get(), profile.get());
    EXPECT_EQ(rep->isImage, 1);
    EXPECT_EQ(std::string(rep->fileLine), "Filename :  " + P("scan.tif"));
    EXPECT_EQ(std::string(rep->lines[7]), "No of pixels (128,128)");

    wint_VFSPrintStringType lines[kPrintStringLines];
    CALL(dl_GetVFSPrintStrings, lines, 1);
    EXPECT_EQ(lines[0].row, 0);
    EXPECT_EQ(std::string(lines[0].text), std::string(scan->title));

    auto list = std::make_unique<wint_SelectItemCol>();
    EXPECT_EQ(CALL(dl_GetPrintEditItem, list.get(), 1), 0);
    EXPECT_EQ(list->count, 2u) << "the import and the opened file";
    EXPECT_STREQ(list->text[1][0].c_str(), "(1)");
    CALL(dl_PrintEditUpdateVFS, scan, 1);
    EXPECT_EQ(Current(), scan);

    CALL(dl_pb_SubtBckgrnd);
    EXPECT_TRUE(Traced("dl_pb_SubtBckgrnd"));
  });
}

TEST_F(ProclibViewReport, A3DViewIsSavedWithTheImageAndAnnouncedWhenOpened) {
  Run([&] {
    ImageHeaderType* scan = OpenScan();
    ASSERT_NE(scan, nullptr);
    auto view = std::make_unique<C3DParam>();
    view->textureItemId = -1;
    ASSERT_EQ(CALL(dl_Get3DParam, view.get(), 1, 0), 1);
    EXPECT_TRUE(Traced("dl_pb_Get3DParam"));
    EXPECT_EQ(view->nx, 128);
    // The host picks the texture: the first image of the same size.
    Proc().GetScript().QueueAnswer("0");
    HostString texture;
    EXPECT_GE(CALL(dl_3D_SelectImage, view.get(), &texture), 0);
    EXPECT_TRUE(Traced("dl_3D_SelecIimage"));
    EXPECT_FALSE(texture.Empty());
    // The view has to be stored before the save below, since the reopened file is expected to
    // bring it back.
    EXPECT_EQ(CALL(dl_Set3DParam, view.get()), 0);
    EXPECT_TRUE(Traced("dl_pb_Set3DParam"));

    EXPECT_EQ(CALL(dl_SaveData, 1, P("view").c_str(), 'x', false), 0);
    CALL(dl_OpenSTMData, 2, P("view.tif").c_str());
    // Comparing the whole list allows one recorded call only: neither the raw import nor the first
    // opening of scan.tif, which had no view stored, may have added another.
    EXPECT_EQ(Proc().GetJournal().Calls(ap::kAnnounceDataItem),
              std::vector<std::string>{"\"" + std::string(scan->title) + "\" 1"});
  });
}

TEST_F(ProclibViewReport, MeshTrimsAndMagnifiesAndTheResultsSave) {
  Run([&] {
    ASSERT_NE(OpenScan(), nullptr);
    using InitialiseFn = void (*)(CMesh*, wint_MeshParamType*);
    using FromDlgFn = void (*)(CMesh*, const wint_MeshParamType*);
    using ToDlgFn = void (*)(CMesh*, wint_MeshParamType*);
    using FinishFn = void (*)(CMesh*, bool);
    // The methods are looked up by their mangled names, which encode the parameter types, so
    // changing a signature in CMesh breaks the lookup. Called through plain function pointers,
    // they take the object as an explicit first argument.
    const auto initialise = Export<InitialiseFn>("_ZN5CMesh14MeshInitialiseEP18wint_MeshParamType");
    const auto fromDlg =
        Export<FromDlgFn>("_ZN5CMesh20CopyMeshParamFromDlgEPK18wint_MeshParamType");
    const auto toDlg = Export<ToDlgFn>("_ZN5CMesh18CopyMeshParamToDlgEP18wint_MeshParamType");
    const auto finish = Export<FinishFn>("_ZN5CMesh10MeshFinishEb");
    ASSERT_TRUE(initialise && fromDlg && toDlg && finish);

    CMesh* mesh = CALL(dl_GetMeshClass, kMeshTrim);
    wint_MeshParamType p{};
    initialise(mesh, &p);
    EXPECT_EQ(p.width, 128);
    p.p0[0] = 10, p.p0[1] = 10, p.p1[0] = 100, p.p1[1] = 10, p.p2[0] = 40, p.p2[1] = 100;
    fromDlg(mesh, &p);
    // A separate zeroed record, so the 100 can only have come out of the mesh and not from the
    // values typed into p.
    wint_MeshParamType shown{};
    toDlg(mesh, &shown);
    EXPECT_EQ(shown.p2[1], 100) << "the host's copy of the edited mesh";
    finish(mesh, false);
    ImageHeaderType* trimmed = Current();
    EXPECT_EQ(LastCode(trimmed), 84);
    EXPECT_EQ(trimmed->pixelData[0], 0);

    mesh = CALL(dl_GetMeshClass, kMeshDriftCorrect);
    // Initialised again before p is reused, as the current image is now the trimmed one.
    initialise(mesh, &p);
    // An upright rectangle this time: the far corner takes x = 80 from p1 and y = 60 from p2,
    // giving the "(20,20) (80,60)" expected in the log. The selection spans 60 columns, yet the
    // result is 128 wide.
    p.p0[0] = 20, p.p0[1] = 20, p.p1[0] = 80, p.p1[1] = 20, p.p2[0] = 20, p.p2[1] = 60;
    fromDlg(mesh, &p);
    finish(mesh, false);
    ImageHeaderType* magnified = Current();
    EXPECT_EQ(LastCode(magnified), 46);
    EXPECT_EQ(magnified->nx, 128);
    EXPECT_NE(Log().find("Magnify (20,20) (80,60) in '"), std::string::npos);

    EXPECT_EQ(CALL(dl_SaveData, 1, P("magnified").c_str(), 'x', false), 0);
    CALL(dl_OpenSTMData, 2, P("magnified.tif").c_str());
    ImageHeaderType* again = Current();
    // If the open failed, the current image could still be the magnified one, and the code check
    // below would pass without reading the file.
    ASSERT_NE(again, magnified);
    EXPECT_EQ(LastCode(again), 46);
  });
}

}  // namespace
