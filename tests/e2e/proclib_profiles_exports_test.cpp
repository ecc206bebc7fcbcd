// proclib's profile exports as the host's four profile dialogs call them: a
// stored topography opened, each dialog's record read, its line changed and
// taken back, markers set, each dialog's text file written, and the lines
// kept in the image's header through a save and a new open.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "e2e/proclib_exports_fixture.h"
#include "vorlan/proclib_profiles.h"

namespace {

class ProclibProfilesExports : public ProclibExports {
 protected:
  ProclibProfilesExports() : ProclibExports("proclib-profiles-exports") {}

  // A ramp of 0.1 nm per column on a 640 nm topography.
  ImageHeaderType* RampImage() {
    ImageHeaderType* im =
        OpenImage("ramp", 64, [](int x, int) { return static_cast<std::uint16_t>(100 * x); });
    for (int i = 0; i < 256; ++i) im->lut[i] = static_cast<std::uint8_t>(i);
    im->scanParamsValid = 1;
    im->scanSizeX = im->scanSizeY = 640.0f;
    im->source = 1;
    im->dataAtRaw0 = 0.0f;
    im->dataAtRaw65535 = 65.535f;
    return im;
  }
  static double Number(const HostString& text) { return std::strtod(text.c_str(), nullptr); }
};

TEST_F(ProclibProfilesExports, EachDialogReadsTakesBackAndWritesItsProfile) {
  Run([&] {
    RampImage();
    auto single = std::make_unique<wint_ProfileType>();
    ASSERT_EQ(CALL(dl_GetSingleProfile, single.get(), 1), 0);
    EXPECT_STREQ(single->title.c_str(), "ramp");
    single->settings.lines[0] = {0, 128, 255, 128};
    single->settings.lineShown[0] = 1;
    CALL(dl_SetSingleProfile, single.get());
    ASSERT_EQ(CALL(dl_GetSingleProfile, single.get(), 0), 0);
    // Along the ramp (heights shown between the lowest and highest): a
    // steady rise from the lowest to the highest.
    EXPECT_NEAR(single->z[0][0], 0.0f, 0.02f);
    EXPECT_NEAR(single->z[0][kProfileSamples / 2], 0.5f, 0.05f);
    EXPECT_NEAR(single->z[0][kProfileSamples - 1], 1.0f, 0.02f);
    EXPECT_GT(Number(single->lineRa[0]), 1.0);

    // Markers at the start and the middle of line 1 measure half its
    // height.
    CALL(dl_SetMarkerNx, 0, 0, 0);
    CALL(dl_SetMarkerNx, 0, 1, 255);
    single->settings.singleMarkerShown[0] = single->settings.markerShown[0] = 1;
    CALL(dl_SetSingleProfile, single.get());
    ASSERT_EQ(CALL(dl_GetSingleProfile, single.get(), 0), 0);
    EXPECT_NEAR(std::abs(Number(single->markerZ1Z2[0])), 3.15, 0.3);

    ASSERT_EQ(CALL(dl_cm_SaveSingleProfileData, single.get(), P("single.txt").c_str()), 1);
    EXPECT_EQ(ReadFile(home_ / "single.txt").find("Profile Information\r\nRa[nm]\t"), 0u);
    EXPECT_EQ(CALL(dl_cm_SaveSingleProfileData, single.get(), P("no/such/x.txt").c_str()), 0);

    auto multi = std::make_unique<wint_ProfileType>();
    ASSERT_EQ(CALL(dl_GetMultiProfile, multi.get(), 1), 0);
    multi->settings.multiLineShown[0] = multi->settings.lineShown[0] = 1;
    multi->settings.lines[0] = {0, 10, 255, 10};
    CALL(dl_SetMultiProfile, multi.get());
    ASSERT_EQ(CALL(dl_GetMultiProfile, multi.get(), 0), 0);
    EXPECT_FALSE(multi->lineRa[0].Empty());
    ASSERT_EQ(CALL(dl_cm_SaveMultiProfileData, multi.get(), P("multi.txt").c_str()), 1);
    EXPECT_NE(ReadFile(home_ / "multi.txt").find("Ra"), std::string::npos);

    // The extra profile runs across the view with its power spectrum.
    auto extra = std::make_unique<wint_ProfileType>();
    ASSERT_EQ(CALL(dl_GetExtraProfile, extra.get(), 1), 0);
    EXPECT_EQ(extra->spectrumLength, 256);
    EXPECT_EQ(extra->settings.lines[0].x0, 0);
    EXPECT_EQ(extra->settings.lines[0].x1, 255);
    CALL(dl_SetExtraProfile, extra.get());
    ASSERT_EQ(CALL(dl_cm_SaveExtraProfileData, extra.get(), P("extra.txt").c_str()), 1);
    EXPECT_NE(ReadFile(home_ / "extra.txt").find("Number\tWavelength\tPower Spectrum\r\n"),
              std::string::npos);

    // The roughness of the whole ramp: Ra of a uniform 0..6.3 nm spread.
    auto rough = std::make_unique<wint_ProfileType>();
    ASSERT_EQ(CALL(dl_GetRoughnessProfile, rough.get(), 1), 0);
    EXPECT_NEAR(Number(rough->whole[0]), 1.6, 0.1);
    EXPECT_EQ(rough->settings.area[2] - rough->settings.area[0], 128) << "half the view";
    CALL(dl_SetRoughnessProfile, rough.get());
    ASSERT_EQ(CALL(dl_cm_SaveRoughnessProfileData, rough.get(), P("rough.txt").c_str()), 1);
    EXPECT_EQ(ReadFile(home_ / "rough.txt").find("Image Information\r\nRa[nm]\t"), 0u);

    // The single profile's line is kept in the saved image.
    SaveAndReopen("profiled");
    auto again = std::make_unique<wint_ProfileType>();
    ASSERT_EQ(CALL(dl_GetSingleProfile, again.get(), 1), 0);
    EXPECT_EQ(again->settings.lines[0].y0, 128);
    EXPECT_EQ(again->settings.lines[0].x1, 255);

    // A spectrum is refused and the record left as it was.
    OpenSpectrum("curve", Ramp(8, 0, 1), Ramp(8, 0, 1));
    auto refused = std::make_unique<wint_ProfileType>();
    refused->settings.lines[0] = {1, 2, 3, 4};
    EXPECT_EQ(CALL(dl_GetSingleProfile, refused.get(), 1), 1);
    EXPECT_EQ(refused->settings.lines[0].x1, 3);
    EXPECT_TRUE(refused->title.Empty());
  });
}

}  // namespace
