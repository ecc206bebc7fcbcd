// The reference-spectrum browser as the host's item dialog drives it: the
// image at 256 x 256 with the chosen spectrum below it, markers of the
// listed spectra, copies of the flagged ones on closing; and the image
// display's own marks of the spectra taken on an image.
#include <memory>

#include "base/data_items.h"
#include "base/image_header.h"
#include "base/item_services.h"
#include "base/memory.h"
#include "display/display_settings.h"
#include "display/display_test_support.h"
#include "display/image_layout.h"
#include "display/spectrum_plot.h"
#include "proc/interface/ap_slots.h"
#include "proc/interface/ap_wrappers.h"
#include "proc/interface/library_records.h"
#include "proc/spectra/reference_browser.h"
#include "proc/spectra/reference_spectra.h"
#include "vorlan/proclib_spectra.h"

namespace {

constexpr u32 kGreen = 0x00FF00, kBlue = 0xFF0000;

// Holds one 64 x 64 image in the data list, with three spectra hanging from it through spsRefData.
// The spectra are not items of the data list themselves. list_ plays the dialog's record: its rows
// name the spectra by itemId, in chain order, so row 0 is the point, row 1 the line and row 2 the
// old spectrum.
class ReferenceBrowser : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    ASSERT_EQ(Open(1, &window_), 0);
    VFS_set_current_vfs(1);
    SetDisplayMode(0);
    SetMarkerSwitch(1);
    image_ = NewDataItem(nullptr);
    InitImageHeader(image_, 64, 64);
    image_->kind = kKindImage;
    ASSERT_TRUE(AllocImageData(image_));
    // The ramp ends at 4095 * 16 = 65520, which still fits a u16.
    for (int i = 0; i < 64 * 64; ++i) image_->pixelData[i] = static_cast<u16>(i * 16);
    SetCurrentData(image_);
    // The chain: a point spectrum at pixel (10, 20), a line spectrum from
    // (0, 0) to (32, 63), both by revision 700, and an old one at marker
    // units (500, 600).
    point_ = Chain(700, 10, 20, -1, -1);
    line_ = Chain(700, 0, 0, 32, 63);
    old_ = Chain(400, 500, 600, -1, -1);
    list_ = std::make_unique<wint_SelectItemCol>();
    list_->count = 3;
    list_->item[0] = point_->itemId;
    list_->item[1] = line_->itemId;
    list_->item[2] = old_->itemId;
  }
  void TearDown() override {
    // The chain is erased first, while image_ still exists; the loop below erases the image itself
    // and leaves the pointer dangling.
    EraseSPSRefSpec(image_);
    while (GetDataListHead() != nullptr) EraseCurrentData(GetDataListHead());
    SetCurrentData(nullptr);
    SetDisplayMode(0);
    SetMarkerSwitch(1);
    DisplayTest::TearDown();
  }

  // Appends a spectrum to the end of image_'s chain and raises nSPSRefData with it, so the count
  // and the chain's length agree. An endX and endY of -1 make a point spectrum, other values the
  // end of a line.
  ImageHeaderType* Chain(i16 revision, i16 x, i16 y, i16 endX, i16 endY) {
    ImageHeaderType* sp = AllocateHeader();
    InitImageHeader(sp, 16, 1);
    sp->kind = kKindCurve;
    sp->mode = 12;
    sp->acqRevNo = revision;
    sp->stsPointX = x;
    sp->stsPointY = y;
    sp->routeEndX = endX;
    sp->routeEndY = endY;
    sp->specData = AllocateSpecMem(16);
    // 16 points take 32 values, two runs of 0 to 15. They are scaled by the revision, by 7 for 700
    // and by 4 for 400, so the two kinds hold different data.
    for (int i = 0; i < 32; ++i) sp->specData[i] = static_cast<f32>(i % 16) * (revision / 100.0f);
    // The walk starts at the image, so the first spectrum becomes image_->spsRefData and later
    // ones follow the current tail.
    ImageHeaderType* last = image_;
    while (last->spsRefData != nullptr) last = last->spsRefData;
    SetSPSRefData(last, sp);
    ++image_->nSPSRefData;
    return sp;
  }

  static const std::vector<DrawItem>& Items() { return CurrentVFS()->displayList->Items(); }
  // A cross of the markers centred on (x, y).
  static int Crosses(int x, int y, u32 colour) {
    int n = 0;
    // Just the stroke from upper left to lower right is matched, so a cross counts once and not
    // once for each of its strokes.
    for (const DrawItem& it : Items())
      if (it.kind == kItemLine && it.colour == colour && it.x0 == x - 8 && it.y0 == y - 8 &&
          it.x1 == x + 8 && it.y1 == y + 8)
        ++n;
    return n;
  }
  static int Texts(const std::string& text) {
    int n = 0;
    for (const DrawItem& it : Items())
      if (it.kind == kItemText && it.text == text) ++n;
    return n;
  }
  // How often the item stands in the data list. A spectrum that is only chained to an image gives
  // 0.
  static int Items(ImageHeaderType* item) {
    int n = 0;
    for (ImageHeaderType* im = GetDataListHead(); im; im = im->next) n += im == item ? 1 : 0;
    return n;
  }
  static int ListLength() {
    int n = 0;
    for (ImageHeaderType* im = GetDataListHead(); im; im = im->next) ++n;
    return n;
  }
  // The browser draws with settings of its own, so the mode, plot size and marker switch must be
  // back at these values after a call, including one that ends in an error.
  void ExpectSettingsRestored() const {
    EXPECT_EQ(GetDisplayMode(), 0);
    EXPECT_EQ(SpecPlot.plotWidth, 512);
    EXPECT_EQ(SpecPlot.plotHeight, 512);
    EXPECT_EQ(DisplaySettings().markerSwitch, 1);
  }

  // At 512 x 512 the frame has room for the 256-pixel image with the spectrum's graph under it.
  vorlan::platform::SurfaceWindow window_{512, 512};
  ImageHeaderType* image_ = nullptr;
  // Plain references into the chain; they dangle once TearDown has erased it.
  ImageHeaderType *point_ = nullptr, *line_ = nullptr, *old_ = nullptr;
  std::unique_ptr<wint_SelectItemCol> list_;
};

