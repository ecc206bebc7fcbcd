// The run of a macro on the simulated instrument: setting steps through the
// parameter exports, one record per tick, delays, repeated scans, the
// montage with its preview and header fields, and the records refused.
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "base/data_items.h"
#include "base/image_header.h"
#include "display/scrollable_message_box.h"
#include "scan/engine/acquisition_header.h"
#include "scan/engine/lmc.h"
#include "scan/engine/lmc_parameters.h"
#include "scan/hardware/ap_slots.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/param_dialogue.h"
#include "scan/hardware/scan_geometry.h"
#include "scan/interface/interface_conversions.h"
#include "scan/lifecycle/macro_engine.h"
#include "scan_engine_support.h"
#include "vorlan/scanlib_macro.h"
#include "vorlan/scanlib_params.h"
#include "vorlan/scanlib_spectroscopy.h"
#include "vorlan/scanlib_stage.h"

namespace ui = vorlan::platform;
namespace ap = vorlan::scan::ap;

namespace {

// The callbacks are plain function pointers and cannot capture the fixture, so the messages they
// receive are collected in a global that SetUp clears.
std::vector<std::string> g_status;

long Zero() { return 0; }

class MacroRun : public ScanEngineTest {
 protected:
  // The order matters. The base fixture comes first, and InstallMacroLinks runs before the links
  // are saved, so that the saved set is the installed one. The macro is the shared instance and is
  // emptied because a new table starts with a blank record.
  void SetUp() override {
    ScanEngineTest::SetUp();
    Mode(5);  // Image(128)
    ParamDialogue.ActiveDialogue = 1;
    g_status.clear();
    ApCallbackFunctionTableType table{};
    // Filling the whole table first gives every slot something callable; the slots a test wants to
    // observe are overwritten afterwards.
    for (auto& slot : table.slot) slot = reinterpret_cast<ApCallbackSlot>(&Zero);
    // The plus sign turns the lambda into a plain function pointer, which the cast inside Set
    // needs.
    Set(
        table, ap::kShowStatusMessage, +[](const char* text) { g_status.push_back(text); });
    Set(
        table, ap::kCloseStatusMessage, +[] { g_status.push_back("closed"); });
    ASSERT_TRUE(ApCopyCallbackTable(&table));
    InstallMacroLinks();
    saved_links_ = GetMacroLinks();
    MacroLinks links = saved_links_;
    links.valid_acq_modes = GetValidAcqModes;
    links.valid_sub_modes = GetValidSubModes;
    links.sub_mode_code = SubModeToCode;
    SetMacroLinks(links);
    macro_ = dl_GetMacroDataModel();
    macro_->DeleteAllRecords();
  }
  void TearDown() override {
    // The macro is stopped before its records go. The blank record inserted afterwards brings the
    // shared table back to the state of a new one.
    macro_->Stop();
    macro_->DeleteAllRecords();
    macro_->InsertRecord(0, 0);
    SetScanObjectLinks({});
    SetAcquisitionHeaderLinks({});
    SetTitleFromMacro(nullptr);
    SetMacroLinks(saved_links_);
    ParamDialogue.ActiveDialogue = -1;
    (void)ApCopyCallbackTable(nullptr);
    ScanEngineTest::TearDown();
  }
  template <typename Fn>
  static void Set(ApCallbackFunctionTableType& table, int offset, Fn fn) {
    table.slot[ApSlot(offset)] = reinterpret_cast<ApCallbackSlot>(fn);
  }

