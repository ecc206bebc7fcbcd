// The measurement class as the host's dialog drives it: markers handed over
// in the parameter record, the redraw with its statistics, the record
// exchange, the unit conversions, the spectra under the markers of a
// mapping image and the two exports.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "base/data_items.h"
#include "base/data_sources.h"
#include "display/display_settings.h"
#include "display/primitives.h"
#include "mapping_test_support.h"
#include "platform/file_dialog.h"
#include "platform/files.h"
#include "proc/interface/measure_internal.h"
#include "vorlan/proclib.h"
#include "vorlan/proclib_measure.h"

namespace {

// Drives the CMeasure object behind dl_GetMeasureClass through one dialog session: an image is
// made current, MeasureInitialise takes it, Add appends markers to the object's own param record,
// CopyMeasureParamFromDlg brings in changed settings and DisplayImageWithMarkers computes the
// statistics. Results are read back from param, markerMap, the item list and the written files.
// The object outlives a test, so the fixture resets it on both sides. The order matters: the image
// has to be current before MeasureInitialise, and statistics of added markers are there only after
// a redraw.
static_assert(!std::is_copy_assignable_v<CMeasure>);
static_assert(!std::is_copy_constructible_v<CMeasure>);

class Measure : public MappingTest {
 protected:
  void SetUp() override {
    MappingTest::SetUp();
    ResetMeasure();
    // The file dialogs answer from this fixture's own queue, so an export that asks for a path
    // gets a scripted one instead of waiting for a user.
    vorlan::platform::SetFileDialogs(&dialogs_);
  }
  void TearDown() override {
    // Closes the session of a test that ended early at a failed ASSERT as well as that of one that
    // ran through. It comes before the base class takes its images down.
    M().MeasureFinish();
    ResetMeasure();
    // The registered pointer refers to a member of this fixture. Without this line it would dangle
    // once the fixture is destroyed.
    vorlan::platform::SetFileDialogs(nullptr);
    MappingTest::TearDown();
  }
  static CMeasure& M() { return *dl_GetMeasureClass(); }

