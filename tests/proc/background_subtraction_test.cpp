// Background subtraction through the dialog's three exports, and the
// subtractors on images with known backgrounds.
#include <cstring>
#include <functional>

#include "base/data_items.h"
#include "base/image_header.h"
#include "base/memory.h"
#include "display/display_test_support.h"
#include "proc/interface/background_dialog.h"
#include "proc/interface/mesh_overlay.h"
#include "proc/levelling/background_subtraction.h"
#include "vorlan/proclib_display.h"
#include "vorlan/proclib_levelling.h"

namespace {

// Runs the dialog with a display on window 91 and a data list that starts empty. SubtBack and the
// data list are global, so TearDown has to return both to their initial state.
class BackgroundSubtraction : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    // Registered before the display is opened, because dl_VFS_open_vfs refers to the window by its
    // number.
    vorlan::platform::RegisterWindow(91, &window_);
    const VFSBufferPairType pair{index_.data(), nullptr};
    ASSERT_EQ(dl_VFS_open_vfs(&pair, 1, 91), 0);
    dl_VFS_set_current_vfs(1);
  }
  void TearDown() override {
    // A dialog left open by a test is cancelled first, while the image it works on still exists;
    // the items are erased afterwards.
    if (SubtBack.IsActive()) dl_GetSubtBckgrndParam(nullptr, 1);
    // The stored parameters outlive the dialog, so without this a method or range set in one test
    // would be the next one's default.
    SubtBack.SetStoredParam(DefaultSubtBckgrndParam());
    while (GetDataListHead() != nullptr) EraseCurrentData(GetDataListHead());
    SetCurrentData(nullptr);
    DisplayTest::TearDown();
    vorlan::platform::UnregisterWindow(91);
  }

  // A current image of n x n pixels with the value f(i, j) at column i, row j.
  static ImageHeaderType* Image(int n, const std::function<int(int, int)>& f) {
    // Appended to the end of the list, so images from earlier cases stay in place and a result
    // made from this one follows it directly.
    ImageHeaderType* im = NewDataItem(GetLastDataItem());
    InitImageHeader(im, n, n);
    im->kind = kKindImage;
    std::strcpy(im->title, "scan");
    EXPECT_TRUE(AllocImageData(im));
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) im->pixelData[j * n + i] = static_cast<u16>(f(i, j));
    SetCurrentData(im);
    return im;
  }
  static int Items() {
    int n = 0;
    for (ImageHeaderType* im = GetDataListHead(); im; im = im->next) ++n;
    return n;
  }
  static bool AllZero(const ImageHeaderType* im) {
    for (int k = 0; k < im->nx * im->ny; ++k)
      if (im->pixelData[k] != 0) return false;
    return true;
  }
  static u8 LastHistoryCode(const ImageHeaderType* im) {
    // The history is a byte string in a fixed array. strnlen stops at the array's end if no
    // terminator is found, and an empty history gives 0.
    const std::size_t n = strnlen(reinterpret_cast<const char*>(im->history), sizeof im->history);
    return n ? im->history[n - 1] : 0;
  }
  // Matches part of a message, so a test need not repeat the full text of the report.
  bool Reported(const std::string& text) const {
    for (const std::string& e : Errors())
      if (e.find(text) != std::string::npos) return true;
    return false;
  }
  // Opens the dialog on the current item with `edit` applied to the
  // parameters; returns SetParam's change bits.
  template <typename Edit>
  i32 Open(Edit edit) {
    wint_SubtBckgrndParamType p{};
    // Code 0 opens the dialog if needed and fills p with the stored parameters, so `edit` changes
    // only what a case is about. The same export ends the dialog with code 1 (cancel) or 3
    // (apply).
    dl_GetSubtBckgrndParam(&p, 0);
    edit(p);
    return dl_SetSubtBckgrndParam(&p);
  }

  vorlan::platform::SurfaceWindow window_{512, 512};
};

