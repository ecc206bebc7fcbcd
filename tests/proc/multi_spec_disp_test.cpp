// The multi-spectra display as the host's dialog drives it: plot items built
// from the spectra in memory (two for a ramp that turns), the parameter
// exchange, the overlay with legends and line-marker readouts, and the
// settings file and export.
#include <algorithm>
#include <cfloat>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/data_items.h"
#include "base/image_header.h"
#include "base/item_services.h"
#include "base/memory.h"
#include "base/spectrum_file.h"
#include "display/display_test_support.h"
#include "display/graphics.h"
#include "display/primitives.h"
#include "platform/safe_file.h"
#include "platform/ui.h"
#include "proc/interface/ap_slots.h"
#include "proc/interface/ap_wrappers.h"
#include "proc/interface/code_conversions.h"
#include "proc/interface/multi_spec_disp.h"
#include "vorlan/proclib_multi_spec.h"

namespace {

// Takes the object of dl_GetMultiSpecDisp from spectra in memory to plots, readouts and files.
// Initialise builds one item per sweep of each spectrum, a host copy of the parameters is edited
// and handed back for checking and replotting, and the results show in params, the display list
// and the saved text. The display object and the host's callback table are shared between tests,
// so the fixture fills the table first and clears both at the end. Spectra have to be in memory
// before Initialise, which is called again when one is added.
void Unused() {}

class MultiSpec : public WideWindowDisplayTest {
 protected:
  void SetUp() override {
    WideWindowDisplayTest::SetUp();
    ApCallbackFunctionTableType table{};
    // Each slot of the host's table gets an empty function, so that no slot is null when the table
    // is handed over.
    for (auto& slot : table.slot) slot = reinterpret_cast<ApCallbackSlot>(&Unused);
    ASSERT_TRUE(ApCopyCallbackTable(&table));
    display_ = dl_GetMultiSpecDisp();
  }
  void TearDown() override {
    display_->Finish(false);
    // Settings kept for a later Initialise would otherwise reach the next test. The pointer and
    // the count are cleared together with the array, because the display object itself lives on.
    delete[] display_->keptItems;
    display_->keptItems = nullptr;
    display_->keptCount = 0;
    const ApCallbackFunctionTableType empty{};
    (void)ApCopyCallbackTable(&empty);
    WideWindowDisplayTest::TearDown();
  }

  // A spectrum of the given X values with Y = slope x X, saved as
  // C:\Vorlan\<name>.spc and holding that path.
  ImageHeaderType* Spectrum(const char* name, const std::vector<f32>& x, f32 slope, u32 mode = 12) {
    const int n = int(x.size());
    ImageHeaderType* sp = NewDataItem(GetLastDataItem());
    InitImageHeader(sp, n, 1);
    sp->kind = kKindCurve;
    sp->mode = mode;
    sp->source = 2;
    sp->specData = AllocateSpecMem(n);
    // One array holds both halves: Y in the first n values, X in the n after them.
    for (int i = 0; i < n; ++i) {
      sp->specData[n + i] = x[i];
      sp->specData[i] = slope * x[i];
    }
    std::strcpy(sp->title, name);
    const std::string path = std::string("C:\\Vorlan\\") + name + ".spc";
    std::strcpy(sp->path, path.c_str());
    EXPECT_EQ(SaveSpectrumFile(sp, path.c_str()), 0);
    // The path is written again after saving, so the item holds it whatever the save left there.
    std::strcpy(sp->path, path.c_str());
    SetCurrentData(sp);
    return sp;
  }
  static std::vector<f32> Ramp(int n, f32 from, f32 step) {
    std::vector<f32> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) x[std::size_t(i)] = from + step * f32(i);
    return x;
  }
  // 9 points from 4 down to 0 and back up to 3: the turn at index 4.
  static std::vector<f32> OutAndBack() { return {4, 3, 2, 1, 0, 1, 2, 3, 3.5f}; }

