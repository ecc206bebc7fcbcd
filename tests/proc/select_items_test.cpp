// The host's item dialog over several data items through the selected-item
// exports: the group plot of spectra, the common Z scale of images, and the
// list itself (rows, labels, selection colours, buttons, refills).
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "base/data_items.h"
#include "base/image_header.h"
#include "base/item_services.h"
#include "base/memory.h"
#include "display/colour_tables.h"
#include "display/display_test_support.h"
#include "display/spectrum_plot.h"
#include "proc/interface/ap_slots.h"
#include "proc/interface/ap_wrappers.h"
#include "proc/interface/library_records.h"
#include "vorlan/proclib_image_math.h"
#include "vorlan/proclib_select_items.h"
#include "vorlan/proclib_spectra.h"

namespace {

// The host's side of the dialogs: what it was asked, and the answers of the
// number prompts (a cancelled prompt when none is left).
struct DialogHost {
  std::vector<std::string> calls;
  std::deque<f64> answers;
  // One static host serves the whole program, because the table's callbacks are captureless
  // lambdas with no object of their own to write to. SetUp therefore has to replace it before each
  // test.
  static DialogHost& Get() {
    static DialogHost host;
    return host;
  }
};

// Stands in every slot of the callback table that a test has no use for, so that no slot is left
// null.
void Unused() {}

class SelectItems : public WindowDisplayTest {
 protected:
  void SetUp() override {
    WindowDisplayTest::SetUp();
    // The host is static and outlives a test; without this reset, recorded calls and unused
    // answers would leak into the next one.
    DialogHost::Get() = DialogHost{};
    namespace ap = vorlan::proc::ap;
    ApCallbackFunctionTableType table{};
    // This fill has to run before the named slots below are set, since it overwrites the whole
    // table.
    for (auto& slot : table.slot) slot = reinterpret_cast<ApCallbackSlot>(&Unused);
    // The unary plus turns the captureless lambda into a plain function pointer, which the cast to
    // the slot type needs.
    table.slot[ApSlot(ap::kShowSelectItemDialog)] = reinterpret_cast<ApCallbackSlot>(+[](i32 k) {
      DialogHost::Get().calls.push_back("dialog " + std::to_string(k));
      return i32{0};
    });
    table.slot[ApSlot(ap::kOpenGraphWindow)] =
        reinterpret_cast<ApCallbackSlot>(+[](u32 w, u32 h, const char* title) {
          DialogHost::Get().calls.push_back("graph " + std::to_string(w) + " " + std::to_string(h) +
                                            " " + title);
        });
    // Returns 1 with *result written, or 0 with *result untouched when no answer is queued. The
    // initial value is recorded with six decimals, as std::to_string prints it, so expected
    // strings read like "100.000000".
    table.slot[ApSlot(ap::kInputDouble)] = reinterpret_cast<ApCallbackSlot>(
        +[](f64 initial, const char* prompt, const char* title, f64* result, u16) -> i16 {
          DialogHost& h = Get();
          h.calls.push_back(std::string(prompt) + " " + title + " " + std::to_string(initial));
          if (h.answers.empty()) return 0;
          *result = h.answers.front();
          h.answers.pop_front();
          return 1;
        });
    // Takes the maximum first and the minimum second, in its arguments and in the queued answers
    // alike. A test that queues {-1, 1} therefore answers -1 to the maximum prompt.
    table.slot[ApSlot(ap::kInputTwoDoubles)] = reinterpret_cast<ApCallbackSlot>(
        +[](f64 max, f64 min, const char* maxPrompt, const char* minPrompt, const char* title,
            f64* maxResult, f64* minResult, u16) -> i16 {
          DialogHost& h = Get();
          h.calls.push_back(std::string(maxPrompt) + " " + minPrompt + " " + title + " " +
                            std::to_string(max) + " " + std::to_string(min));
          // A single queued answer also counts as a cancelled prompt and stays in the queue.
          if (h.answers.size() < 2) return 0;
          *maxResult = h.answers[0];
          *minResult = h.answers[1];
          h.answers.clear();
          return 1;
        });
    ASSERT_TRUE(ApCopyCallbackTable(&table));
    ItemSelectionRequest = {-1, -1};
    // The request and the store are globals shared by the exports, so both are put back here and
    // again in TearDown; a kind of -1 means that no dialog request is pending.
    SelectItemStore = wint_SelectItemCol{};
    // make_unique value-initialises the record, so each test starts with no rows, no selection and
    // allItems off.
    record_ = std::make_unique<wint_SelectItemCol>();
  }
  void TearDown() override {
    ItemSelectionRequest = {-1, -1};
    SelectItemStore = wint_SelectItemCol{};
    // The empty table takes the lambdas out again before the base class tears down its display.
    const ApCallbackFunctionTableType empty{};
    (void)ApCopyCallbackTable(&empty);
    WindowDisplayTest::TearDown();
  }
  static DialogHost& Get() { return DialogHost::Get(); }