TEST_F(BackgroundSubtraction, SetParamClampsAndReportsWhatChanged) {
  wint_SubtBckgrndParamType p{};
  // Before the dialog has been opened there is nothing to set: the call returns 0, as for no
  // change, and leaves an error report.
  EXPECT_EQ(dl_SetSubtBckgrndParam(&p), 0);
  EXPECT_TRUE(Reported("dl_SetSubtBckgrndParam not initialised"));

  Image(32, [](int i, int) { return i; });
  dl_GetSubtBckgrndParam(&p, 0);
  EXPECT_TRUE(SubtBack.IsActive());
  EXPECT_EQ(p.Method, 8);
  EXPECT_EQ(p.RangeHigh, 65535);
  EXPECT_EQ(p.PlanePoints[2][0], 256);
  EXPECT_EQ(dl_SetSubtBckgrndParam(&p), 0) << "nothing changed";

  wint_SubtBckgrndParamType q = p;
  q.TiltY = 12;
  // The result is a set of bits. A new tilt alone gives 2, while switching the range on gives both
  // bits, 3.
  EXPECT_EQ(dl_SetSubtBckgrndParam(&q), 2);
  q.UseRange = 1;
  EXPECT_EQ(dl_SetSubtBckgrndParam(&q), 3);

  // Each value lies outside its limits. Degrees are cut to 19 and 29, the tilt to -65535, and a
  // range given upside down is swapped to 100..5000 rather than refused.
  q.DegreeX = 25;
  q.Degree = 40;
  q.TiltX = -70000;
  q.RangeLow = 5000;
  q.RangeHigh = 100;
  EXPECT_EQ(dl_SetSubtBckgrndParam(&q), 3);
  wint_SubtBckgrndParamType stored{};
  // The dialog is already open, so this reads back the values as stored after clamping.
  dl_GetSubtBckgrndParam(&stored, 0);
  EXPECT_EQ(stored.DegreeX, 19);
  EXPECT_EQ(stored.Degree, 29);
  EXPECT_EQ(stored.TiltX, -65535);
  EXPECT_EQ(stored.RangeLow, 100);
  EXPECT_EQ(stored.RangeHigh, 5000);
}