  // The reference points into the current item array. Initialise and LoadMultiSpecData rebuild
  // that array, so an item is fetched anew after them.
  MultiSpecParam_ItemType& Item(int i) { return display_->params.items[i]; }
  // The host's copy of the parameters, its array its own.
  std::unique_ptr<wint_MultiSpecParamType, void (*)(wint_MultiSpecParamType*)> HostCopy() {
    auto* set = new wint_MultiSpecParamType{};
    display_->CopyParamsAndAllocateMem(set, &display_->params);
    // The copy owns its item array, so the deleter frees the array before the record.
    return {set, [](wint_MultiSpecParamType* s) {
              delete[] s->items;
              delete s;
            }};
  }

  CMultiSpecDisp* display_ = nullptr;
};

TEST_F(MultiSpec, RampsThatTurnGiveTwoSweepItems) {
  ImageHeaderType* line = Spectrum("line", Ramp(16, -2, 0.25f), 2.0f);
  ImageHeaderType* lap = Spectrum("lap", OutAndBack(), 1.0f, 15);
  // The result is the number of items, not of spectra: one for the rising ramp and two for the one
  // that turns.
  ASSERT_EQ(display_->Initialise(int(line->itemId), -1, -1), 3);
  EXPECT_EQ(Item(0).sweepPart, 0);
  EXPECT_EQ(Item(0).points, 16);
  EXPECT_STREQ(Item(0).sweepName.c_str(), "Down->Up");
  EXPECT_STREQ(Item(0).fileName.c_str(), "line");
  EXPECT_STREQ(Item(0).directory.c_str(), "C:\\Vorlan\\");
  EXPECT_EQ(Item(0).selected, 1) << "the primary";
  EXPECT_EQ(Item(1).id, i32(lap->itemId));
  EXPECT_EQ(Item(1).sweepPart, 1);
  // The turning point belongs to the first sweep: indices 0 to 4 make 5 points and 5 to 8 make 4.
  // The second sweep therefore starts at X = 1, not at 0.
  EXPECT_EQ(Item(1).points, 5);
  EXPECT_EQ(Item(2).sweepPart, 2);
  EXPECT_EQ(Item(2).points, 4);
  EXPECT_STREQ(Item(1).sweepName.c_str(), "Out->In->Out");
  EXPECT_EQ(Item(1).selected, 0);
  EXPECT_EQ(Item(2).colour, GetPlotColour(2));
  EXPECT_DOUBLE_EQ(Item(2).xMin, 1.0);
  EXPECT_DOUBLE_EQ(Item(2).xMax, 3.5);
  // The last X is -2 + 0.25 x 15 = 1.75, and the slope of 2 makes the top 3.5.
  EXPECT_DOUBLE_EQ(Item(0).yMax, 2.0 * (-2 + 0.25 * 15));
  // Both sweeps carry the same id; the index returned is that of the first.
  EXPECT_EQ(display_->GetIndexFromId(int(lap->itemId)), 1);
  EXPECT_EQ(display_->GetMax_np(), 16);

  // Reopening restores each item's settings by id and sweep part; a new
  // spectrum gets its index's colour and is not selected.
  Item(2).selected = 1;
  Item(2).colour = 0x123456;
  Item(2).gainY = 3.0;
  // Finish(true) empties the list but keeps the items' settings for the next Initialise, while
  // Finish(false) is used where nothing is to be carried over.
  display_->Finish(true);
  EXPECT_EQ(display_->params.numberOfSpectra, 0);
  ImageHeaderType* extra = Spectrum("extra", Ramp(8, 0, 1), 1.0f);
  ASSERT_EQ(display_->Initialise(int(line->itemId), -1, -1), 4);
  EXPECT_EQ(Item(2).colour, 0x123456u);
  EXPECT_EQ(Item(2).selected, 1);
  EXPECT_DOUBLE_EQ(Item(2).gainY, 3.0);
  EXPECT_EQ(Item(3).id, i32(extra->itemId));
  EXPECT_EQ(Item(3).colour, GetPlotColour(3));
  EXPECT_EQ(Item(3).selected, 0);
}