// Marker units u of the 256-pixel image area: 255 * u / 1022.
constexpr int At(int units) { return 255 * units / 1022; }

TEST_F(ReferenceBrowser, UpdateShowsTheImageTheChosenSpectrumAndTheMarkers) {
  // The opening call takes no list: it only brings up the image, and the rows come with later
  // calls.
  ShowSPSRefSpec(nullptr, 1, 0, 0);
  ExpectSettingsRestored();
  EXPECT_EQ(DisplayState.areaRight, 255) << "the image is drawn 256 pixels wide";
  EXPECT_EQ(GetFSContentsCoords(100, 100), image_);

  list_->selectionIndex = 0;
  list_->selected[2] = 1;  // the old spectrum is flagged
  ShowSPSRefSpec(list_.get(), 0, 0, 0);
  ExpectSettingsRestored();
  EXPECT_TRUE(Errors().empty());
  // The chosen spectrum's graph sits below the image and is no content of
  // the frame; the image still is.
  EXPECT_EQ(GetFSContentsCoords(100, 100), image_);
  EXPECT_EQ(GetFSContentsCoords(100, 400), nullptr);
  // Point spectrum: pixel (10, 20) of 64 is (160, 320) in marker units.
  EXPECT_EQ(Crosses(At(160), At(320), kGreen), 1);
  EXPECT_EQ(Texts("I-V"), 2) << "the point spectrum and the old one carry their mode";
  // Line spectrum from (0, 0) to (32, 63): a labelled line.
  EXPECT_EQ(Texts("LINE"), 1);
  // Pixel (32, 63) times 1024 / 64 is (512, 1008) in marker units, and At turns that into (127,
  // 251) on the screen.
  EXPECT_EQ(Crosses(At(512), At(1008), kGreen), 1) << "the line's end";
  // The old spectrum is flagged and not the selection row: blue, at its
  // stored marker units.
  EXPECT_EQ(Crosses(At(500), At(600), kBlue), 1);
}