TEST_F(BackgroundSubtraction, EachMethodRemovesTheBackgroundItFits) {
  struct Case {
    const char* what;
    std::function<int(int, int)> image;
    std::function<void(wint_SubtBckgrndParamType&)> edit;
  };
  const int n = 32;
  auto plane = [](int i, int j) { return 1000 + 10 * i + 20 * j; };
  // Each image holds only what its method can fit. A manual tilt is the change over the full width
  // or height with the sign reversed: a slope of 10 per column over 32 columns needs TiltX = -320.
  const Case cases[] = {
      {"3 offsets: rows differing by a constant", [](int i, int j) { return 500 * j + (i % 2); },
       [](auto& p) { p.Method = 3; }},
      {"4 polynomial in X", [](int i, int) { return 100 + 3 * i * i; },
       [](auto& p) { p.Method = 4, p.Degree = 2; }},
      {"5 polynomial in Y", [](int, int j) { return 7000 + 50 * j; },
       [](auto& p) { p.Method = 5, p.Degree = 1; }},
      {"6 line averaging", [](int, int j) { return 300 * j; }, [](auto& p) { p.Method = 6; }},
      {"7 three-point plane", plane, [](auto& p) { p.Method = 7; }},
      {"8 polynomial surface", plane, [](auto& p) { p.Method = 8, p.DegreeX = p.DegreeY = 1; }},
      {"9 manual plane", plane,
       [n](auto& p) { p.Method = 9, p.TiltX = -10 * n, p.TiltY = -20 * n; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageHeaderType* source = Image(n, c.image);
    Open(c.edit);
    // Computes the levelled image for display, so Result() can be checked before the dialog is
    // applied.
    dl_SubtBackUpdateImageDisplay(2);
    ASSERT_NE(SubtBack.Result(), nullptr);
    if (std::string(c.what).starts_with("3")) {
      // What is left is the alternating column: 0 and 65535.
      EXPECT_EQ(SubtBack.Result()->pixelData[0], 0);
      // Removing the row offsets leaves 0 and 1 in alternate columns. Packing stretches the
      // smallest and largest difference to the full 16 bits, so 1 becomes 65535.
      EXPECT_EQ(SubtBack.Result()->pixelData[1], 65535);
    } else {
      EXPECT_TRUE(AllZero(SubtBack.Result())) << "a flat difference packs to zeros";
    }
    // Counted afresh for each case, because the sources and results of earlier cases are still in
    // the list.
    const int before = Items();
    dl_GetSubtBckgrndParam(nullptr, 3);
    EXPECT_FALSE(SubtBack.IsActive());
    EXPECT_EQ(Items(), before + 1);
    ImageHeaderType* made = GetCurrentData();
    ASSERT_NE(made, source);
    // The result is inserted directly after its source and becomes the current item; the source
    // stays in the list.
    EXPECT_EQ(made->prev, source);
    if (std::string(c.what).starts_with("3"))
      EXPECT_EQ(made->pixelData[1], 65535);
    else
      EXPECT_TRUE(AllZero(made)) << "the new item holds the levelled image";
  }
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(BackgroundSubtraction, ApplyWithThreeAddsOneItemAndCancelAddsNone) {
  ImageHeaderType* source = Image(32, [](int i, int j) { return 2000 + 40 * i + 3 * j; });
  Open([](auto& p) { p.Method = 7; });
  // Code 1 closes the dialog without a result: the source stays current and the list keeps its one
  // item.
  dl_GetSubtBckgrndParam(nullptr, 1);
  EXPECT_FALSE(SubtBack.IsActive());
  EXPECT_EQ(GetCurrentData(), source);
  EXPECT_EQ(Items(), 1);

  // Everything was put back: a second subtraction opens.
  Open([](auto& p) { p.Method = 7; });
  ASSERT_TRUE(SubtBack.IsActive());
  // Applied without a display update beforehand, so the subtraction has to be computed by the
  // apply itself.
  dl_GetSubtBckgrndParam(nullptr, 3);
  EXPECT_EQ(Items(), 2);
  ImageHeaderType* made = GetCurrentData();
  EXPECT_EQ(LastHistoryCode(made), 120);
  EXPECT_TRUE(AllZero(made));
  // The points were not set by the test, so the log line shows the default ones; the last has the
  // x of 256 seen among the defaults.
  EXPECT_NE(ReadFile("VorlanProc310.log")
                .find("Subtract 3 point plane (170,341) (341,341) (256,170) from 'scan'"),
            std::string::npos);
}

TEST_F(BackgroundSubtraction, ApplyWithAnUnknownMethodMakesNoItem) {
  ImageHeaderType* source = Image(32, [](int i, int j) { return 2000 + 40 * i + 3 * j; });
  // Method 12 does not keep the dialog from staying open; the failure appears at the apply, which
  // still closes the dialog but leaves list and current item as they were.
  Open([](auto& p) { p.Method = 12; });
  dl_GetSubtBckgrndParam(nullptr, 3);
  EXPECT_FALSE(SubtBack.IsActive());
  EXPECT_EQ(Items(), 1);
  EXPECT_EQ(GetCurrentData(), source);
  EXPECT_TRUE(Reported("Suibtrack background e=12"));
}

TEST_F(BackgroundSubtraction, LineAveragingOutsideTheRangeTakesTheWholeRow) {
  // Row 0 lies wholly above the range, row 1 half inside it.
  ImageHeaderType* source = Image(4, [](int i, int j) { return j == 0 ? 9000 + i : 100 * i; });
  (void)source;
  Open([](auto& p) { p.Method = 6, p.UseRange = 1, p.RangeLow = 0, p.RangeHigh = 150; });
  std::vector<i32> work(16 * 2);
  ImageHeaderType* result = NewTempHeader(GetCurrentData());
  // Called directly to see the signed differences in the work array before they are packed. The
  // arguments 1, 0, 150 switch the range on and set its limits.
  ASSERT_EQ(SubtLineAveraging(result, GetCurrentData(), nullptr, work.data(), 1, 0, 150), 0);
  // Row 0: mean 9001 of the whole row; row 1: mean 50 of 0 and 100.
  EXPECT_EQ(work[0], -1);
  // The mean 9001.5 is cut to 9001, so 9000 leaves -1 and 9003 leaves 2.
  EXPECT_EQ(work[3], 2);
  EXPECT_EQ(work[4], -50);
  // Pixels outside the range are left out of the mean but still have it subtracted: 300 - 50 =
  // 250.
  EXPECT_EQ(work[7], 250);
  FreeTempHeader(result);
  // A null result header is refused with 1 and a report.
  EXPECT_EQ(SubtLineAveraging(nullptr, GetCurrentData(), nullptr, work.data(), 0, 0, 0), 1);
  EXPECT_TRUE(Reported("SubtLineAveraging"));
}

TEST_F(BackgroundSubtraction, RegionOverlayOnlyForLowSurfaceDegrees) {
  Image(32, [](int i, int) { return i; });
  struct Case {
    i16 method, degX, degY;
    bool wanted;
  };
  // The mesh is wanted for method 8 when a degree is above 0 and neither exceeds 2. A constant
  // surface (0, 0), a degree of 3 and another method all go without it.
  for (Case c : {Case{8, 1, 0, true}, Case{8, 2, 2, true}, Case{8, 0, 0, false},
                 Case{8, 3, 1, false}, Case{6, 1, 1, false}}) {
    SCOPED_TRACE(testing::Message() << c.method << " " << c.degX << " " << c.degY);
    // The dialog stays open between the cases, so the mesh also has to disappear when the next
    // case no longer wants it.
    Open([&](auto& p) {
      p.Method = c.method, p.UseRegion = 1, p.DegreeX = c.degX, p.DegreeY = c.degY;
    });
    wint_SubtBckgrndParamType p{};
    dl_GetSubtBckgrndParam(&p, 0);
    EXPECT_EQ(SubtBack.OverlayWanted(), c.wanted);
    EXPECT_EQ(MeshOverlayShown(), c.wanted) << "the fit region is shown as a mesh";
  }
}

}  // namespace