  // A spectrum of n points, X from 0 to n - 1, Y = scale x X, in mode 12.
  static ImageHeaderType* Spectrum(const char* title, f32 scale, int n = 32) {
    // New items go after the last one, so the list order, and with it the row order the tests rely
    // on, is the order of creation.
    ImageHeaderType* sp = NewDataItem(GetLastDataItem());
    InitImageHeader(sp, n, 1);
    sp->kind = kKindCurve;
    sp->mode = 12;
    // One block holds both axes: Y in the first n values, X in the n after them. That is why the
    // tests copy 64 values for a spectrum of 32 points.
    sp->specData = AllocateSpecMem(n);
    for (int i = 0; i < n; ++i) {
      sp->specData[n + i] = f32(i);
      sp->specData[i] = scale * f32(i);
    }
    std::strcpy(sp->title, title);
    std::strcpy(sp->path, "C:\\Vorlan\\Data\\iv.spc");
    // Each new item becomes the current one, so a test that needs an earlier item has to make it
    // current again.
    SetCurrentData(sp);
    return sp;
  }
  // A topography image whose raw 0 reads `low` nm and raw 65535 `high` nm.
  static ImageHeaderType* Topography(const char* title, f32 low, f32 high, u16 pixel) {
    ImageHeaderType* im = NewDataItem(GetLastDataItem());
    InitImageHeader(im, 8, 8);
    im->kind = kKindImage;
    // Source 1 makes the Z scale ask for a single height; the current image below changes it to 2
    // and is asked for both limits.
    im->source = 1;
    im->scanParamsValid = 1;
    // The two ends define a linear scale: with 0 and 100 nm, raw 40000 reads 100 x 40000 / 65535,
    // about 61 nm.
    im->dataAtRaw0 = low;
    im->dataAtRaw65535 = high;
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return the item.
    EXPECT_TRUE(AllocImageData(im));
    for (int i = 0; i < 64; ++i) im->pixelData[i] = pixel;
    std::strcpy(im->title, title);
    SetCurrentData(im);
    return im;
  }
  // Gives a count and not a yes or no, so a test also notices a report that is written twice.
  std::size_t Reports(const std::string& text) const {
    return LinesWith(ReadFile(kLogFile), "Program error - " + text).size();
  }
  std::size_t ErrorLines() const { return LinesWith(ReadFile(kLogFile), "ERROR : ").size(); }
  // Compares the whole text, so the leading blanks of a legend line have to match too.
  static int Texts(const std::string& text) {
    int n = 0;
    for (const DrawItem& it : CurrentVFS()->displayList->Items())
      if (it.kind == kItemText && it.text == text) ++n;
    return n;
  }
  // Points the dialog at row `row` and presses its add (remove) button.
  void Add(int row) {
    // The row is stored unchecked on purpose: the export itself clamps an index past the end,
    // which a test below relies on.
    record_->selectionIndex = row;
    EXPECT_EQ(dl_pb_SelectItemCol_Add(record_.get()), 0);
  }
  void Remove(int row) {
    record_->selectionIndex = row;
    EXPECT_EQ(dl_pb_SelectItemCol_Remove(record_.get()), 0);
  }
  // Packs a table entry with red in the lowest byte, then green, then blue; pure blue is therefore
  // 0xFF0000.
  static u32 Palette(u32 entry) {
    const ColourTableType& t = ColourTables[ColourTableNo];
    return (t.red[entry] & 0xFFu) | (t.green[entry] & 0xFFu) << 8 | (t.blue[entry] & 0xFFu) << 16;
  }