TEST_F(ReferenceBrowser, SelectedOnlyMarksTheSelectionRowAndFlaggedOldSpectra) {
  ShowSPSRefSpec(nullptr, 1, 0, 0);
  list_->selectionIndex = 2500;  // past the rows: the last row
  list_->selected[2] = 0;
  // With the last argument set, spectra that are neither the selection row nor flagged lose their
  // marks, which is why the point and the line are absent below.
  ShowSPSRefSpec(list_.get(), 0, 0, 1);
  EXPECT_EQ(Crosses(At(500), At(600), kGreen), 1) << "the old spectrum is the selection row";
  EXPECT_EQ(Crosses(At(160), At(320), kGreen), 0);
  EXPECT_EQ(Texts("LINE"), 0);

  // selected[2] is still 0 from above, so moving the selection to row 1 leaves the old spectrum
  // with no reason to be marked.
  list_->selectionIndex = 1;
  ShowSPSRefSpec(list_.get(), 0, 0, 1);
  EXPECT_EQ(Texts("LINE"), 1);
  EXPECT_EQ(Crosses(At(500), At(600), kGreen) + Crosses(At(500), At(600), kBlue), 0)
      << "an old spectrum neither flagged nor chosen is not marked";
  ExpectSettingsRestored();
}

TEST_F(ReferenceBrowser, FinishCopiesTheFlaggedSpectraIntoNewItems) {
  ShowSPSRefSpec(nullptr, 1, 0, 0);
  list_->selected[0] = list_->selected[2] = 1;
  list_->item[1] = 9999;  // no such spectrum: ignored
  ShowSPSRefSpec(list_.get(), 0, 1, 0);
  ExpectSettingsRestored();
  // The image and two copies. The chained originals don't count, as they are not in the list.
  ASSERT_EQ(ListLength(), 3);
  EXPECT_EQ(GetCurrentData(), image_) << "the copies are not made current";
  int copies = 0;
  for (ImageHeaderType* im = image_->next; im; im = im->next) {
    EXPECT_EQ(im->groupId, -1);
    EXPECT_EQ(im->spsRefData, nullptr);
    EXPECT_TRUE(im->nx == 16 && (im->acqRevNo == 700 || im->acqRevNo == 400));
    // A copy needs its own buffer; sharing it would leave one of the two with freed memory when
    // the other is erased.
    EXPECT_NE(im->specData, point_->specData);
    ++copies;
  }
  EXPECT_EQ(copies, 2);
  EXPECT_EQ(image_->spsRefData, point_) << "the chain stays with the image";
  EXPECT_EQ(Items(point_), 0);
}

TEST_F(ReferenceBrowser, BothFlagsAreAnInternalErrorAndChangeNothing) {
  // A flagged row gives the closing step something to copy, so a list length of 1 below proves
  // that it did not run.
  list_->selected[0] = 1;
  ShowSPSRefSpec(list_.get(), 1, 1, 0);
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find("ShowSPSRefSpec ini=1 fin=1"), std::string::npos);
  EXPECT_EQ(ListLength(), 1);
  ExpectSettingsRestored();
}

TEST_F(ReferenceBrowser, ImageDisplayMarksTheChainAndTheGroupMembers) {
  // A spectrum of the list taken on the image (a group member) at pixel
  // (40, 40): marker units (640, 640).
  ImageHeaderType* member = NewDataItem(image_);
  InitImageHeader(member, 16, 1);
  member->kind = kKindCurve;
  member->mode = 13;
  member->acqRevNo = 700;
  member->stsPointX = member->stsPointY = 40;
  // Membership is by number: the member is an ordinary list item whose groupId equals the image's
  // itemId, and it is not in the chain.
  member->groupId = static_cast<i32>(image_->itemId);
  member->specData = AllocateSpecMem(16);
  SetCurrentData(image_);
  SetDisplayMode(256);

  SetMarkerSwitch(0);
  ASSERT_EQ(DisplayImageInWindow(image_, 0, 1), 0);
  EXPECT_EQ(Texts("I-V") + Texts("LINE"), 0) << "markers switched off";

  SetMarkerSwitch(1);
  // The crosses are looked up at coordinates that count from the frame's origin, so the second
  // drawing has to start there.
  SetDisplayOffset(0, 0);
  ASSERT_EQ(DisplayImageInWindow(image_, 0, 1), 0);
  EXPECT_EQ(Crosses(At(160), At(320), kGreen), 1);
  EXPECT_EQ(Texts("LINE"), 1);
  EXPECT_EQ(Crosses(At(500), At(600), kGreen), 1) << "older spectra at their stored units, green";
  EXPECT_EQ(Crosses(At(640), At(640), kGreen), 1);
  EXPECT_EQ(Texts("S-V"), 1);
}