  // A current n x n topography of `size` nm whose raw value r stands for
  // r / 1000 nm.
  static ImageHeaderType* Topography(int n, const std::vector<u16>& pixels, u32 source = 1) {
    ImageHeaderType* im = NewDataItem(GetLastDataItem());
    InitImageHeader(im, n, n);
    im->kind = kKindImage;
    im->source = source;
    im->scanParamsValid = 1;
    // One nm of scan size per pixel makes a cell 1 nm^2, so expected areas are plain pixel counts.
    // Positions scale differently: the n - 1 steps between the first and last pixel span the n nm.
    im->scanSizeX = im->scanSizeY = f32(n);
    im->dataAtRaw0 = 0;
    im->dataAtRaw65535 = 65.535f;
    // ASSERT_TRUE returns without a value and so cannot be used in a function that returns a
    // pointer; a failed allocation is recorded here and the helper goes on.
    EXPECT_TRUE(AllocImageData(im));
    std::copy(pixels.begin(), pixels.end(), im->pixelData);
    SetCurrentData(im);
    return im;
  }
  static ImageHeaderType* Flat(int n, u16 raw, u32 source = 1) {
    return Topography(n, std::vector<u16>(std::size_t(n) * n, raw), source);
  }
  // A marker as the dialog makes one: the record's array grows, the class
  // fills it, the dialog sets shape and points.
  static MeasureMarkerType& Add(u32 shape, std::vector<POINTs> points) {
    wint_MeasureParamType& p = M().param;
    // realloc may move the array, so a reference returned by an earlier Add is invalid after the
    // next one. Tests with several markers read them through param.markers once all are added. On
    // a null array realloc acts as malloc, which covers the first marker.
    p.markers = static_cast<MeasureMarkerType*>(
        std::realloc(p.markers, sizeof(MeasureMarkerType) * std::size_t(p.markerCount + 1)));
    MeasureMarkerType& k = p.markers[p.markerCount++];
    // The grown element is raw memory. It has to be initialised before shape and points are set,
    // since fields not set here, such as statsValid, would otherwise hold leftovers.
    M().InitMeasureMarkerType(&k);
    k.shape = shape;
    k.nPoints = int(points.size());
    k.points = static_cast<POINTs*>(std::malloc(sizeof(POINTs) * points.size()));
    std::copy(points.begin(), points.end(), k.points);
    return k;
  }
  static std::string Read(const std::string& path) {
    // MapPath turns the Windows path into one the host can open. Binary mode keeps the \r\n pairs
    // the tests compare; a file that cannot be opened gives an empty string.
    std::ifstream in(vorlan::platform::MapPath(path), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  vorlan::platform::ScriptedFileDialogs dialogs_;
};

TEST_F(Measure, ParameterRecordIsCorrectedAsItIsTaken) {
  Flat(8, 1000);
  ASSERT_EQ(M().MeasureInitialise(false, 0), 0);
  struct Case {
    float yMin, yMax, step;
    i16 window;
    float wantMin, wantMax, wantStep;
    i16 wantWindow;
  };
  // Row one has its limits exchanged, and its step stays because 3 / 0.1 is only 30 steps. Row two
  // would need 3000 / 0.1 = 30000 steps, so the step rises to 3000 / 1000 = 3. The window must be
  // odd: 4 becomes 5 and 10 becomes 11, but 26 comes down to 25.
  const Case cases[] = {
      {2, -1, 0.1f, 4, -1, 2, 0.1f, 5},
      {0, 3000, 0.1f, 26, 0, 3000, 3.0f, 25},
      {0, 1, 0.1f, 10, 0, 1, 0.1f, 11},
  };
  for (const Case& c : cases) {
    wint_MeasureParamType r = M().param;
    r.yMin = c.yMin;
    r.yMax = c.yMax;
    r.yStep = c.step;
    r.diffPoints = c.window;
    M().CopyMeasureParamFromDlg(&r);
    EXPECT_EQ(M().param.yMin, c.wantMin);
    EXPECT_EQ(M().param.yMax, c.wantMax);
    EXPECT_FLOAT_EQ(M().param.yStep, c.wantStep);
    EXPECT_EQ(M().param.diffPoints, c.wantWindow);
  }
  // The dialog keeps its own edited marker when the record comes back.
  wint_MeasureParamType back = M().param;
  // A value set on the receiving side alone: had the copy overwritten the whole record, the 3
  // would be lost.
  back.editedMarker = 3;
  M().CopyMeasureParamToDlg(&back);
  EXPECT_EQ(back.editedMarker, 3);
}

TEST_F(Measure, ReferenceHeightChangeRecomputesTheImageVolumeAndInvalidatesMarkers) {
  Flat(8, 2000);  // 2 nm everywhere, 64 nm^2
  ASSERT_EQ(M().MeasureInitialise(false, 0), 0);
  // No redraw has run, so the flag is set by hand to give the height change something to clear.
  Add(kMarkerCircle, {{4, 4}, {5, 4}}).statsValid = 1;
  wint_MeasureParamType r = M().param;
  r.referenceHeight = 1.0f;
  M().CopyMeasureParamFromDlg(&r);
  EXPECT_EQ(M().param.markers[0].statsValid, 0);
  // Each of the 64 cells stands 2 - 1 = 1 nm above the new reference, so the volume is 64 x 1 nm x
  // 1 nm^2 = 64.
  EXPECT_NEAR(M().param.volume[kCategoryImage], 64.0, 1e-3);
  // The colour alone changes nothing else.
  r = M().param;
  r.markers[0].statsValid = 1;
  r.averageColour = 7;
  M().CopyMeasureParamFromDlg(&r);
  EXPECT_EQ(M().param.markers[0].statsValid, 1);
}

TEST_F(Measure, UnitConversionsMeetTheImageEdges) {
  Flat(16, 0);
  ASSERT_EQ(M().MeasureInitialise(false, 0), 0);
  // The 15 steps from pixel 0 to pixel 15 cover 16 nm, so a step is 16 / 15 nm and pixel 15 lies
  // exactly on the far edge. Pixels outside, like -2 in the next line, are held at the edge.
  EXPECT_FLOAT_EQ(M().Convert2UnitsFromNx(15), 16.0f);
  EXPECT_FLOAT_EQ(M().Convert2UnitsFromNy(-2), 0.0f);
  EXPECT_EQ(M().ConvertUnitsToNx(16.0f), 15);
  EXPECT_EQ(M().ConvertUnitsToNy(-1.0f), 0);
  // 3.5 nm x 15 / 16 is 3.28 pixels, which gives pixel 3.
  EXPECT_EQ(M().ConvertUnitsToNx(3.5f), 3);
}

TEST_F(Measure, SpectroscopyWithoutMappingSetIsRefused) {
  Flat(8, 0);
  // The number of host calls is noted first; an equal number afterwards shows that the refusal
  // came before the host was asked for anything.
  const std::size_t windows = Host().calls.size();
  EXPECT_EQ(M().MeasureInitialise(true, 0), 1);
  EXPECT_EQ(M().image, nullptr);
  EXPECT_EQ(Host().calls.size(), windows);
}

TEST_F(Measure, FlatAreasHaveNoRoughnessAndTheirOwnArea) {
  Flat(16, 1000);  // 1 nm, pixel 1 x 1 nm
  ASSERT_EQ(M().MeasureInitialise(false, 0), 0);
  // A rectangle is three corners in sequence, the fourth being implied, here (9,2). Columns and
  // rows 2 to 9 are taken with both ends.
  MeasureMarkerType& rect = Add(kMarkerRectangle, {{2, 2}, {2, 9}, {9, 9}});
  M().DisplayImageWithMarkers();
  EXPECT_EQ(rect.statsValid, 1);
  EXPECT_FLOAT_EQ(rect.mean, 1.0f);
  EXPECT_FLOAT_EQ(rect.rms, 0.0f);
  EXPECT_FLOAT_EQ(rect.ra, 0.0f);
  EXPECT_FLOAT_EQ(rect.length, 64.0f);  // the 8 x 8 cells with their outline
  EXPECT_FLOAT_EQ(rect.surface, rect.length);
  EXPECT_EQ(M().param.count[kCategoryArea], 1u);
  // In area statistics the length field holds the projected area, 16 x 16 cells of 1 nm^2 for the
  // whole image. A flat surface has no slope to add to it, so surface comes out the same.
  EXPECT_FLOAT_EQ(M().param.length[kCategoryImage], 256.0f);
  EXPECT_FLOAT_EQ(M().param.surface[kCategoryImage], 256.0f);
}

TEST_F(Measure, VolumeModesAndSourcesOtherThanTopography) {
  // Left half 1 nm, right half 3 nm: z = 2 is the mean.
  std::vector<u16> px(64);
  for (int i = 0; i < 64; ++i) px[std::size_t(i)] = i % 8 < 4 ? 1000 : 3000;
  Topography(8, px);
  ASSERT_EQ(M().MeasureInitialise(false, 0), 0);
  struct Case {
    u32 mode;
    float height, volume;
  };
  // Mode 8 counts distances on both sides of the reference: 64 cells, each 1 nm from 2 nm, give
  // 64. Mode 2 counts what lies above, and nothing reaches 5 nm. Mode 4 counts one side only, so
  // half the cells give 32 x 1 = 32.
  for (const Case& c : {Case{8, 2.0f, 64.0f}, Case{2, 5.0f, 0.0f}, Case{4, 2.0f, 32.0f}}) {
    wint_MeasureParamType r = M().param;
    r.volumeMode = c.mode;
    r.referenceHeight = c.height;
    M().CopyMeasureParamFromDlg(&r);
    EXPECT_NEAR(M().param.volume[kCategoryImage], c.volume, 1e-3) << c.mode;
  }
  // The first session is ended before another image becomes current, so the next MeasureInitialise
  // starts from the new one.
  M().MeasureFinish();
  Flat(8, 1000, vorlan::srcid::kForce);
  ASSERT_EQ(M().MeasureInitialise(false, 0), 0);
  // A volume or surface needs heights. For a force image the fields carry the marker value
  // kNotApplicable, which a reader has to test before using them as numbers.
  EXPECT_EQ(M().param.volume[kCategoryImage], kNotApplicable);
  EXPECT_EQ(M().param.surface[kCategoryImage], kNotApplicable);
}

TEST_F(Measure, PointCategoryAndLineSampling) {
  std::vector<u16> px(100, 0);
  // Index y * 10 + x: 11, 22 and 33 are the pixels (1,1), (2,2) and (3,3), where the point markers
  // go.
  px[11] = 1000;
  px[22] = 2000;
  px[33] = 3000;
  Topography(10, px);
  ASSERT_EQ(M().MeasureInitialise(false, 0), 0);
  Add(kMarkerPoint, {{1, 1}});
  Add(kMarkerPoint, {{2, 2}});
  Add(kMarkerPoint, {{3, 3}});
  Add(kMarkerLine, {{0, 0}, {1, 0}});
  M().DisplayImageWithMarkers();
  const wint_MeasureParamType& p = M().param;
  const MeasureMarkerType& third = p.markers[2];
  EXPECT_EQ(p.count[kCategoryPoint], 3u);
  EXPECT_FLOAT_EQ(p.mean[kCategoryPoint], 2.0f);
  // Heights 1, 2 and 3 have mean 2 and deviations 1, 0 and 1. Both figures divide by the number of
  // points, not by one less: ra is 2 / 3 and rms is the root of 2 / 3.
  EXPECT_FLOAT_EQ(p.ra[kCategoryPoint], 2.0f / 3);
  EXPECT_FLOAT_EQ(p.rms[kCategoryPoint], std::sqrt(2.0f / 3));
  EXPECT_FLOAT_EQ(third.minimum, 3.0f);
  // The length of a point marker is its distance from the point before it, one step of 10 / 9 nm
  // in each direction. Measured from the first point it would be twice that; the first point has
  // no predecessor and gets 0.
  EXPECT_NEAR(third.length, std::hypot(10.0 / 9, 10.0 / 9), 1e-5);
  EXPECT_EQ(p.markers[0].length, 0.0f);
  EXPECT_EQ(p.count[kCategoryLine], 1u);
  EXPECT_FLOAT_EQ(p.minimum[kCategoryLine], 0.0f);
}

TEST_F(Measure, OverlappingAreasLetTheLaterMarkerWin) {
  Flat(16, 500);
  ASSERT_EQ(M().MeasureInitialise(false, 0), 0);
  // A circle is its centre and a point on its rim, so both have radius 3. The cell (8,5) lies on
  // the rim of the first and is the centre of the second, which makes it a sure place to see who
  // wins.
  Add(kMarkerCircle, {{5, 5}, {8, 5}});
  Add(kMarkerCircle, {{8, 5}, {11, 5}});
  Add(kMarkerCircle, {{12, 12}, {12, 12}});   // r = 0: its centre cell
  Add(kMarkerRectangle, {{1, 12}, {6, 12}});  // two points: an edge, no area
  M().DisplayImageWithMarkers();
  EXPECT_EQ(M().overlap, 1);
  // The map is indexed y * width + x and holds the marker's number counted from 1 in its low 15
  // bits. The top bit is masked off because it is not part of the number.
  EXPECT_EQ(M().markerMap[5 * 16 + 8] & 0x7FFF, 2);
  EXPECT_EQ(M().markerMap[12 * 16 + 12] & 0x7FFF, 3);
  EXPECT_EQ(M().param.count[kCategoryArea], 3u);
  EXPECT_EQ(M().param.markers[2].pixelCount, 1);
  EXPECT_EQ(M().param.markers[3].pixelCount, 0);
}

TEST_F(Measure, TableExportFormats) {
  Flat(8, 1000);
  ASSERT_EQ(M().MeasureInitialise(false, 0), 0);
  MeasureMarkerType& poly = Add(kMarkerPolygon, {{1, 1}, {6, 1}, {6, 6}});
  poly.cursor = {4, 2};
  std::snprintf(poly.name, sizeof poly.name, "%s", "P");
  M().DisplayImageWithMarkers();
  const std::string path = "C:\\Vorlan\\measure.txt";
  ASSERT_EQ(M().ExportToTXT(path.c_str()), 0);
  const std::string text = Read(path);
  EXPECT_EQ(text.find("Vorlan Version 3.10(18)\r\nMeasure data exported on  "), 0u);
  char row[256];
  // The row's fixed widths are part of the format: the name left-aligned, then nine columns
  // right-aligned. Without a point marker the count is 0 and the eight statistics are dashes
  // rather than zeros.
  std::snprintf(row, sizeof row, "%-16s %16s %16s %16s %16s %16s %16s %16s %16s %16s\r\n", "Point",
                "0", "-", "-", "-", "-", "-", "-", "-", "-");
  EXPECT_NE(text.find(row), std::string::npos) << text;
  // The whole image has no marker count, so that column is 16 blanks between its separators.
  EXPECT_NE(text.find("Whole image      " + std::string(16, ' ') + " "), std::string::npos);
  EXPECT_NE(text.find("\r\n\r\nPolygon: \"P\" (1,1) - (6,1) - (6,6)\r\n"), std::string::npos);
  // A folder that does not exist: nothing is written and the failure is
  // reported as the result.
  EXPECT_EQ(M().ExportToTXT("C:\\Vorlan\\missing\\measure.txt"), 1);
  EXPECT_FALSE(vorlan::platform::PathExists("C:\\Vorlan\\missing\\measure.txt"));
}

TEST_F(Measure, PixelWeightedAverageOfTwoMarkers) {
  // The right half holds twice the left half's value in every image of the set. The largest, 2 x
  // 6553 x 3 = 39318, still fits 16 bits, so nothing wraps and the ratio stays exact.
  ImageHeaderType* im = MappedImage(
      8, 3, [](int i, int x, int) { return (x < 4 ? 1 : 2) * 6553 * (i + 1); },
      [](int i) { return 0.5 * i; });
  im->source = 1;
  ASSERT_EQ(M().MeasureInitialise(true, 0), 0);
  wint_MeasureParamType r = M().param;
  r.averageMode = 4;
  M().CopyMeasureParamFromDlg(&r);
  // 10 pixels of value v, 30 of 2 v: the weighted mean is 1.75 v.
  Add(kMarkerRectangle, {{0, 0}, {0, 4}, {1, 4}});
  Add(kMarkerRectangle, {{4, 0}, {4, 4}, {7, 4}});
  M().DisplayImageWithMarkers();
  const MeasureMarkerType& a = M().param.markers[0];
  const MeasureMarkerType& b = M().param.markers[1];
  ASSERT_EQ(a.pixelCount, 10);
  ASSERT_EQ(b.pixelCount, 20);
  ASSERT_EQ(M().param.averageValid, 1);
  const float v0 = a.perVoltage[0];
  // Columns 0 to 1 and 4 to 7, each over rows 0 to 4, are 10 and 20 pixels. With v on the left and
  // 2 v on the right the average is (10 v + 40 v) / 30 = 5 v / 3; an unweighted one would be 1.5
  // v.
  EXPECT_NEAR(M().param.average[0], (10 * v0 + 20 * 2 * v0) / 30, 1e-4);
}

TEST_F(Measure, SpectrumExportNamesAndQuestion) {
  ImageHeaderType* im = MappedImage(
      8, 3, [](int i, int, int) { return 1000 * (i + 1); }, [](int i) { return 0.5 * i; });
  std::strcpy(im->path, "C:\\Vorlan\\run1.tif");
  ASSERT_EQ(M().MeasureInitialise(true, 0), 0);
  wint_MeasureParamType r = M().param;
  r.averageMode = 1;
  M().CopyMeasureParamFromDlg(&r);
  Add(kMarkerPoint, {{1, 2}});
  Add(kMarkerPolygon, {{1, 1}, {6, 1}, {6, 6}}).cursor = {5, 2};
  M().DisplayImageWithMarkers();
  wint_MeasureParamType dialog = M().param;
  // The dialog's record gets a marker array of its own, so the export flags set below are not in
  // the class's markers. memcpy copies the points pointers and not the points, which is why only
  // the array is freed afterwards.
  dialog.markers = static_cast<MeasureMarkerType*>(std::malloc(2 * sizeof(MeasureMarkerType)));
  std::memcpy(dialog.markers, M().param.markers, 2 * sizeof(MeasureMarkerType));
  dialog.markers[0].selectedForExport = 1;
  dialog.markers[1].selectedForExport = 1;
  // The answer and the path are queued before the call, because ExportSpectra asks for both while
  // it runs.
  ui_.QueueAnswer(vorlan::platform::kIdOk);
  dialogs_.QueuePath("C:\\Vorlan\\run1.spc");
  M().ExportSpectra(&dialog);
  std::free(dialog.markers);
  ASSERT_FALSE(ui_.Journal().empty());
  EXPECT_EQ(ui_.Journal().back().text, "Extract 2 spectra.");
  // Each marker's file name is the chosen stem, then the shape with its pixel coordinates, then
  // the extension, so several spectra can be saved from one chosen path.
  EXPECT_TRUE(vorlan::platform::PathExists("C:\\Vorlan\\run1_Point(1,2).spc"));
  EXPECT_TRUE(vorlan::platform::PathExists("C:\\Vorlan\\run1_Polygon(1,1)(6,1)(6,6).spc"));
  EXPECT_FALSE(vorlan::platform::PathExists("C:\\Vorlan\\run1_Average.spc"));
  // The chosen folder is the save folder from now on.
  EXPECT_STREQ(dl_GetDataDirectoryName(1, false), "C:\\Vorlan");
}

// The markers cover the image: the redraw shows it without its scale bar,
// and the frame style is the user's again afterwards.
TEST_F(Measure, RedrawShowsNoScaleBarAndKeepsTheFrameStyle) {
  Flat(8, 1000);
  ASSERT_EQ(M().MeasureInitialise(false, 0), 0);
  Add(kMarkerPoint, {{3, 3}});
  SetScaleBarStyle(0);
  (void)SetViewportRect(10, 10, 100, 100);
  M().DisplayImageWithMarkers();
  std::vector<std::string> texts = Texts();
  // The marker's number must be among the texts; otherwise the loop below would also pass on an
  // empty display.
  EXPECT_NE(std::find(texts.begin(), texts.end(), "1"), texts.end());
  for (const std::string& text : texts) EXPECT_EQ(text.find(" nm"), std::string::npos) << text;
  EXPECT_EQ(DisplaySettings().scaleBarStyle, 0);
  vorlan::platform::Rect viewport;
  GetViewportRect(&viewport);
  // The redraw works on the full 512-pixel window and leaves that viewport set, not the small one
  // chosen before it.
  EXPECT_EQ(viewport.left, 0);
  EXPECT_EQ(viewport.right, 511);
  EXPECT_EQ(viewport.bottom, 511);
}

TEST_F(Measure, ExtractLineOfTwoPixelsGivesFourPoints) {
  Flat(8, 1000);
  ASSERT_EQ(M().MeasureInitialise(false, 0), 0);
  Add(kMarkerLine, {{1, 1}, {3, 1}});
  // The profile is inserted directly after the image, so the image is remembered here and the
  // result is found through its next pointer.
  ImageHeaderType* before = GetCurrentData();
  M().ExtractLine(0);
  ImageHeaderType* made = before->next;
  ASSERT_NE(made, nullptr);
  // From (1,1) to (3,1) are two pixel steps, sampled at two points each.
  EXPECT_EQ(made->nx, 4);
  EXPECT_EQ(made->kind, kKindLineProfile);
  EXPECT_STREQ(made->comment[1], "Extracted profile (1,1)-(3,1)");
  EXPECT_FLOAT_EQ(made->specData[0], 1.0f);
}

}  // namespace