TEST_F(MultiSpec, HostEditsAreCheckedAndReplotted) {
  ImageHeaderType* a = Spectrum("a", Ramp(16, 0, 1), 1.0f);
  ImageHeaderType* b = Spectrum("b", Ramp(16, 0, 1), 2.0f);
  // A different source is what later makes b fail the match of Y units against the primary a.
  b->source = 8;
  ASSERT_EQ(display_->Initialise(int(a->itemId), -1, -1), 2);
  auto host = HostCopy();
  EXPECT_EQ(display_->CopyParams2DLLAndAllocateMemAndPlot(host.get()), 0) << "nothing changed";

  host->items[1].selected = 1;
  host->xMin = 5;
  host->xMax = 1;
  host->xStep = 0;
  // The exchanged limits 5 and 1 are put in order, and the step of 0 becomes a thousandth of the
  // range, (5 - 1) / 1000. The host's own record still holds the raw values and sends them again
  // with the next call.
  EXPECT_EQ(display_->CopyParams2DLLAndAllocateMemAndPlot(host.get()), 1);
  EXPECT_DOUBLE_EQ(display_->params.xMin, 1.0);
  EXPECT_DOUBLE_EQ(display_->params.xMax, 5.0);
  EXPECT_DOUBLE_EQ(display_->params.xStep, 4.0 / 1000);
  EXPECT_TRUE(display_->SelectedForDisplay(&Item(1)));
  EXPECT_EQ(Texts("Plot2:  b"), 1) << "the legend of the wide window";

  // With match Y units b (another source) is not shown though selected.
  host->matchYUnits = 1;
  EXPECT_EQ(display_->CopyParams2DLLAndAllocateMemAndPlot(host.get()), 1);
  // matches is kept apart from selected: the user's choice stays on, and the spectrum shows again
  // once the units no longer have to match.
  EXPECT_EQ(Item(1).matches, 0);
  EXPECT_FALSE(display_->SelectedForDisplay(&Item(1)));
  EXPECT_EQ(Texts("Plot2:  b"), 0);
  EXPECT_EQ(Texts("Plot1:  a"), 1);
  // The legends are written whatever the viewport; it is as it was after.
  (void)SetViewportRect(5, 5, 50, 50);
  display_->DrawLegends();
  // DrawLegends adds to the display list without clearing it, so the legend of the replot is still
  // there and the text counts twice.
  EXPECT_EQ(Texts("Plot1:  a"), 2);
  vorlan::platform::Rect viewport;
  GetViewportRect(&viewport);
  EXPECT_EQ(viewport.right, 50);

  // A count the host's array cannot hold is refused.
  host->numberOfSpectra = host->allocatedItems + 1;
  // The count is checked against allocatedItems before it is used; beyond that, reading the items
  // would run past the host's array. The refusal leaves the display's own set as it was.
  EXPECT_EQ(display_->CopyParams2DLLAndAllocateMemAndPlot(host.get()), 0);
  EXPECT_EQ(display_->params.numberOfSpectra, 2);
  host->numberOfSpectra = 2;
  EXPECT_EQ(display_->GetLowestID(host.get()), i32(a->itemId));
  EXPECT_EQ(display_->GetHighestID(host.get()), i32(b->itemId));
  EXPECT_EQ(display_->GetHighestID(nullptr), -1);
}

TEST_F(MultiSpec, NarrowWindowGetsNoLegends) {
  ImageHeaderType* a = Spectrum("a", Ramp(16, 0, 1), 1.0f);
  VFS_set_current_vfs(1);
  ASSERT_EQ(display_->Initialise(int(a->itemId), -1, -1), 1);
  display_->MultiPlot(1);
  EXPECT_EQ(Texts("Plot1:  a"), 0);
  int lines = 0;
  for (const DrawItem& it : CurrentVFS()->displayList->Items()) lines += it.kind == kItemLine;
  // 16 points make 15 segments, so more than 15 lines means that something besides the curve was
  // drawn.
  EXPECT_GT(lines, 15) << "the axes and the curve";
}