void Unused() {}

// Kept outside the test because the callback is a plain function pointer and can't capture a local
// vector.
std::vector<i32>& DialogsAsked() {
  static std::vector<i32> asked;
  return asked;
}

TEST_F(ReferenceBrowser, ShowSPSSpectrumOpensTheItemDialogOnlyForAttachedSpectra) {
  namespace ap = vorlan::proc::ap;
  ApCallbackFunctionTableType table{};
  for (auto& slot : table.slot) slot = reinterpret_cast<ApCallbackSlot>(&Unused);
  // The plus sign turns the lambda into a function pointer, which reinterpret_cast needs; this
  // works only while the lambda captures nothing.
  table.slot[ApSlot(ap::kShowSelectItemDialog)] = reinterpret_cast<ApCallbackSlot>(+[](i32 kind) {
    DialogsAsked().push_back(kind);
    return i32{0};
  });
  ASSERT_TRUE(ApCopyCallbackTable(&table));
  // The vector is static and outlives a test, so entries of an earlier run have to go.
  DialogsAsked().clear();
  // Starting from -1 shows whether a call has set the request: it must stay -1 for the bare image
  // and become kind 2 on frame 1 for the image with a chain.
  ItemSelectionRequest = {-1, -1};

  ImageHeaderType* bare = NewDataItem(image_);
  InitImageHeader(bare, 32, 32);
  bare->kind = kKindImage;
  ASSERT_TRUE(AllocImageData(bare));
  SetCurrentData(bare);
  dl_ShowSPSSpectrum();
  EXPECT_TRUE(DialogsAsked().empty());
  EXPECT_EQ(ItemSelectionRequest.kind, -1);

  SetCurrentData(image_);
  dl_ShowSPSSpectrum();
  EXPECT_EQ(DialogsAsked(), std::vector<i32>{2});
  EXPECT_EQ(ItemSelectionRequest.kind, 2);
  EXPECT_EQ(ItemSelectionRequest.frame, 1);
  EXPECT_EQ(DisplayState.areaRight, 255) << "the browser's image view";
  EXPECT_EQ(GetFSContentsCoords(100, 100), image_);
  ExpectSettingsRestored();
  // The request is a global, so it is put back for the tests that follow.
  ItemSelectionRequest = {-1, -1};
}

TEST_F(ReferenceBrowser, PickupCopiesTheSelectionRowWhileTheDialogListsReferenceSpectra) {
  list_->selectionIndex = 1;
  ItemSelectionRequest = {1, 1};  // a group plot: not for this button
  EXPECT_EQ(dl_pb_SelectItemCol_Pickup(list_.get()), 0);
  EXPECT_EQ(ListLength(), 1);

  ItemSelectionRequest = {2, 1};
  // Row 1 is copied though no row is flagged: this button goes by the selection row, while closing
  // the browser goes by the flags.
  EXPECT_EQ(dl_pb_SelectItemCol_Pickup(list_.get()), 0);
  ASSERT_EQ(ListLength(), 2);
  EXPECT_EQ(image_->next->routeEndX, 32) << "the line spectrum of row 1";
  EXPECT_EQ(image_->next->groupId, -1);
  EXPECT_EQ(GetCurrentData(), image_);

  // 3 is the first index past the three rows. An index outside is ignored here, whereas
  // ShowSPSRefSpec takes 2500 as the last row.
  for (const i32 outside : {3, -1, 2500}) {
    list_->selectionIndex = outside;
    EXPECT_EQ(dl_pb_SelectItemCol_Pickup(list_.get()), 0);
  }
  EXPECT_EQ(ListLength(), 2);
  ItemSelectionRequest = {-1, -1};
}

}  // namespace
