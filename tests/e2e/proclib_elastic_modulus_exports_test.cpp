// proclib's elastic-modulus exports as the host's dialog calls them: a
// stored force curve chosen as the reference, the sensitivities calculated
// from it, the dialog's record corrected and read back over a stored
// mapping, the stages refused out of order, and the dialog closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/proclib_exports_fixture.h"
#include "vorlan/proclib_elastic_modulus.h"

namespace {

namespace fs = std::filesystem;

class ProclibElasticModulusExports : public ProclibExports {
 protected:
  ProclibElasticModulusExports() : ProclibExports("proclib-elastic-modulus-exports") {}
};

TEST_F(ProclibElasticModulusExports, ReferenceCurveRecordAndStages) {
  Run([&] {
    wint_ElasticModulusType p{};
    EXPECT_EQ(CALL(dl_GetElasticModulusParam, &p), 1) << "no current item";

    // A force curve down from 10 nm and back, touching below 0: its
    // deflection signal rises by 0.05 V per nm of ramp.
    const int half = 301;
    std::vector<float> z, y;
    for (int k = 0; k < half; ++k) z.push_back(10.0f - 0.05f * static_cast<float>(k));
    for (int k = 0; k < half; ++k)
      z.push_back(z[half - 1] + 0.025f + 0.05f * static_cast<float>(k));
    for (float v : z) y.push_back(0.1f + 0.05f * std::max(0.0f, -v));
    ImageHeaderType* curve = OpenSpectrum("reference", z, y);

    // The host's pick among the force curves: the first.
    Answers().QueueAnswer("0");
    HostString title;
    const int id = CALL(dl_ElasticModulus_SelectFC, &title);
    ASSERT_GE(id, 0);
    EXPECT_EQ(static_cast<std::uint32_t>(id), curve->itemId);
    EXPECT_EQ(std::string(title.c_str()), std::to_string(id) + ") reference");

    // Nothing applies before Calculate.
    EXPECT_EQ(CALL(dl_ElasticModulus_Apply1), -1);
    ASSERT_EQ(CALL(dl_ElasticModulus_Calculate), 0);
    EXPECT_EQ(CALL(dl_ElasticModulus_Apply2), -1);
    EXPECT_EQ(CALL(dl_ElasticModulus_Apply3), -1);

    // The record over a stored mapping: the sensitivities found, the
    // derivative window made odd within 5..25, bad values kept out.
    const fs::path seed =
        fs::path(VORLAN_EXAMPLES_DIR).parent_path() / "fuzz/corpus/image_file/sections.tif";
    fs::copy_file(seed, home_ / "map.tif");
    ASSERT_EQ(CALL(dl_OpenSTMData, 1, P("map.tif").c_str()), 0);
    ASSERT_EQ(CALL(dl_GetElasticModulusParam, &p), 0);
    EXPECT_NEAR(p.outInSlope, 0.05, 0.005);
    EXPECT_NEAR(p.inOutSlope, 0.05, 0.005);
    EXPECT_EQ(p.curveStatus, 1);
    EXPECT_EQ(p.calculateStatus, 1);
    const double spring = p.springConstant;
    p.derivativePoints = 10;
    p.springConstant = -1;
    p.tipRadius = 7.5;
    ASSERT_EQ(CALL(dl_SetElasticModulusParam, &p), 0);
    EXPECT_EQ(p.derivativePoints, 11);
    EXPECT_EQ(p.springConstant, spring) << "a non-positive value keeps the calculator's";
    wint_ElasticModulusType back{};
    ASSERT_EQ(CALL(dl_GetElasticModulusParam, &back), 0);
    EXPECT_EQ(back.derivativePoints, 11);
    EXPECT_EQ(back.tipRadius, 7.5);

    // Closing clears the applied stages; a plain image takes no record.
    CALL(dl_ElasticModulus_CloseDlg);
    EXPECT_EQ(CALL(dl_ElasticModulus_Apply2), -1);
    OpenImage("plain", 16, [](int, int) { return 0; });
    EXPECT_EQ(CALL(dl_SetElasticModulusParam, &p), 1);
  });
}

}  // namespace
