// The elastic-modulus calculator through its exports: a synthetic JKR
// force-curve map with a known modulus per pixel gives that modulus back;
// the stage chain refuses stages out of order; the parameter record is
// corrected as the host hands it over; the curve kernels (turn, flat top,
// halves) on small cases.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "base/data_items.h"
#include "base/host_services.h"
#include "base/item_services.h"
#include "base/messages.h"
#include "force_curve_map_support.h"
#include "mapping_test_support.h"
#include "proc/interface/elastic_modulus_state.h"
#include "proc/interface/host_services.h"
#include "proc/interface/measure_internal.h"
#include "proc/interface/settings_blocks.h"
#include "vorlan/proclib_elastic_modulus.h"
#include "vorlan/proclib_measure.h"

namespace {

class ElasticModulus : public MappingTest {
 protected:
  void SetUp() override {
    MappingTest::SetUp();
    ProcSettings.Reset();
    ResetElasticModulus();
  }
  void TearDown() override {
    ResetElasticModulus();
    ProcSettings.Reset();
    MappingTest::TearDown();
  }
  // Chooses the reference curve and sets the model's cantilever and tip.
  void Prepare(const ForceCurveMap& map) {
    map.Reference();
    ImageHeaderType* image = map.Build();
    Answers().choices.push_back(0);
    HostString title;
    ASSERT_GE(dl_ElasticModulus_SelectFC(&title), 0);
    EXPECT_STREQ(title.c_str() + std::strlen(title.c_str()) - 11, ") reference");
    SetCurrentData(image);
    wint_ElasticModulusType p{};
    ASSERT_EQ(dl_GetElasticModulusParam(&p), 0);
    p.springConstant = map.model.springNPerM;
    p.tipRadius = map.model.tipRadiusNm;
    p.poissonRatio = map.model.poisson;
    ASSERT_EQ(dl_SetElasticModulusParam(&p), 0);
  }
  static int RunStages() {
    if (int r = dl_ElasticModulus_Calculate(); r != 0) return 10 + r;
    if (int r = dl_ElasticModulus_Apply1(); r != 0) return 20 + r;
    if (int r = dl_ElasticModulus_Apply2(); r != 0) return 30 + r;
    return dl_ElasticModulus_Apply3();
  }
};

TEST_F(ElasticModulus, SyntheticJkrMapGivesItsModulusBackPixelByPixel) {
  ForceCurveMap map;
  // Soft dots on a stiffer film.
  map.modulus = [](int x, int y) {
    const int dx = x % 8 - 4, dy = y % 8 - 4;
    return dx * dx + dy * dy <= 5 ? 0.08 : 0.2;
  };
  Prepare(map);
  ImageHeaderType* image = GetCurrentData();
  ASSERT_EQ(RunStages(), 0);
  const ContactCalculator& c = TheContactCalculator();
  EXPECT_NEAR(ElasticModulusParam.outInSlope, map.model.sensitivity, 1e-4);
  EXPECT_NEAR(ElasticModulusParam.inOutSlope, map.model.sensitivity, 1e-4);
  // The deformation at the minimum force is read where the curve is flat:
  // the signal's noise moves it by about a tenth of a nanometre, a few
  // per cent of the modulus of one pixel; the sum over a region averages
  // that out.
  std::map<double, std::pair<double, int>> regions;
  for (int y = 0; y < map.n; ++y)
    for (int x = 0; x < map.n; ++x) {
      const ContactResultRecord& r = c.Result(x, y);
      ASSERT_EQ(r.valid2, 1) << x << "," << y;
      const double truth = map.modulus(x, y);
      EXPECT_NEAR(r.modulus, truth, 0.1 * truth) << x << "," << y;
      EXPECT_NEAR(r.fmin, -map.model.adhesionNn, 0.02 * map.model.adhesionNn) << x << "," << y;
      regions[truth].first += r.modulus;
      regions[truth].second += 1;
    }
  for (const auto& [truth, sum] : regions) EXPECT_NEAR(sum.first / sum.second, truth, 0.05 * truth);
  // The new image follows the force-curve image, is not made current and
  // spans the moduli found; it is shown in its own window.
  ImageHeaderType* made = image->next;
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(GetCurrentData(), image);
  EXPECT_EQ(made->mappingSetData, nullptr);
  EXPECT_EQ(made->source, u32(srcid::kElasticModulus));
  EXPECT_EQ(made->nx, map.n);
  EXPECT_FLOAT_EQ(made->dataAtRaw0, c.ModulusMinimum());
  EXPECT_FLOAT_EQ(made->dataAtRaw65535, c.ModulusMaximum());
  const ContactResultRecord& corner = c.Result(0, 0);
  EXPECT_EQ(made->pixelData[0], u16((corner.modulus - c.ModulusMinimum()) /
                                    (c.ModulusMaximum() - c.ModulusMinimum()) * 65535));
  wint_ElasticModulusType p{};
  ASSERT_EQ(dl_GetElasticModulusParam(&p), 0);
  EXPECT_STREQ(p.apply1Text, "All points valid.");
  EXPECT_STREQ(p.apply2Text, "All points valid.");
  char expected[80];
  std::snprintf(expected, sizeof expected, "Min=%.3f. Max=%.3f. Avrg=%.3f", c.ModulusMinimum(),
                c.ModulusMaximum(), c.ModulusAverage());
  EXPECT_STREQ(p.apply3Text, expected);
  EXPECT_EQ(p.curveStatus, 1);
  EXPECT_EQ(p.calculateStatus, 1);
  EXPECT_EQ(p.apply2Status, 1);
}

TEST_F(ElasticModulus, StagesRunOnlyInOrder) {
  ForceCurveMap map;
  map.n = 2;
  Prepare(map);
  // Nothing before Calculate; Apply2 before Apply1 changes nothing.
  EXPECT_EQ(dl_ElasticModulus_Apply1(), -1);
  ASSERT_EQ(dl_ElasticModulus_Calculate(), 0);
  EXPECT_EQ(dl_ElasticModulus_Apply2(), -1);
  EXPECT_EQ(dl_ElasticModulus_Apply3(), -1);
  ASSERT_EQ(dl_ElasticModulus_Apply1(), 0);
  EXPECT_EQ(TheContactCalculator().Result(1, 1).valid1, 1);
  // A threshold change clears the applied stages and the results.
  wint_ElasticModulusType p{};
  ASSERT_EQ(dl_GetElasticModulusParam(&p), 0);
  p.threshold -= 1.0;
  ASSERT_EQ(dl_SetElasticModulusParam(&p), 0);
  EXPECT_EQ(dl_ElasticModulus_Apply2(), -1);
  EXPECT_EQ(TheContactCalculator().Result(1, 1).valid1, 0);
  // Closing frees the curves; Calculate stays.
  ASSERT_EQ(dl_ElasticModulus_Apply1(), 0);
  dl_ElasticModulus_CloseDlg();
  EXPECT_EQ(TheContactCalculator().DeflectionX(), nullptr);
  EXPECT_TRUE(TheContactCalculator().calculated);
  // A cancel in Apply1 leaves no result.
  HostServices cancelling{};
  cancelling.CheckAbort = []() -> i32 { return 1; };
  InstallHostServices(&cancelling);
  EXPECT_EQ(dl_ElasticModulus_Apply1(), -1);
  EXPECT_EQ(TheContactCalculator().Result(1, 1).valid1, 0);
  EXPECT_EQ(TheContactCalculator().DeflectionX(), nullptr);
}

TEST_F(ElasticModulus, CurvesWithoutContactOrDeformationAreInvalid) {
  ForceCurveMap map;
  map.n = 2;
  Prepare(map);
  // Pixel (1, 1) never touches: its signal stays on the baseline.
  CITSHeaderType* set = GetCurrentData()->mappingSetData;
  for (int i = 0; i < set->ImageCount; ++i) GetCITSImagePtr(set, i, 1)[1] = 19661;
  ASSERT_EQ(RunStages(), 0);
  EXPECT_EQ(TheContactCalculator().Result(1, 1).valid1, 0);
  EXPECT_EQ(TheContactCalculator().Result(1, 1).modulus, 0.0f);
  wint_ElasticModulusType p{};
  ASSERT_EQ(dl_GetElasticModulusParam(&p), 0);
  EXPECT_STREQ(p.apply1Text, "1 (25.00%) invalid points");
  EXPECT_EQ(GetCurrentData()->next->pixelData[3], 0);
  // Equal deformations at zero and at the minimum force give no modulus.
  ContactResultRecord r{};
  r.fmin = -5;
  r.deform0 = r.deform1 = 1.5f;
  EXPECT_EQ(TheContactCalculator().CalcModulusJKR(r), 0.0f);
}

// Under the debug option the slopes and every pixel's results go to the
// log, and the stages show their curves: the reference with its fits after
// Calculate, then a pixel the user names after Apply1 and Apply2 until the
// user escapes.
TEST_F(ElasticModulus, DebugOptionPlotsAndLogsTheStages) {
  ForceCurveMap map;
  map.n = 2;
  Prepare(map);
  DebugFlag = 1;
  ASSERT_EQ(dl_ElasticModulus_Calculate(), 0);
  std::vector<std::string> texts = Texts();
  Answers().numbers = {1, 0};  // Apply1: pixel (1, 0), then Escape
  ASSERT_EQ(dl_ElasticModulus_Apply1(), 0);
  for (const std::string& text : Texts()) texts.push_back(text);
  ASSERT_EQ(dl_ElasticModulus_Apply2(), 0);
  ASSERT_EQ(dl_ElasticModulus_Apply3(), 0);
  DebugFlag = 0;
  const std::vector<std::string>& prompts = Answers().prompts;
  EXPECT_EQ(std::count(prompts.begin(), prompts.end(), "X coordinate (ESC to exit):"), 4)
      << "twice after Apply1, once each before and after Apply2's sort";
  const ContactResultRecord& r = TheContactCalculator().Result(1, 0);
  char expected[64];
  std::snprintf(expected, sizeof expected, "n=%d, n1=%d, n_deform %d", int(r.points),
                int(r.retractPoints), 0);
  for (const char* text :
       {"Out->In:", "In->Out:", "Data width = 9", static_cast<const char*>(expected)})
    EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << text;
  const std::string log = ReadFile("VorlanProc310.log");
  EXPECT_NE(log.find("Slope calculation X: Out->In. ret=0."), std::string::npos);
  EXPECT_NE(log.find("Slope calculation Y: In->Out. ret=0."), std::string::npos);
  EXPECT_NE(log.find("(  0,  1) n/n1/n_deform="), std::string::npos);
  EXPECT_NE(log.find("VALID1   VALID2   ret=-1"), std::string::npos);
}

TEST_F(ElasticModulus, ParameterRecordIsCorrectedAndRefusedWithoutMappingSet) {
  ForceCurveMap map;
  map.n = 2;
  map.Build();
  struct Case {
    std::int32_t points, want;
  };
  for (const Case& c : {Case{10, 11}, Case{4, 5}, Case{30, 25}, Case{-7, 5}}) {
    wint_ElasticModulusType p = DefaultElasticModulusParam();
    p.derivativePoints = c.points;
    p.springConstant = -1;
    p.tipRadius = 0;
    ASSERT_EQ(dl_SetElasticModulusParam(&p), 0);
    EXPECT_EQ(p.derivativePoints, c.want);
    EXPECT_EQ(ElasticModulusParam.derivativePoints, c.want);
    // Non-positive values keep the calculator's.
    EXPECT_EQ(p.springConstant, 1.0);
    EXPECT_EQ(p.tipRadius, 2.0);
  }
  ImageHeaderType* plain = NewDataItem(GetLastDataItem());
  InitImageHeader(plain, 4, 4);
  plain->kind = kKindImage;
  SetCurrentData(plain);
  wint_ElasticModulusType p = DefaultElasticModulusParam();
  p.tipRadius = 9;
  EXPECT_EQ(dl_SetElasticModulusParam(&p), 1);
  EXPECT_EQ(ElasticModulusParam.tipRadius, 2.0);
  SetCurrentData(nullptr);
  EXPECT_EQ(dl_GetElasticModulusParam(&p), 1);
}

// The modulus map of a synthetic map measured with markers: each soft dot
// circled, a line across a dot and a point on the film. The redraw fills
// the circles in their colours over the map and labels every marker; the
// circles' statistics read the dots' modulus. With VORLAN_MODULUS_PICTURE
// naming a file the frame is also written there as a PPM picture.
TEST_F(ElasticModulus, ModulusMapWithMarkers) {
  ForceCurveMap map;
  map.n = 32;
  map.modulus = [](int x, int y) {
    const int dx = x % 16 - 8, dy = y % 16 - 8;
    return dx * dx + dy * dy <= 16 ? 0.08 : 0.2;
  };
  Prepare(map);
  ASSERT_EQ(RunStages(), 0);
  ImageHeaderType* modulus = GetCurrentData()->next;
  modulus->scanParamsValid = 1;
  modulus->scanSizeX = modulus->scanSizeY = 320;
  SetCurrentData(modulus);
  // The library's own host services draw into the true-colour frame store.
  SetTrueColourFlag(true);
  vorlan::platform::SurfaceWindow window(512, 512);
  ASSERT_EQ(Open(2, &window), 0);
  VFS_set_current_vfs(2);
  InstallProcHostServices();
  CMeasure& m = *dl_GetMeasureClass();
  ASSERT_EQ(m.MeasureInitialise(false, 0), 0);
  auto add = [&](u32 shape, std::vector<POINTs> points) {
    m.param.markers = static_cast<MeasureMarkerType*>(std::realloc(
        m.param.markers, sizeof(MeasureMarkerType) * std::size_t(m.param.markerCount + 1)));
    MeasureMarkerType& k = m.param.markers[m.param.markerCount++];
    m.InitMeasureMarkerType(&k);
    k.shape = shape;
    k.nPoints = int(points.size());
    k.points = static_cast<POINTs*>(std::malloc(sizeof(POINTs) * points.size()));
    std::copy(points.begin(), points.end(), k.points);
    const u32 colours[4] = {0x0000FFu, 0x00FF00u, 0xFFFF00u, 0x00FFFFu};
    k.colour = colours[m.param.markerCount - 1];
  };
  add(kMarkerCircle, {{8, 8}, {11, 8}});
  add(kMarkerCircle, {{24, 24}, {27, 24}});
  add(kMarkerLine, {{2, 8}, {14, 8}});
  add(kMarkerPoint, {{20, 4}});
  m.DisplayImageWithMarkers();
  for (int i : {0, 1}) {
    EXPECT_EQ(m.param.markers[i].statsValid, 1);
    EXPECT_NEAR(m.param.markers[i].mean, 0.08, 0.008);
  }
  EXPECT_NEAR(m.param.markers[3].minimum, 0.2, 0.02);
  EXPECT_EQ(m.param.count[kCategoryArea], 2u);
  std::vector<std::string> labels = Texts();
  for (const char* name : {"1", "2", "3", "4"})
    EXPECT_NE(std::find(labels.begin(), labels.end(), name), labels.end()) << name;
  // The filled circle shows its colour blended into the map.
  const int X = (8 * 512) / 32 + 8, Y = (8 * 512) / 32 + 8;
  const u8* pixel = rgb_.data() + (std::size_t(511 - Y) * 512 + X) * 3;
  EXPECT_GE(pixel[2], 0xFF / 3);  // blue, green, red: a third of red added
  if (const char* picture = std::getenv("VORLAN_MODULUS_PICTURE")) {
    std::vector<u8> rgb(512 * 512 * 3);
    const u8* frame = rgb_.data();
    for (int y = 0; y < 512; ++y)
      for (int x = 0; x < 512; ++x)
        for (int c = 0; c < 3; ++c)
          rgb[(std::size_t(y) * 512 + x) * 3 + c] =
              frame[(std::size_t(511 - y) * 512 + x) * 3 + 2 - c];
    vorlan::platform::DeviceContext dc(512, 512);
    ASSERT_TRUE(dc.LoadSurface(rgb));
    CurrentVFS()->displayList->RedrawVFS({0, 0, 511, 511}, {0, 0, 511, 511}, &dc);
    std::FILE* out = std::fopen(picture, "wb");
    ASSERT_NE(out, nullptr);
    std::fprintf(out, "P6\n512 512\n255\n");
    std::fwrite(dc.Surface().data(), 1, dc.Surface().size(), out);
    std::fclose(out);
  }
  m.MeasureFinish();
  ResetMeasure();
}

TEST(ContactCurves, TurnsFlatTopsAndHalves) {
  // The turn: once, near the middle.
  std::vector<f32> v(100);
  for (int i = 0; i < 100; ++i) v[std::size_t(i)] = f32(std::abs(i - 50));
  EXPECT_EQ(ContactCalculator::FindTurnPoint(v.data(), 100), 51);
  for (int i = 0; i < 100; ++i) v[std::size_t(i)] = f32(std::abs(i - 20));  // off the middle
  EXPECT_EQ(ContactCalculator::FindTurnPoint(v.data(), 100), 0);
  for (int i = 0; i < 100; ++i) v[std::size_t(i)] = f32(std::abs(std::abs(i - 50) - 25));
  EXPECT_EQ(ContactCalculator::FindTurnPoint(v.data(), 100), 0);  // turns three times
  // A flat top mirrored around the turn is cut from both halves.
  std::vector<f32> x(120), y(120);
  for (int i = 0; i < 120; ++i) {
    x[std::size_t(i)] = f32(60 - std::abs(i - 60) + (i >= 60 ? 0.5f : 0.0f));
    y[std::size_t(i)] = f32(i);
  }
  const int t = ContactCalculator::FindTurnPoint(x.data(), 120);
  ASSERT_GT(t, 0);
  for (int i = 1; i <= 3; ++i) y[std::size_t(t - i)] = y[std::size_t(t + i - 1)] = 1000;
  EXPECT_EQ(ContactCalculator::FindPlateauEnd(x.data(), y.data(), 120), 4);
  f32 *hx = nullptr, *hy = nullptr;
  i32 hn = 0;
  ASSERT_EQ(ContactCalculator::SelectCurveHalf(x.data(), y.data(), 120, 1, 1000, &hx, &hy, &hn), 0);
  EXPECT_EQ(hx - x.data(), 0);
  EXPECT_EQ(hn, t - 4);
  // A low threshold trims the half below 50 points: refused.
  EXPECT_EQ(ContactCalculator::SelectCurveHalf(x.data(), y.data(), 120, 1, 20, &hx, &hy, &hn), -1);
  // 99 points are too few.
  EXPECT_EQ(ContactCalculator::SelectCurveHalf(x.data(), y.data(), 99, 1, 1000, &hx, &hy, &hn), -1);
}

TEST_F(ElasticModulus, ForceCurveFilterTakesSpectraWithOneTurn) {
  ForceCurveMap map;
  ImageHeaderType* curve = map.Reference();
  EXPECT_TRUE(IsForceCurveItem(curve));
  for (int i = 0; i < curve->nx; ++i) curve->specData[curve->nx + i] = f32(i);
  EXPECT_FALSE(IsForceCurveItem(curve));
  EXPECT_FALSE(IsForceCurveItem(map.Build()));
}

}  // namespace