  // Values pass through CheckValue, as they would need to for a valid macro. Tests that want text
  // outside the lists call SetCellText directly. Column 1 is the value, column 3 the comment that
  // can title a scan.
  void Add(e_control_type type, const std::string& value, const std::string& comment = "") {
    const unsigned row = macro_->GetSize();
    macro_->InsertRecord(static_cast<int>(row), type);
    macro_->SetCellText(row, 1, macro_->CheckValue(type, value));
    macro_->SetCellText(row, 3, comment);
  }
  // A failed ASSERT leaves only this helper, not the test that called it.
  void Start() {
    ASSERT_EQ(macro_->Run(), 0);
    ASSERT_EQ(macro_->running, 1u);
  }
  // Ticks until the macro has ended; the ticks it took.
  int TickToEnd(int limit = 40000) {
    // The limit keeps a macro that does not end from hanging the test; callers can tell by the
    // running flag.
    int ticks = 0;
    while (macro_->running && ticks < limit) {
      Tick();
      ++ticks;
    }
    return ticks;
  }
  // The pointers still belong to the data list, so they hold only until an image is erased.
  static std::vector<ImageHeaderType*> Images() {
    std::vector<ImageHeaderType*> images;
    for (ImageHeaderType* im = GetDataListHead(); im != nullptr; im = im->next)
      if (im->kind == kKindImage) images.push_back(im);
    return images;
  }