TEST_F(MultiSpec, LegendLinesStandWholeInTheWindowFromTheTopDown) {
  // A long title and the four marker lines: at the legend font's own
  // height they would pass the window's right edge.
  ImageHeaderType* a = Spectrum("a curve with a long title", Ramp(41, -2, 0.1f), 2.0f);
  ImageHeaderType* b = Spectrum("b", Ramp(41, -2, 0.1f), -1.0f);
  ASSERT_EQ(display_->Initialise(int(a->itemId), -1, -1), 2);
  auto host = HostCopy();
  host->items[1].selected = 1;
  ASSERT_EQ(display_->CopyParams2DLLAndAllocateMemAndPlot(host.get()), 1);
  (void)b;

  // The pointers refer to entries of the live display list and hold only while nothing more is
  // drawn.
  std::vector<const DrawItem*> legend;
  for (const DrawItem& it : CurrentVFS()->displayList->Items())
    if (it.kind == kItemText && it.x0 == 522) legend.push_back(&it);
  ASSERT_EQ(legend.size(), 6u);
  const char* starts[] = {"Plot1:  a curve",        "Plot2:  b",
                          "Marker Position Y1: X=", "Marker Position Y2: X=",
                          "Marker Position X1: Y=", "Marker Position X2: Y="};
  // Row numbers in steps of 20 pixels: row 3 is the gap, which puts the first marker line at 80.
  const int lines[] = {1, 2, 4, 5, 6, 7};  // an empty line between curves and markers
  const vorlan::platform::DeviceContext& surface = wide_.Surface();
  for (std::size_t k = 0; k < legend.size(); ++k) {
    const DrawItem& it = *legend[k];
    EXPECT_EQ(it.text.rfind(starts[k], 0), 0u) << it.text;
    EXPECT_EQ(it.y0, 20.0 * lines[k]) << it.text;
    // The line's own pixels: some right of the plot, none at the window's
    // last columns, where a cut line would end.
    int first = 768, last = -1;
    // The text box is clipped to the window's 512 rows before pixels are read. Only columns from
    // 512 on are searched, so the plot itself cannot be taken for text.
    for (int y = std::max(0, it.top); y <= std::min(511, it.bottom); ++y)
      for (int x = 512; x < 768; ++x)
        if (surface.GetPixel(x, y) == it.colour)
          first = std::min(first, x), last = std::max(last, x);
    EXPECT_GE(first, 522) << it.text;
    // A line with no pixel at all leaves first at 768 and last at -1; it would pass the check
    // above and fails here.
    EXPECT_GT(last, first) << it.text;
    EXPECT_LT(last, 766) << it.text;
  }
}

