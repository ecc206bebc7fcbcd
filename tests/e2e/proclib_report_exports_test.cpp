// proclib's report and print exports as the host calls them: the report
// and the finder's short report of a stored scan and of a stored mapping,
// the report dialog's display settings exchanged (the mapping part only
// with a mapping set), the caption lines of the window, the print editor's
// list and the redraw of one item for a page.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "e2e/proclib_exports_fixture.h"
#include "vorlan/proclib_display.h"
#include "vorlan/proclib_print.h"
#include "vorlan/proclib_report.h"
#include "vorlan/profile_records.h"

namespace {

namespace fs = std::filesystem;

class ProclibReportExports : public ProclibExports {
 protected:
  ProclibReportExports() : ProclibExports("proclib-report-exports") {}
};

TEST_F(ProclibReportExports, ReportsDisplaySettingsAndPrinting) {
  Run([&] {
    ImageHeaderType* scan = OpenImage("scan", 64, [](int x, int y) { return x * 100 + y; });
    ASSERT_EQ(CALL(dl_SaveData, 1, P("scan").c_str(), 'x', false), 0);
    const fs::path seed =
        fs::path(VORLAN_EXAMPLES_DIR).parent_path() / "fuzz/corpus/image_file/sections.tif";
    fs::copy_file(seed, home_ / "map.tif");
    ASSERT_EQ(CALL(dl_OpenSTMData, 1, P("map.tif").c_str()), 0);
    ImageHeaderType* map = Current();

    auto rep = std::make_unique<wint_ReportSPMParam>();
    auto profile = std::make_unique<wint_ProfileType>();
    CALL(dl_GetReport, scan, rep.get(), profile.get());
    EXPECT_EQ(Current(), scan) << "the reported item becomes current";
    EXPECT_EQ(rep->isImage, 1);
    EXPECT_EQ(rep->hasMapping, 0);
    EXPECT_EQ(std::string(rep->fileLine), "Filename :  " + P("scan.tif"));
    EXPECT_EQ(std::string(rep->lines[7]), "No of pixels ( 64, 64)");
    const std::vector<std::uint16_t> before = Pixels(scan);

    auto brief = std::make_unique<wint_ReportSPMParam>();
    CALL(dl_GetFindFileReport, map, brief.get());
    EXPECT_EQ(Current(), map);
    EXPECT_EQ(std::string(brief->fileLine).find("map.tif") != std::string::npos, true)
        << brief->fileLine;
    EXPECT_EQ(Pixels(scan), before) << "a report only reads";

    // The dialog's settings: the mapping part with the mapping current.
    wint_ReportDisplayParam d{};
    CALL(dl_GetReportDisplayParam, &d);
    EXPECT_EQ(d.mapping.source, 1u);
    d.display.factor = 3.0f;
    d.plot.logY = 1;
    d.mapping.labels = 2;
    CALL(dl_SetReportDisplayParam, &d);
    wint_ReportDisplayParam back{};
    CALL(dl_GetReportDisplayParam, &back);
    EXPECT_EQ(back.display.factor, 3.0f);
    EXPECT_EQ(back.plot.logY, 1u);
    EXPECT_EQ(back.mapping.labels, 2u);
    // Without a mapping set the mapping part stays as the host had it.
    CALL(dl_SetCurrentImagePtr, scan);
    wint_ReportDisplayParam plain{};
    plain.mapping.labels = 77;
    CALL(dl_GetReportDisplayParam, &plain);
    EXPECT_EQ(plain.mapping.labels, 77u);
    EXPECT_EQ(plain.display.factor, 3.0f);

    // The caption of the window's item and the print editor's lists.
    CALL(dl_pb_DisplayImage);
    wint_VFSPrintStringType lines[kPrintStringLines];
    CALL(dl_GetVFSPrintStrings, lines, 1);
    EXPECT_EQ(lines[0].row, 0);
    EXPECT_EQ(std::string(lines[0].text), "scan");
    auto list = std::make_unique<wint_SelectItemCol>();
    EXPECT_EQ(CALL(dl_GetPrintEditItem, list.get(), 0), 0);
    EXPECT_EQ(list->count, static_cast<std::uint32_t>(Items()));
    EXPECT_EQ(list->selected[0], 0u);
    CALL(dl_PrintEditUpdateVFS, map, 1);
    EXPECT_EQ(Current(), map);
    CALL(dl_GetVFSPrintStrings, lines, 1);
    EXPECT_NE(std::string(lines[0].text), "scan") << "the window now shows the mapping";
  });
}

}  // namespace