  CMacro_DataModel* macro_ = nullptr;
  MacroLinks saved_links_;
};

TEST_F(MacroRun, EmptyMacroStopsOnItsFirstTick) {
  Start();
  EXPECT_EQ(macro_->Run(), 1) << "already running";
  const auto record = Tick();
  EXPECT_EQ(macro_->running, 0u);
  EXPECT_EQ(macro_->currentStep, -1);
  EXPECT_EQ(macro_->Stop(), 1);
  // Two bits are compared together: 0x00400000 stands for a running macro, 0x00800000 for none.
  // Exactly one must be set, so a record with both would fail.
  EXPECT_EQ(static_cast<u32>(record.ControlMask) & 0x00C00000u, 0x00800000u)
      << "the tick that ended it reports no macro";
}

TEST_F(MacroRun, SettingsApplyOneRecordPerTick) {
  Add(3, "3.5");   // Bias
  Add(9, "120");   // Offset X
  Add(14, "800");  // Scan Size
  Add(8, "16");    // Loop Gain
  Add(7, "0.10");  // Filter: code 3
  Start();
  const auto first = Tick();
  EXPECT_EQ(static_cast<u32>(first.ControlMask) & 0x00C00000u, 0x00400000u)
      << "a running macro holds the scan buttons";
  // Comparing with the mask itself asks for all four bits; a test for non-zero would pass with
  // just one.
  EXPECT_EQ(static_cast<u32>(first.ControlMask) & 0x30000014u, 0x30000014u);
  // With the first tick this makes five. The step then stands at 5, one past the last row, and the
  // macro counts as running until a sixth tick finds no record there.
  for (int i = 0; i < 4; ++i) Tick();
  EXPECT_EQ(macro_->running, 1u) << "five records, five ticks";
  EXPECT_EQ(macro_->currentStep, 5);
  Tick();
  EXPECT_EQ(macro_->running, 0u);

  wint_SPMParamBiasType bias{};
  dl_GetSPMParam_Bias(&bias);
  EXPECT_NEAR(bias.bias, 3.5, 1e-3);
  wint_SPMParamScanType scan{};
  dl_GetSPMParam_Scan(&scan);
  EXPECT_NEAR(scan.xOffset, 120.0, 1.0);
  EXPECT_NEAR(scan.scanSize, 800.0, 1.0);
  wint_SPMParamFbackFilterAdvType adv{};
  dl_GetSPMParam_FBackAdv(&adv);
  EXPECT_EQ(adv.loopGain, 16);
  wint_SPMParamFbackFilterType fback{};
  dl_GetSPMParam_FBack(&fback);
  EXPECT_EQ(fback.filter, 3);
}

TEST_F(MacroRun, ListValuesAndTheirFallbacks) {
  const struct {
    const char* value;
    u16 hold;
  } retracts[] = {{"ON", 1}, {"Off", 0}, {"maybe", 0}};
  for (const auto& r : retracts) {
    macro_->DeleteAllRecords();
    macro_->InsertRecord(0, 21);
    // "ON" is matched without regard to case, and "maybe" gives 0 like "Off".
    macro_->SetCellText(0, 1, r.value);  // stored without its check
    Start();
    // The first tick applies the record, the second ends the macro. Without the second, Start
    // would fail in the next round because Run refuses a running macro.
    Tick();
    Tick();
    wint_TipParamType tip{};
    dl_GetTipParam(&tip);
    EXPECT_EQ(tip.hold, r.hold) << r.value;
  }

  macro_->DeleteAllRecords();
  macro_->InsertRecord(0, 41);
  macro_->SetCellText(0, 1, "diagonal");
  macro_->InsertRecord(1, 75);  // SPS FFC: Ramp direction
  macro_->SetCellText(1, 1, "sideways");
  Start();
  Tick();
  EXPECT_EQ(macro_->montageScanOrder, 2) << "a value outside the list gives order 2";
  Tick();
  wint_SPSParamType sps{};
  dl_GetSPSParam(&sps);
  // Here the fallback for text outside the list is 1, so fallbacks differ from control to control.
  EXPECT_EQ(sps.ffc.rampDirection, 1u);
}

TEST_F(MacroRun, RecordThatWouldSendAFieldFromMinusOneIsSkipped) {
  wint_SPMParamSourceType before{};
  dl_GetSPMParamSource(&before, nullptr);
  // Values stored without their checks, outside the lists.
  macro_->InsertRecord(0, 18);  // Source 4
  macro_->SetCellText(0, 1, "Topography and more");
  macro_->InsertRecord(1, 1);  // Acquisition
  macro_->SetCellText(1, 1, "Image(513)");
  Start();
  // Each skipped record uses up a tick like an applied one.
  Tick();
  Tick();
  EXPECT_EQ(macro_->currentStep, 2) << "skipped records still advance";
  wint_SPMParamSourceType after{};
  dl_GetSPMParamSource(&after, nullptr);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(after.source[c], before.source[c]);
  const auto errors = Errors();
  ASSERT_EQ(errors.size(), 2u);
  // A failed lookup gives position -1, which can serve neither as a code nor as a bit number. The
  // step is reported once and the sources keep their earlier values.
  EXPECT_NE(errors[0].find("CMacro_DataModel::MainProcessing index -1"), std::string::npos)
      << errors[0];
}

TEST_F(MacroRun, ListPositionsSetTheirCodesAndBits) {
  wint_SPMParamSourceType before{};
  dl_GetSPMParamSource(&before, nullptr);
  Add(18, "LIA1(Aux1)");   // Source 4: bit 2^10
  Add(78, "S-V Curve");    // SPS: SPS Mode: code 11
  Add(1, "Image(256)");    // Acquisition: code 7
  Add(20, "AFM AC");       // STM/AFM: AFM mode 2
  Add(62, "Log Current");  // SPS IS: Source: bit 2^3
  Start();
  // Five records need six ticks, so a limit of 10 is enough and a macro that hangs shows up
  // quickly.
  TickToEnd(10);
  wint_SPMParamSourceType after{};
  dl_GetSPMParamSource(&after, nullptr);
  // Signals are stored as bits and modes as codes: position 10 becomes 2^10 = 1024 and position 3
  // becomes 2^3 = 8, while "S-V Curve" is stored as 11 itself.
  EXPECT_EQ(after.source[3], 1024);
  // The record is for the fourth source alone, so the other three must come through unchanged.
  for (int c = 0; c < 3; ++c) EXPECT_EQ(after.source[c], before.source[c]) << c;
  wint_SPSParamType sps{};
  dl_GetSPSParam(&sps);
  EXPECT_EQ(sps.SPSAcqMode, 11u);
  EXPECT_EQ(sps.is.dataSource, 8u);
  wint_SPMParamScanType scan{};
  dl_GetSPMParam_Scan(&scan);
  EXPECT_EQ(scan.acqMode, 7);
  EXPECT_EQ(scan.afmMode, 2);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(MacroRun, ChangeOfSTMAndAFMIsRefusedOutsideTheSPMDialogue) {
  Add(20, "NC-AFM");
  ParamDialogue.ActiveDialogue = 2;
  // Run returns 0 even when it refuses the macro, so the running flag is what shows that nothing
  // started.
  EXPECT_EQ(macro_->Run(), 0);
  EXPECT_EQ(macro_->running, 0u);
  const auto boxes = ui::DefaultUi().Journal();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().text,
            "It is not possible to change STM/AFM mode unless 'All SPM Mode' has been selected "
            "from the Devices dialog.\n\nPlease rerun the macro in 'All SPM Mode (for "
            "Professional Users)'");
  // Only the dialogue changes and the record stays, so the start that now succeeds ties the
  // refusal to the dialogue.
  ParamDialogue.ActiveDialogue = 1;
  Start();
}

TEST_F(MacroRun, TimedDelays) {
  Add(5, "0");
  Add(5, "3");
  Start();
  // One tick starts a delay and a later one checks it. The 0 s delay thus holds step 0 for the
  // first tick and ends on the second; the third tick starts the 3 s delay and the fourth has its
  // message up.
  Tick(100);
  EXPECT_EQ(macro_->currentStep, 0);
  Tick(100);
  EXPECT_EQ(macro_->currentStep, 1) << "a delay of 0 s ends on its second tick";
  Tick(100);
  Tick(100);
  ASSERT_FALSE(g_status.empty());
  EXPECT_EQ(g_status.back(), "Delay after scan 0:00:03");
  EXPECT_EQ(macro_->statusMessageShown, 1);
  EXPECT_EQ(macro_->Stop(), 0);
  EXPECT_EQ(g_status.back(), "closed") << "Stop clears the delay's message";
  // A start time of 0 means that no delay is running, so the next run does not inherit this one.
  EXPECT_EQ(macro_->delayStart, 0u);
}

TEST_F(MacroRun, RepeatedScansWithADelayAfterEach) {
  Add(6, "10");
  Add(13, "2", "repeat");
  Start();
  // Setting up takes a tick per stage: the delay is stored, then the scan step is entered, and
  // only the third tick starts a scan.
  Tick();  // the delay after scans is set
  Tick();  // the scan step is entered
  EXPECT_EQ(macro_->scansInStep, 2);
  Tick();  // the first scan starts
  EXPECT_EQ(ScanMode.load(), kScanScanning);
  i32 current = 0, total = 0;
  ASSERT_TRUE(GetScanObjectLinks().macro_repetition(&current, &total));
  // The repetition shown to the rest of the program counts from 1, unlike the macro's steps, which
  // count from 0.
  EXPECT_EQ(current, 1);
  EXPECT_EQ(total, 2);
  TickWhile(kScanScanning);
  ASSERT_EQ(Images().size(), 1u);
  EXPECT_STREQ(Images()[0]->title, "repeat") << "the record's comment titles the scan";
  Tick(100);  // the delay starts
  Tick(100);
  ASSERT_FALSE(g_status.empty());
  EXPECT_EQ(g_status.back(), "Delay after scan #1 - 0:00:10");
  // This single tick covers the full 10 s. It ends the delay with one scan left, and the scan
  // itself waits for the next tick.
  Tick(10000);
  EXPECT_EQ(macro_->scansRemaining, 1);
  Tick();
  EXPECT_EQ(ScanMode.load(), kScanScanning) << "the second scan starts after the delay";
  TickToEnd();
  EXPECT_EQ(Images().size(), 2u);
}

// No macro runs here: the fields are set by hand, and the scan's index is scansInStep -
// scansRemaining. For index 4 order 1 gives column 1, row 1, so (1000, 500); order 2 fills columns
// first and gives column 2, row 0, so (2000, 0).
TEST_F(MacroRun, MontagePositionsByOrderAndAngle) {
  macro_->montageScansX = 3;
  macro_->montageScansY = 2;
  macro_->montageShiftX = 1000.0;
  macro_->montageShiftY = 500.0;
  macro_->scansInStep = 6;
  const struct {
    i32 order;
    f64 expected[6][2];
  } orders[] = {
      {1, {{0, 0}, {1000, 0}, {2000, 0}, {0, 500}, {1000, 500}, {2000, 500}}},
      {2, {{0, 0}, {0, 500}, {1000, 0}, {1000, 500}, {2000, 0}, {2000, 500}}},
  };
  for (const auto& o : orders) {
    macro_->montageScanOrder = o.order;
    for (int k = 0; k < 6; ++k) {
      macro_->scansRemaining = 6 - k;
      int column = 0, row = 0;
      f64 x = 0.0, y = 0.0;
      macro_->GetMontageShifts(0.0, &column, &row, &x, &y);
      EXPECT_DOUBLE_EQ(x, o.expected[k][0]) << o.order << " " << k;
      EXPECT_DOUBLE_EQ(y, o.expected[k][1]) << o.order << " " << k;
    }
  }
  macro_->montageScanOrder = 1;
  macro_->scansRemaining = 5;  // column 1, row 0
  int column = 0, row = 0;
  f64 x = 0.0, y = 0.0;
  // The grid turns with the scan angle: at 90 degrees the shift (1000, 0) becomes (0, -1000).
  // Column and row stay unrotated. The comparison needs a tolerance because the cosine of 90
  // degrees is not exactly 0 in floating point.
  macro_->GetMontageShifts(90.0, &column, &row, &x, &y);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(row, 0);
  EXPECT_NEAR(x, 0.0, 1e-9);
  EXPECT_NEAR(y, -1000.0, 1e-9);
  // The shared macro must not keep scans pending that no run has started.
  macro_->scansInStep = macro_->scansRemaining = 0;
}

TEST_F(MacroRun, MontagePreviewMarksOffsetsOutsideTheRange) {
  ScanGeometry.maxScanSize = 10000.0;
  // Starting from offset 0 makes the preview's largest offset equal to the largest shift.
  stm_setfinexy_slow(0.0, 0.0);
  // The last of n columns is shifted by (n - 1) * 1000 nm. Seven columns reach 6000 and are
  // marked; six reach 5000 and are not, so this pair brackets the limit.
  for (const char* count : {"7", "6"}) {
    macro_->DeleteAllRecords();
    Add(37, "1000");
    Add(39, count);
    Add(42, "");
    // The answer is queued before Run, because Run shows the preview and takes the answer before
    // it returns.
    ui::DefaultUi().QueueDialogInput(1015, ui::kIdCancel);
    EXPECT_EQ(macro_->Run(), 0);
    EXPECT_EQ(macro_->running, 0u) << "Cancel keeps the macro from starting";
    const auto dialogs = ui::DefaultUi().Dialogs();
    ASSERT_FALSE(dialogs.empty());
    EXPECT_EQ(dialogs.back().caption, "Montage Scan Information");
    const std::string text = dialogs.back().texts.at(CScrollableMessageBox::kTextControl);
    const std::string max_line = std::string("Max X Offset: ") +
                                 (count[0] == '7' ? "6000" : "5000") + " nm " +
                                 (count[0] == '7' ? "!!!!!!!!!!!!!!!!!" : "") + "\r\n";
    EXPECT_NE(text.find("MONTAGE SCAN #1\r\nFirst image : (0, 0) nm\r\n"), std::string::npos);
    EXPECT_NE(text.find(max_line), std::string::npos) << text;
    EXPECT_EQ(macro_->montageScansX, 1) << "the preview leaves the run's fields as they were";
  }
}

TEST_F(MacroRun, MontageScansItsGridAndNamesItsImages) {
  stm_setfinexy_slow(100.0, -50.0);
  // The offsets are read back, so the shifts are compared with what the instrument reports and not
  // with the requested 100 and -50.
  const f64 x0 = stm_getXOffset(), y0 = stm_getYOffset();
  Add(37, "200");
  Add(38, "150");
  Add(39, "3");
  Add(40, "2");
  Add(41, "X, then Y");
  Add(42, "");
  Start();
  std::vector<std::pair<f64, f64>> offsets;
  for (int ticks = 0; macro_->running && ticks < 60000; ++ticks) {
    // A scan start is a tick that finds the mode idle and leaves it scanning. The offsets are
    // taken at that moment, once per image.
    const bool idle = ScanMode.load() != kScanScanning;
    Tick();
    if (idle && ScanMode.load() == kScanScanning)
      offsets.emplace_back(stm_getXOffset() - x0, stm_getYOffset() - y0);
  }
  ASSERT_EQ(macro_->running, 0u);
  const std::vector<std::pair<f64, f64>> expected = {{0, 0},   {200, 0},   {400, 0},
                                                     {0, 150}, {200, 150}, {400, 150}};
  ASSERT_EQ(offsets.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_NEAR(offsets[k].first, expected[k].first, 1.0) << k;
    EXPECT_NEAR(offsets[k].second, expected[k].second, 1.0) << k;
  }
  EXPECT_NEAR(stm_getXOffset(), x0, 1e-6) << "back at the start offsets";
  EXPECT_NEAR(stm_getYOffset(), y0, 1e-6);

  const auto images = Images();
  ASSERT_EQ(images.size(), 6u);
  u32 id = 0;
  for (ImageHeaderType* im : images) {
    const int n = im->montageImageNo;
    ASSERT_GE(n, 1);
    ASSERT_LE(n, 6);
    // The place follows from the image's own number, so the order of the data list does not
    // matter. Image 5 gives column 4 % 3 = 1 and row 4 / 3 = 1, hence the title "Montage (2,2) of
    // (3,2)".
    const int column = (n - 1) % 3, row = (n - 1) / 3;
    char title[40];
    std::snprintf(title, sizeof title, "Montage (%d,%d) of (3,2)", column + 1, row + 1);
    EXPECT_STREQ(im->title, title);
    EXPECT_EQ(im->montageFlag, 1);
    EXPECT_EQ(im->montageCols, 3);
    EXPECT_EQ(im->montageRows, 2);
    EXPECT_EQ(im->montageOrder, 1u);
    EXPECT_FLOAT_EQ(im->montageShiftX, 200.0f * column);
    EXPECT_FLOAT_EQ(im->montageShiftY, 150.0f * row);
    EXPECT_NE(im->montageSetId, 0u);
    // The first image supplies the identifier the others are compared with. The check above rules
    // out 0, which marks it as not yet taken.
    if (id == 0) id = im->montageSetId;
    EXPECT_EQ(im->montageSetId, id) << "one identifier for the whole montage";
  }
}

// A host slower than the board, or one that runs its timer while the save
// shows windows: the lines of a finished scan drawn over several ticks (each
// line drawn uses up the tick's time, so the last lines wait for later
// ticks after all points are in), and the tick
// re-entered from the host's window calls of the save. Each tile is still
// scanned once, saved before the next starts, and numbered by its place.
vorlan::platform::ManualClock* g_host_clock = nullptr;
// These switches are global because the callbacks below are plain functions without access to the
// test.
bool g_slow_lines = false;
bool g_reentering = false;
int g_reentered = 0;

long DrawLine() {
  // The clock pointer is used only while the switch is on, and the test sets the pointer before
  // that.
  if (g_slow_lines) g_host_clock->AdvanceMs(70);
  return 0;
}

void ShowStatus(const char* text) {
  g_status.push_back(text);
  // The save shows its status window: a host pumping its messages runs its
  // timer meanwhile.
  if (g_reentering && std::string(text) == "Processing - Please wait") {
    // The nested ticks run in the middle of a save. They must neither save the same image again
    // nor start the next tile.
    for (int k = 0; k < 3; ++k) dl_MainScanFunction1(nullptr);
    ++g_reentered;
  }
}

TEST_F(MacroRun, EachMontageImageIsSavedOnceWithItsNumberWhateverTheTicks) {
  // The table is installed as a whole, so it is filled completely again rather than only in the
  // two slots that change.
  ApCallbackFunctionTableType table{};
  for (auto& slot : table.slot) slot = reinterpret_cast<ApCallbackSlot>(&Zero);
  table.slot[ApSlot(ap::kDrawScanLineMarker)] = reinterpret_cast<ApCallbackSlot>(&DrawLine);
  table.slot[ApSlot(ap::kShowStatusMessage)] = reinterpret_cast<ApCallbackSlot>(&ShowStatus);
  ASSERT_TRUE(ApCopyCallbackTable(&table));
  g_host_clock = &clock_;
  struct Case {
    const char* name;
    bool slow_lines, reentering;
  };
  for (const Case& c : {Case{"lines drawn over several ticks", true, false},
                        Case{"tick re-entered during the save", false, true}}) {
    SCOPED_TRACE(c.name);
    while (ImageHeaderType* im = GetDataListHead()) EraseCurrentData(im);
    // Both cases use the same macro, and the images of the earlier case are erased first, so the
    // counts below start from zero.
    macro_->Stop();
    macro_->DeleteAllRecords();
    Add(37, "200");
    Add(38, "150");
    Add(39, "3");
    Add(40, "1");
    Add(42, "");
    g_slow_lines = c.slow_lines;
    g_reentering = c.reentering;
    g_reentered = 0;
    Start();
    int starts = 0, finishing = 0;
    for (int ticks = 0; macro_->running && ticks < 60000; ++ticks) {
      const bool idle = ScanMode.load() != kScanScanning;
      Tick();
      if (idle && ScanMode.load() == kScanScanning) ++starts;
      // Counts ticks that leave a scan with its points in but its lines not yet finished. The
      // check on this count proves that the slow case really happened.
      if (ScanMode.load() == kScanAllPoints) ++finishing;
    }
    // The switches go off before the first ASSERT, so that a failure cannot leave them on for
    // later tests.
    g_slow_lines = g_reentering = false;
    ASSERT_EQ(macro_->running, 0u);
    if (c.slow_lines) {
      EXPECT_GT(finishing, 2) << "no scan was finished over several ticks";
    }
    if (c.reentering) {
      // One re-entry per saved image: three tiles give three. More would mean an additional save,
      // fewer a save without its status window.
      EXPECT_EQ(g_reentered, 3) << "no save re-entered the tick";
    }
    EXPECT_EQ(starts, 3);
    const auto images = Images();
    ASSERT_EQ(images.size(), 3u);
    for (std::size_t k = 0; k < images.size(); ++k) {
      EXPECT_EQ(images[k]->montageImageNo, static_cast<i16>(k + 1));
      char title[40];
      std::snprintf(title, sizeof title, "Montage (%d,1) of (3,1)", static_cast<int>(k + 1));
      EXPECT_STREQ(images[k]->title, title);
      EXPECT_FLOAT_EQ(images[k]->montageShiftX, 200.0f * static_cast<f32>(k));
    }
  }
}

TEST_F(MacroRun, CountsThatNeverEndAreRefused) {
  macro_->InsertRecord(0, 13);
  macro_->SetCellText(0, 1, "none");  // stored without its check: count 0
  Start();
  Tick();
  // "none" counts as 0 scans, so the step is passed in one tick and no scan starts.
  EXPECT_EQ(macro_->currentStep, 1);
  EXPECT_NE(ScanMode.load(), kScanScanning);
  macro_->Stop();
  macro_->DeleteAllRecords();
  Add(36, "2");  // an LMC scan step starts the LMC measurement itself
  InitLMCantileverDefaults(&LMCantileverParam);
  LMCantileverParam.LMCMode = 1;
  LMCantileverParam.pointsPerSweep = 16;
  Start();
  Tick();
  Tick();
  ASSERT_NE(LMCObject(), nullptr);
  macro_->Stop();
  LMCObject()->Abort();
  // Abort does not remove the measurement at once; ticks do that. The object is global and must be
  // gone before the next test, and the bound of 100 keeps a stuck one from looping forever.
  for (int i = 0; i < 100 && LMCObject(); ++i) Tick();
  EXPECT_EQ(LMCObject(), nullptr);
}

}  // namespace