  std::unique_ptr<wint_SelectItemCol> record_;
};

TEST_F(SelectItems, GroupPlotListsSelectsAndPlotsCopies) {
  ImageHeaderType* a = Spectrum("I-V one", 1.0f);
  Spectrum("I-V two", 2.0f);
  ImageHeaderType* c = Spectrum("I-V three", 3.0f);
  ImageHeaderType* other = Spectrum("force", 1.0f);
  other->mode = 15;  // another acquisition mode: listed only with all items
  // Spectrum() left the mode 15 item current. The list is to hold the mode 12 spectra, so one of
  // those has to be current before the dialog opens.
  SetCurrentData(a);
  const std::vector<f32> before(a->specData, a->specData + 64);

  dl_GroupSpecPlot();
  // The comparison covers the order as well: the graph window is opened before the dialog that
  // fills it.
  EXPECT_EQ(Get().calls, (std::vector<std::string>{"graph 768 512 Group Plot", "dialog 1"}));
  EXPECT_EQ(ItemSelectionRequest.kind, 1);
  EXPECT_EQ(ItemSelectionRequest.frame, 1);

  // The two flags separate the three uses of this export: (1, 0) is the first fill, (0, 0) a
  // refill that keeps the selection, and (0, 1) applies the selection and ends the request.
  ASSERT_EQ(dl_GetSelectItemCol(record_.get(), 1, 0), 0);
  ASSERT_EQ(record_->count, 3u);
  EXPECT_EQ(std::string(record_->text[0][0].c_str()), "1 S:(" + std::to_string(a->itemId) + ")");
  EXPECT_STREQ(record_->text[2][1].c_str(), "I-V three");
  // Only the file name is shown; the folder part of the path is dropped.
  EXPECT_STREQ(record_->text[2][2].c_str(), "iv.spc");
  EXPECT_EQ(record_->item[2], c->itemId);
  EXPECT_EQ(record_->listKind, 3u);
  // The row pointed at is not selected yet. In these tests 1 marks the button that can be pressed
  // and 2 the one that cannot, and the pair swaps once the row is selected.
  EXPECT_EQ(record_->addButton, 1u);
  EXPECT_EQ(record_->removeButton, 2u);

  record_->allItems = 1;
  ASSERT_EQ(dl_GetSelectItemCol(record_.get(), 0, 0), 0);
  EXPECT_EQ(record_->count, 4u);
  record_->allItems = 0;
  ASSERT_EQ(dl_GetSelectItemCol(record_.get(), 0, 0), 0);
  ASSERT_EQ(record_->count, 3u);

  Add(0);
  Add(2);
  // Colours are handed out in the order of adding, from entry 7 up, and not by row: row 2 is the
  // second one added and gets 8, not 9.
  EXPECT_EQ(record_->paletteEntry[0], 7u);
  EXPECT_EQ(record_->colour[0], Palette(7));
  EXPECT_EQ(record_->paletteEntry[2], 8u);
  EXPECT_EQ(record_->colour[2], Palette(8));
  EXPECT_EQ(record_->selected[1], 0u);

  EXPECT_EQ(dl_SetSelectItemCol(record_.get()), 0);
  // Plots are numbered over the selected rows only, so the item in row 2 becomes Plot1 and the
  // unselected "I-V two" has no legend line.
  EXPECT_EQ(Texts("         Plot0:  I-V one"), 1);
  EXPECT_EQ(Texts("         Plot1:  I-V three"), 1);
  EXPECT_EQ(Texts("         Plot1:  I-V two"), 0);
  // The legend runs from the top down, a line every 20 pixels.
  for (const DrawItem& it : CurrentVFS()->displayList->Items()) {
    if (it.text == "         Plot0:  I-V one") {
      EXPECT_EQ(it.y0, 20.0);
    }
    if (it.text == "         Plot1:  I-V three") {
      EXPECT_EQ(it.y0, 40.0);
    }
  }
  int curves7 = 0, curves8 = 0;
  for (const DrawItem& it : CurrentVFS()->displayList->Items()) {
    curves7 += it.kind == kItemLine && it.colour == Palette(7);
    curves8 += it.kind == kItemLine && it.colour == Palette(8);
  }
  // A curve of 32 points has at most 31 segments; asking for more than 20 leaves room for how the
  // plot joins or clips them.
  EXPECT_GT(curves7, 20);
  EXPECT_GT(curves8, 20);
  EXPECT_EQ(std::vector<f32>(a->specData, a->specData + 64), before) << "the item is not changed";
  EXPECT_EQ(SpecPlot.plotWidth, 512);

  // Applying through the fill only ends the dialog's request.
  ASSERT_EQ(dl_GetSelectItemCol(record_.get(), 0, 1), 0);
  EXPECT_EQ(ItemSelectionRequest.kind, -1);
}

TEST_F(SelectItems, RefillDropsAnErasedItemAndKeepsTheOtherColours) {
  ImageHeaderType* a = Spectrum("a", 1.0f);
  ImageHeaderType* b = Spectrum("b", 1.0f);
  ImageHeaderType* c = Spectrum("c", 1.0f);
  // Sets the request directly instead of opening the dialog through dl_GroupSpecPlot; kind and
  // frame match what that export leaves behind.
  ItemSelectionRequest = {1, 1};
  ASSERT_EQ(dl_GetSelectItemCol(record_.get(), 1, 0), 0);
  Add(0);
  Add(1);
  Add(2);
  EraseCurrentData(b);
  SetCurrentData(a);
  // Row 1 held b when it was filled. After the erasure the same index points at c, and the button
  // states are expected to follow the new row.
  record_->selectionIndex = 1;
  ASSERT_EQ(dl_GetSelectItemCol(record_.get(), 0, 0), 0);
  ASSERT_EQ(record_->count, 2u);
  // The selection has to travel with the item and not with the row: c moves from row 2 to row 1
  // and keeps entry 9, while the 8 that belonged to b is not passed on.
  EXPECT_EQ(record_->item[1], c->itemId);
  EXPECT_EQ(record_->selected[1], 1u);
  EXPECT_EQ(record_->paletteEntry[1], 9u) << "c keeps its colour";
  EXPECT_EQ(record_->selected[0], 1u);
  EXPECT_EQ(record_->paletteEntry[0], 7u);
  EXPECT_EQ(record_->addButton, 2u) << "the row pointed at is selected";
  EXPECT_EQ(record_->removeButton, 1u);
  EXPECT_STREQ(record_->text[1][0].c_str(), ("2 S:(" + std::to_string(c->itemId) + ")").c_str());
}

TEST_F(SelectItems, ButtonsClampTheIndexAndAllowEightRows) {
  for (int i = 0; i < 10; ++i) Spectrum("s", 1.0f);
  ItemSelectionRequest = {1, 1};
  ASSERT_EQ(dl_GetSelectItemCol(record_.get(), 1, 0), 0);
  ASSERT_EQ(record_->count, 10u);
  // Ten items make rows 0 to 9, so the index 2500 is cut to 9 and that row is the one added.
  Add(2500);
  EXPECT_EQ(record_->selectionIndex, 9);
  EXPECT_EQ(record_->selected[9], 1u);
  // Seven more rows join row 9, which makes eight, the most that can be selected.
  for (int row = 0; row < 7; ++row) Add(row);
  record_->selectionIndex = 8;
  ASSERT_EQ(dl_GetSelectItemCol(record_.get(), 0, 0), 0);
  // Row 8 is not selected, so it cannot be removed, and with all eight colours taken it cannot be
  // added either: both buttons are off.
  EXPECT_EQ(record_->addButton, 2u) << "eight rows are selected";
  EXPECT_EQ(record_->removeButton, 2u);
  Add(8);
  EXPECT_EQ(record_->selected[8], 0u) << "every colour is in use";

  // Removing a row that is not selected reports and changes nothing.
  Remove(8);
  EXPECT_EQ(Reports("dl_pb_SelectItemCol_Remove_n=8_sel=0"), 1u);
  Remove(9);
  EXPECT_EQ(record_->selected[9], 0u);
  EXPECT_EQ(record_->colour[9], 0u);
  // Row 0 is already selected, so adding it again is reported and does not take the colour that
  // row 9 has just given back.
  Add(0);
  EXPECT_EQ(Reports("dl_pb_SelectItemCol_Add_n=0_sel=1"), 1u);
}

TEST_F(SelectItems, EmptyListAndUnknownKind) {
  Spectrum("s", 1.0f);
  ItemSelectionRequest = {1, 1};
  // No fill has run, so count is 0 and there is no row an index could be clamped to; both buttons
  // have to return without a report.
  Add(0);
  Remove(0);
  EXPECT_EQ(record_->selected[0], 0u);
  EXPECT_EQ(record_->count, 0u);
  EXPECT_EQ(ErrorLines(), 0u) << "an empty list does nothing";

  // A kind that no dialog uses gives an empty list and the return value 0, and the fill and the
  // apply each log their own message.
  ItemSelectionRequest = {7, 1};
  ASSERT_EQ(dl_GetSelectItemCol(record_.get(), 1, 0), 0);
  EXPECT_EQ(record_->count, 0u);
  EXPECT_EQ(Reports("dl_GetSelectItemCol SelectItemCol_ProcessType=7"), 1u);
  EXPECT_EQ(dl_SetSelectItemCol(record_.get()), 0);
  EXPECT_EQ(Reports("dl_SetSelectItemCol__SelectItemCol_ProcessType=7"), 1u);

  while (GetDataListHead() != nullptr) EraseCurrentData(GetDataListHead());
  SetCurrentData(nullptr);
  // Without any data item the fill returns 1, unlike the unknown kind above, which returned 0 with
  // an empty list.
  EXPECT_EQ(dl_GetSelectItemCol(record_.get(), 1, 0), 1);
  EXPECT_EQ(LinesWith(ReadFile(kLogFile), "No images in memory").size(), 1u);
}

TEST_F(SelectItems, TopographyZScaleRescalesEverySelectedImage) {
  ImageHeaderType* tall = Topography("tall", 0.0f, 100.0f, 40000);
  ImageHeaderType* low = Topography("low", 0.0f, 50.0f, 40000);
  dl_FixImageZScale();
  EXPECT_EQ(Get().calls.back(), "dialog 3");
  ASSERT_EQ(dl_GetSelectItemCol(record_.get(), 1, 0), 0);
  ASSERT_EQ(record_->count, 2u);
  EXPECT_EQ(std::string(record_->text[0][0].c_str()), "1 I:(" + std::to_string(tall->itemId) + ")");
  Add(0);
  Add(1);
  // Packed with red lowest, this is pure blue.
  EXPECT_EQ(record_->colour[1], 0xFF0000u);

  // Showing the pointed row makes it current.
  record_->selectionIndex = 0;
  // For this kind of request the export only makes the pointed row current; for the group plot the
  // same call draws the selected spectra.
  EXPECT_EQ(dl_SetSelectItemCol(record_.get()), 0);
  EXPECT_EQ(GetCurrentData(), tall);

  // A height of 0 is refused and changes nothing.
  Get().answers = {0.0};
  ASSERT_EQ(dl_GetSelectItemCol(record_.get(), 0, 1), 0);
  // The prompt starts from 100, the range of the tall image, which is both the current one and the
  // higher of the two.
  EXPECT_EQ(Get().calls.back(), "Fixed value [nm]: Max Z value 100.000000");
  EXPECT_EQ(LinesWith(ReadFile(kLogFile), "Invalid data entry").size(), 1u);
  EXPECT_EQ(tall->pixelData[0], 40000);

  // An apply ends the request, as the last check shows, so it is set up anew before the second
  // one.
  ItemSelectionRequest = {3, 1};
  Get().answers = {200.0};
  ASSERT_EQ(dl_GetSelectItemCol(record_.get(), 0, 1), 0);
  // Raw values are rescaled so that the heights stay the same: 40000 x 100 / 200 is 20000 here,
  // and 40000 x 50 / 200 is 10000 for the low image.
  EXPECT_EQ(tall->pixelData[0], 20000);
  EXPECT_EQ(low->pixelData[0], 10000);
  EXPECT_FLOAT_EQ(tall->dataAtRaw0, 0.0f);
  EXPECT_FLOAT_EQ(tall->dataAtRaw65535, 200.0f);
  EXPECT_FLOAT_EQ(low->dataAtRaw65535, 200.0f);
  EXPECT_EQ(LinesWith(ReadFile(kLogFile), "Set Z Scale of 'low' to 200.00").size(), 1u);
  EXPECT_EQ(ItemSelectionRequest.kind, -1);
}

TEST_F(SelectItems, ValueZScaleAsksForBothLimits) {
  ImageHeaderType* im = Topography("current", -2.0f, 2.0f, 0);
  im->source = 2;  // linear current
  // Raw values run from 0 to 63000 in steps of 1000, so some fall below the new range, some inside
  // it and some above it.
  for (int i = 0; i < 64; ++i) im->pixelData[i] = u16(i * 1000);
  ItemSelectionRequest = {3, 1};
  ASSERT_EQ(dl_GetSelectItemCol(record_.get(), 1, 0), 0);
  Add(0);
  Get().answers = {-1.0, 1.0};  // limits the wrong way round
  ASSERT_EQ(dl_GetSelectItemCol(record_.get(), 0, 1), 0);
  EXPECT_EQ(Get().calls.back(),
            "Fixed max value [nA]: Fixed min value [nA]: Max Z value 2.000000 -2.000000");
  // The limits are exchanged before use: the larger answer becomes the value at raw 65535 although
  // it was given for the minimum.
  EXPECT_FLOAT_EQ(im->dataAtRaw65535, 1.0f);
  EXPECT_FLOAT_EQ(im->dataAtRaw0, -1.0f);
  // Raw 16000 read -2 + 4 x 16000 / 65535 (about -1.02): below the range.
  EXPECT_EQ(im->pixelData[16], 0);
  // Raw 32000 read about -0.047: (0.953 / 2) of the full range.
  EXPECT_NEAR(im->pixelData[32], 0.5 * (1 + (-2.0 + 4.0 * 32000 / 65535)) * 65535, 2);
  // Raw 63000 read about 1.85, above the new maximum of 1, so it is held at the top of the raw
  // range.
  EXPECT_EQ(im->pixelData[63], 65535);
}

TEST_F(SelectItems, FixImageZScaleWithoutAnItemOpensNoDialog) {
  dl_FixImageZScale();
  // With nothing to scale, the export has to stop before it asks the host or sets a request.
  EXPECT_TRUE(Get().calls.empty());
  EXPECT_EQ(ItemSelectionRequest.kind, -1);
}

}  // namespace
