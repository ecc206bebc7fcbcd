// proclib's exported multi-spectra display as the host uses it (bound by
// the library's symbols): stored spectra overlaid, the display's settings
// saved to a file, the displayed values exported as text, the display
// ended and rebuilt from its settings file.
#include <gtest/gtest.h>

#include <string>

#include "e2e/proclib_exports_fixture.h"
#include "vorlan/proclib_multi_spec.h"

namespace {

class ProclibMultiSpecExports : public ProclibExports {
 protected:
  ProclibMultiSpecExports() : ProclibExports("proclib-multi-spec-exports") {}
};

TEST_F(ProclibMultiSpecExports, OverlaySaveAndExport) {
  Run([&] {
    ImageHeaderType* one = OpenSpectrum("one", Ramp(16, 0, 1), Ramp(16, 0, 1));
    OpenSpectrum("two", Ramp(16, 0, 1), Ramp(16, 100, 2));
    CALL(dl_SetCurrentImagePtr, one);
    const auto initialise =
        Export<int (*)(CMultiSpecDisp*, int, int, int)>("_ZN14CMultiSpecDisp10InitialiseEiii");
    const auto save =
        Export<int (*)(CMultiSpecDisp*, const char*)>("_ZN14CMultiSpecDisp17SaveMultiSpecDataEPKc");
    const auto exportText = Export<int (*)(CMultiSpecDisp*, const char*)>(
        "_ZN14CMultiSpecDisp19ExportMultiSpecDataEPKc");
    const auto load =
        Export<int (*)(CMultiSpecDisp*, const char*)>("_ZN14CMultiSpecDisp17LoadMultiSpecDataEPKc");
    const auto finish = Export<void (*)(CMultiSpecDisp*, bool)>("_ZN14CMultiSpecDisp6FinishEb");
    ASSERT_TRUE(initialise && save && exportText && load && finish);

    CMultiSpecDisp* display = CALL(dl_GetMultiSpecDisp);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(CALL(dl_GetMultiSpecDisp), display) << "one instance";
    ASSERT_EQ(initialise(display, static_cast<int>(one->itemId), -1, -1), 2);
    EXPECT_EQ(display->params.numberOfSpectra, 2);
    EXPECT_EQ(save(display, P("overlay.msd").c_str()), 0);
    EXPECT_EQ(exportText(display, P("overlay.txt").c_str()), 0);
    // The settings name both spectra; the text export shows the selected
    // one (the primary).
    const std::string settings = ReadFile(home_ / "overlay.msd");
    EXPECT_NE(settings.find("Number of Spectra=2\r\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("one.spc"), std::string::npos);
    EXPECT_NE(settings.find("two.spc"), std::string::npos);
    const std::string text = ReadFile(home_ / "overlay.txt");
    EXPECT_NE(text.find("Title 1.0=one\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Min/Max Y=0.0000 15.000"), std::string::npos) << text;
    EXPECT_EQ(save(display, P("missing/overlay.msd").c_str()), 1);
    // Each spectrum is named by the path it was opened from.
    EXPECT_NE(settings.find("Filename 1.0=" + P("one.spc") + "\r\n"), std::string::npos);
    EXPECT_NE(settings.find("Filename 2.0=" + P("two.spc") + "\r\n"), std::string::npos);
    finish(display, false);

    // The saved overlay rebuilt: both spectra opened again from their files
    // and overlaid.
    const int items = Items();
    EXPECT_EQ(load(display, P("overlay.msd").c_str()), 2);
    EXPECT_FALSE(Boxed("Error at line")) << "every line of the file applied";
    EXPECT_EQ(Items(), items + 2);
    EXPECT_EQ(display->params.numberOfSpectra, 2);
    finish(display, false);
  });
}

}  // namespace