TEST_F(MultiSpec, MarkerReadoutsFollowTheCurves) {
  ImageHeaderType* a = Spectrum("a", Ramp(41, -2, 0.1f), 2.0f);
  ASSERT_EQ(display_->Initialise(int(a->itemId), -1, -1), 1);
  display_->MultiPlot(-1);
  // Markers 0 and 1 stand at an X and read Y, while 2 and 3 stand at a Y and read X. One of each
  // pair is made unreadable, so the test covers a good and an empty readout of both sorts.
  display_->params.markerOn[1] = 0;
  display_->params.markerPosition[3] = 0;  // above the plot: no crossing
  display_->UpdateLineMarkerData();
  // The conversion uses the axes of the last plot, so it has to follow MultiPlot. Pixel 128 is
  // where the two remaining markers stand.
  const f64 mx = ScreenToWorldX(128), my = ScreenToWorldY(128);
  // On Y = 2 X the marker at mx reads 2 mx, and the one at height my meets the curve at X = my /
  // 2. DBL_MAX stands for no reading and appears as n/a in the export.
  EXPECT_NEAR(Item(0).readouts[0], 2 * mx, 1e-4);
  EXPECT_EQ(Item(0).readouts[1], DBL_MAX) << "marker off";
  EXPECT_NEAR(Item(0).readouts[2], my / 2, 1e-4);
  EXPECT_EQ(Item(0).readouts[3], DBL_MAX);

  ASSERT_EQ(display_->ExportMultiSpecData("C:\\Vorlan\\export.txt"), 0);
  const std::string text = ReadFile("export.txt");
  EXPECT_NE(text.find("Vorlan Version 3.10(18)\r\n"), std::string::npos);
  EXPECT_NE(text.find("Line Markers: Y1=1 "), std::string::npos);
  EXPECT_NE(text.find("Filename 1.0=C:\\Vorlan\\a.spc\r\nTitle 1.0=a\r\n"), std::string::npos);
  EXPECT_NE(text.find("   X2=n/a   Y2=n/a\r\nX2-X1=n/a   Y2-Y1=n/a\r\ndYdX=n/a\r\n"),
            std::string::npos);

  // No displayed item: the header and the marker line only.
  Item(0).selected = 0;
  ASSERT_EQ(display_->ExportMultiSpecData("C:\\Vorlan\\export.txt"), 0);
  EXPECT_EQ(ReadFile("export.txt").find("Filename"), std::string::npos);
}

TEST_F(MultiSpec, SettingsFileRebuildsTheDisplay) {
  ImageHeaderType* a = Spectrum("a", Ramp(16, 0, 1), 1.0f);
  Spectrum("lap", OutAndBack(), 1.0f, 15);
  ASSERT_EQ(display_->Initialise(int(a->itemId), -1, -1), 3);
  // Only the second sweep is selected and coloured, so a load that mixed up the two sweeps of one
  // spectrum would show.
  Item(2).selected = 1;
  Item(2).colour = 0xABCDEF;
  Item(2).shiftX = 0.5;
  Item(1).gainY = -2;
  display_->params.matchScanMode = 1;
  display_->params.yMin = -7.5;
  ASSERT_EQ(display_->SaveMultiSpecData("C:\\Vorlan\\overlay.msd"), 0);
  const std::string text = ReadFile("overlay.msd");
  EXPECT_NE(text.find("Axes y=-7.500000 3.000000 0.100000\r\n"), std::string::npos);
  // The primary is stored as a position counted from 1, since ids are given anew when spectra are
  // loaded. The number of spectra counts sweep items, three here from two files.
  EXPECT_NE(text.find("Primary Index=1\r\nNumber of Spectra=3\r\n\r\n"), std::string::npos);
  // Keys read spectrum.sweep: 2.1 is the first sweep of the second spectrum, and sweep 0 marks one
  // that does not turn.
  EXPECT_NE(text.find("Filename 2.1=C:\\Vorlan\\lap.spc\r\nSelected 2.1=0\r\n"), std::string::npos);
  EXPECT_EQ(text.find("Filename 2.2"), std::string::npos) << "one file for both sweeps";
  // Colours are written in decimal: 0xABCDEF is 11259375. Then follow the X and Y shifts and the
  // two gains.
  EXPECT_NE(text.find("Colour 2.2=11259375\r\nShifts and gains 2.2=0.500000 0.000000 1.000000 "
                      "1.000000\r\n"),
            std::string::npos);

  // The display is closed before its spectra are erased. With none in memory, the load has to read
  // them from the .spc files named in the settings.
  display_->Finish(false);
  while (GetDataListHead() != nullptr) EraseCurrentData(GetDataListHead());
  ASSERT_EQ(display_->LoadMultiSpecData("C:\\Vorlan\\overlay.msd"), 3);
  EXPECT_EQ(display_->params.matchScanMode, 1);
  EXPECT_DOUBLE_EQ(display_->params.yMin, -7.5);
  EXPECT_STREQ(Item(0).title.c_str(), "a");
  EXPECT_EQ(Item(0).selected, 1);
  EXPECT_EQ(Item(2).sweepPart, 2);
  EXPECT_EQ(Item(2).selected, 1);
  EXPECT_EQ(Item(2).colour, 0xABCDEFu);
  EXPECT_DOUBLE_EQ(Item(2).shiftX, 0.5);
  EXPECT_DOUBLE_EQ(Item(1).gainY, -2.0);
  // The reloaded items have their own ids, so the primary is compared with the id of item 0 and
  // not with a remembered number.
  EXPECT_EQ(display_->params.primaryId, Item(0).id);
}

