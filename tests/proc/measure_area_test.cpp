// The measurement of a height profile: the cross-section area between the
// curve and the chord joining the two cursors, beside the read-out panel;
// and the area kernel's known answers.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/data_items.h"
#include "base/image_header.h"
#include "base/item_services.h"
#include "base/memory.h"
#include "base/number_text.h"
#include "display/display_test_support.h"
#include "proc/imaging/profile_areas.h"
#include "proc/interface/ap_slots.h"
#include "proc/interface/ap_wrappers.h"
#include "proc/spectra/spectrum_measure.h"
#include "vorlan/proclib_files.h"

namespace {

TEST(ProfileAreas, TrapezoidsAndCrossings) {
  // z = x - 1 over 0..2 against the X axis: two triangles of 0.5.
  const std::vector<f32> x{0, 1, 2}, z{-1, 0, 1};
  f32 above = -1, below = -1;
  ProfileAreas(x.data(), z.data(), 3, 0, 0, &above, &below);
  EXPECT_FLOAT_EQ(above, 0.5f);
  EXPECT_FLOAT_EQ(below, 0.5f);
  // The same profile against the line z = x - 1 itself, and a crossing
  // inside a segment split into its two triangles.
  ProfileAreas(x.data(), z.data(), 3, 1, -1, &above, &below);
  EXPECT_FLOAT_EQ(above + below, 0.0f);
  const std::vector<f32> zc{-1, 1, 1};
  ProfileAreas(x.data(), zc.data(), 3, 0, 0, &above, &below);
  EXPECT_FLOAT_EQ(below, 0.25f);
  EXPECT_FLOAT_EQ(above, 0.25f + 1.0f);
}

void Unused() {}

class MeasureArea : public WideWindowDisplayTest {
 protected:
  void SetUp() override {
    WideWindowDisplayTest::SetUp();
    ApCallbackFunctionTableType table{};
    for (auto& slot : table.slot) slot = reinterpret_cast<ApCallbackSlot>(&Unused);
    ASSERT_TRUE(ApCopyCallbackTable(&table));
  }
  void TearDown() override {
    (void)SpecMeasureInteractive(4, 0, 0, 1);
    const ApCallbackFunctionTableType empty{};
    (void)ApCopyCallbackTable(&empty);
    WideWindowDisplayTest::TearDown();
  }
  // A topography line profile (X in nm) of the given heights, X = 0, 1, ...
  static ImageHeaderType* Profile(const std::vector<f32>& z) {
    const int n = int(z.size());
    ImageHeaderType* sp = NewDataItem(GetLastDataItem());
    InitImageHeader(sp, n, 1);
    sp->kind = kKindLineProfile;
    sp->source = 1;
    sp->specData = AllocateSpecMem(n);
    for (int i = 0; i < n; ++i) {
      sp->specData[i] = z[std::size_t(i)];
      sp->specData[n + i] = f32(i);
    }
    std::strcpy(sp->title, "profile");
    SetCurrentData(sp);
    return sp;
  }
};

TEST_F(MeasureArea, BumpAboveTheChordBetweenTheCursors) {
  std::vector<f32> z(21);
  for (int i = 0; i < 21; ++i) z[std::size_t(i)] = f32(std::max(0, 5 - std::abs(i - 10)));
  // A dip of area 1.5 under the chord: its first half starts on the chord and
  // counts with that side (on or above).
  z[2] = -1.5f;
  Profile(z);
  SpecMeasure(1);
  EXPECT_EQ(Texts(std::string("Cross Section Area / nm") + dl_AreaUnits()), 1);
  EXPECT_EQ(Texts("Above"), 1);
  EXPECT_EQ(Texts(Double2Str(25.75)), 1);
  EXPECT_EQ(Texts(Double2Str(0.75)), 1);
  EXPECT_EQ(Texts(Double2Str(26.5)), 1) << "the total";
  int chords = 0;
  const SpecMeasureCursors c = SpecMeasureState();
  for (const DrawItem& it : CurrentVFS()->displayList->Items())
    chords += it.kind == kItemLine && it.x0 == c.x[0] && it.x1 == c.x[1];
  EXPECT_EQ(chords, 1);

  // Moving a cursor replaces the chord.
  EXPECT_EQ(SpecMeasureInteractive(1, i16(c.x[1] - 30), 100, 1), 0);
  const SpecMeasureCursors moved = SpecMeasureState();
  ASSERT_NE(moved.x[1], c.x[1]);
  int old = 0, now = 0;
  for (const DrawItem& it : CurrentVFS()->displayList->Items()) {
    old += it.kind == kItemLine && it.x0 == c.x[0] && it.x1 == c.x[1];
    now += it.kind == kItemLine && it.x0 == c.x[0] && it.x1 == moved.x[1];
  }
  EXPECT_EQ(old, 0);
  EXPECT_EQ(now, 1);
}

TEST_F(MeasureArea, FewerThanFourSamplesShowNoArea) {
  Profile({0, 3, 0});
  SpecMeasure(1);
  EXPECT_EQ(Texts("Above"), 0);
  EXPECT_EQ(Texts("Press right mouse button to Exit"), 1);
  // The panel's rows count from the window's top: the values from the
  // second row down, the exit line at the foot.
  for (const DrawItem& it : CurrentVFS()->displayList->Items()) {
    if (it.kind != kItemText) continue;
    if (it.text.rfind("X Values / ", 0) == 0) {
      EXPECT_EQ(it.y0, 40.0);
    }
    if (it.text.rfind("Y Distance / ", 0) == 0) {
      EXPECT_EQ(it.y0, 100.0);
    }
    if (it.text == "Press right mouse button to Exit") {
      EXPECT_EQ(it.y0, 512.0 - 20);
    }
  }
}

TEST_F(MeasureArea, OtherSpectraHaveNoAreaMode) {
  ImageHeaderType* sp = Profile({0, 1, 4, 1, 0, 1});
  sp->source = 2;
  SpecMeasure(1);
  EXPECT_EQ(Texts("Above"), 0);
}

}  // namespace