TEST_F(MultiSpec, BadSettingsFilesLoadNothing) {
  ImageHeaderType* a = Spectrum("a", Ramp(16, 0, 1), 1.0f);
  ASSERT_EQ(display_->Initialise(int(a->itemId), -1, -1), 1);
  auto& ui = vorlan::platform::DefaultUi();
  // The lambda returns void, which ASSERT_TRUE requires. The text goes into the file only with
  // Commit.
  auto write = [&](const std::string& text) {
    vorlan::platform::SafeFile f("C:\\Vorlan\\bad.msd", vorlan::platform::SafeFile::kText);
    std::fputs(text.c_str(), f.get());
    ASSERT_TRUE(f.Commit());
  };
  // The version in the first line differs, so the load stops there although the remaining lines
  // are well formed.
  write("Vorlan Version 3.09(18)\nNumber of Spectra=1\nFilename 1.0=C:\\Vorlan\\a.spc\n");
  EXPECT_EQ(display_->LoadMultiSpecData("C:\\Vorlan\\bad.msd"), 0);
  ASSERT_FALSE(ui.Journal().empty());
  EXPECT_EQ(ui.Journal().back().text, "Error at line 1.");
  EXPECT_EQ(display_->params.numberOfSpectra, 1) << "the display stays";

  // A capital Y matches no key: Cancel at its prompt fails the load.
  ui.QueueAnswer(vorlan::platform::kIdCancel);
  write(
      "Vorlan Version 3.10(18)\nAxes Y=1 2 3\nNumber of Spectra=1\n"
      "Filename 1.0=C:\\Vorlan\\a.spc\n");
  EXPECT_EQ(display_->LoadMultiSpecData("C:\\Vorlan\\bad.msd"), 0);
  EXPECT_EQ(ui.Journal().back().text, "Error at line 2.");

  // Huge counts and item lines before any count are prompted and passed.
  write(
      "Vorlan Version 3.10(18)\nSelected 1.0=1\nNumber of Spectra=2000000000\n"
      "Number of Spectra=1\nFilename 1.0=C:\\Vorlan\\missing.spc\n");
  // The count of two billion must not lead to an allocation of that size. The later count of 1 is
  // usable, but its file does not exist, so no spectrum is loaded.
  EXPECT_EQ(display_->LoadMultiSpecData("C:\\Vorlan\\bad.msd"), 0);
  EXPECT_EQ(display_->LoadMultiSpecData("C:\\Vorlan\\none.msd"), 0);
}

TEST_F(MultiSpec, FailedSaveKeepsTheOldFile) {
  ImageHeaderType* a = Spectrum("a", Ramp(16, 0, 1), 1.0f);
  ASSERT_EQ(display_->Initialise(int(a->itemId), -1, -1), 1);
  ASSERT_EQ(display_->SaveMultiSpecData("C:\\Vorlan\\overlay.msd"), 0);
  const std::string before = ReadFile("overlay.msd");
  // Changed so that a save that went through would write a different text from the one remembered.
  display_->params.xMax = 9;
  vorlan::platform::InjectFileFault(vorlan::platform::FileFault::kWrite);
  EXPECT_EQ(display_->SaveMultiSpecData("C:\\Vorlan\\overlay.msd"), 1);
  // Shows that the injected fault was really met; without it an unchanged file would prove little.
  EXPECT_TRUE(vorlan::platform::FileFaultStruck());
  EXPECT_EQ(ReadFile("overlay.msd"), before);
}

}  // namespace
