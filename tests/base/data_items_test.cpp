// The item list: creation, copies, erase, selection, navigation, flag word.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/flavour.h"
#include "base/history.h"
#include "base/items_test_support.h"

namespace {

// The two answers queued for the confirmation boxes: 1 lets an erase command go ahead, 2 makes it
// leave the list alone.
constexpr int kOk = 1, kCancel = 2;

// Comparing List() with an expected vector checks order, length and both link directions at once,
// because a wrong back link fails during the walk itself.
class DataItems : public ItemsTest {
 protected:
  // Head to tail, checking the back links on the way.
  std::vector<ImageHeaderType*> List() const {
    std::vector<ImageHeaderType*> items;
    // Starting from null also requires that the head has no predecessor.
    ImageHeaderType* prev = nullptr;
    for (ImageHeaderType* im = GetDataListHead(); im != nullptr; im = im->next) {
      EXPECT_EQ(im->prev, prev);
      items.push_back(im);
      prev = im;
    }
    return items;
  }
};

TEST_F(DataItems, NewItemsLinkAfterTheGivenItemAndTheFirstIsTheHead) {
  ImageHeaderType* a = NewDataItem(nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(GetDataListHead(), a);
  EXPECT_EQ(GetCurrentData(), nullptr);  // the current item is not changed
  // A bare item has no size yet, which nx and ny show by holding -1 rather than 0.
  EXPECT_EQ(a->nx, -1);
  EXPECT_EQ(a->ny, -1);
  SetCurrentData(a);
  ImageHeaderType* b = NewDataItem(a);
  EXPECT_EQ(List(), (std::vector<ImageHeaderType*>{a, b}));
  ImageHeaderType* c = NewDataItem(a);  // between a and b
  EXPECT_EQ(List(), (std::vector<ImageHeaderType*>{a, c, b}));
  ImageHeaderType* d = NewDataItem(nullptr);  // a new head keeps the list
  EXPECT_EQ(List(), (std::vector<ImageHeaderType*>{d, a, c, b}));
  EXPECT_EQ(a->prev, d);
  // Three items were added since a was made current, one of them as a new head, and none took over
  // that role.
  EXPECT_EQ(GetCurrentData(), a);
  // proclib's items each take an identifier; scanlib's all read the counter
  // (its scan engine advances it), so the first of them is found.
  if constexpr (vorlan::flavour::kAllocationTakesItemId) {
    EXPECT_NE(a->itemId, b->itemId);
    EXPECT_EQ(GetDataItemFromId(c->itemId), c);
  } else {
    EXPECT_EQ(a->itemId, b->itemId);
    // The four items share one number and d is the head, so looking up c's number gives d.
    EXPECT_EQ(GetDataItemFromId(c->itemId), d);
  }
  EXPECT_EQ(GetDataItemFromId(0xFFFFFFu), nullptr);
}

TEST_F(DataItems, EraseKeepsHeadAndCurrentRight) {
  ImageHeaderType* a = Image(nullptr);
  SetCurrentData(a);
  // Erasing the sole item has to clear both the head and the current pointer, or they would refer
  // to an erased item.
  EraseCurrent();
  EXPECT_EQ(GetDataListHead(), nullptr);
  EXPECT_EQ(GetCurrentData(), nullptr);

  a = Image(nullptr);
  ImageHeaderType* b = Spectrum(a);
  ImageHeaderType* c = Image(b);
  SetCurrentData(a);
  // Its successor b takes over both roles at once.
  EraseCurrentData(a);  // the current head
  EXPECT_EQ(GetDataListHead(), b);
  EXPECT_EQ(GetCurrentData(), b);
  EraseCurrentData(c);  // not current, the last
  EXPECT_EQ(GetCurrentData(), b);
  EXPECT_EQ(List(), (std::vector<ImageHeaderType*>{b}));
  SetCurrentData(b);
  ImageHeaderType* d = Image(b);
  SetCurrentData(d);
  EraseCurrent();  // the last item: its previous item becomes current
  EXPECT_EQ(GetCurrentData(), b);

  // An item whose kind the erase does not know is reported and stays linked. The kind is set back
  // below because b is still in the list when the test ends.
  b->kind = 6;
  EraseCurrentData(b);
  EXPECT_EQ(Reports("Erase current data 6"), 1u);
  EXPECT_EQ(List().size(), 1u);
  b->kind = kKindCurve;
}

TEST_F(DataItems, EraseCommandsAskFirstAndStepAsTold) {
  ImageHeaderType* a = Image(nullptr);
  ImageHeaderType* b = Image(a);
  ImageHeaderType* c = Image(b);
  SetCurrentData(c);
  ui_.QueueAnswer(kCancel);
  // A cancelled box leaves the three items in place.
  EraseDataPrevious();
  EXPECT_EQ(List().size(), 3u);
  ui_.QueueAnswer(kOk);
  EraseDataPrevious();
  EXPECT_EQ(List(), (std::vector<ImageHeaderType*>{a, b}));
  // Not b: erasing the last item c makes its neighbour b current, and the command then steps one
  // further back, to a.
  EXPECT_EQ(GetCurrentData(), a);
  const auto boxes = ui_.Journal();
  // Both calls asked, but the log check below finds a single "Erase." line, so the cancelled call
  // leaves none.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Close current image ?  ");
  EXPECT_EQ(boxes[0].caption, "Vorlan");
  EXPECT_EQ(LinesWith(ReadFile(kLogFile), "Erase.").size(), 1u);

  ImageHeaderType* s = Spectrum(b);
  SetCurrentData(s);
  ui_.QueueAnswer(kOk);
  EraseDataNext();
  EXPECT_EQ(ui_.Journal().back().text, "Close current spectrum ?  ");
  // s was the last item, so its erase already falls back to b. The step forward finds nothing
  // after b and stays.
  EXPECT_EQ(GetCurrentData(), b);

  SetCurrentData(a);
  ui_.QueueAnswer(kOk);
  // The return value tells whether the erase went ahead: 1 after OK, 0 after Cancel, as the
  // EraseAllData calls below show.
  EXPECT_EQ(EraseAllDataExceptCurrent(), 1);
  EXPECT_EQ(List(), (std::vector<ImageHeaderType*>{a}));
  EXPECT_EQ(GetCurrentData(), a);

  Image(a);
  ui_.QueueAnswer(kCancel);
  EXPECT_EQ(EraseAllData(), 0);
  EXPECT_EQ(List().size(), 2u);
  ui_.QueueAnswer(kOk);
  EXPECT_EQ(EraseAllData(), 1);
  EXPECT_EQ(GetDataListHead(), nullptr);
  EXPECT_EQ(GetCurrentData(), nullptr);
  const std::string log = ReadFile(kLogFile);
  // The full stop in the search text keeps this from also matching the "except current" message.
  // EraseAllData ran twice, and the cancelled run adds no line.
  EXPECT_EQ(LinesWith(log, "Close all data.").size(), 1u);
  EXPECT_EQ(LinesWith(log, "Close all data except current.").size(), 1u);

  // Earlier steps may have logged errors, so the check is for one line more than there was before.
  const std::size_t errors = ErrorLines();
  EraseDataNext();  // nothing to erase
  EXPECT_EQ(ErrorLines(), errors + 1);
}

TEST_F(DataItems, CopiesGetTheirOwnBlocksAndANewSaveTime) {
  ImageHeaderType* src = Image(nullptr, 16);
  src->pixelData[0] = 77;
  AddImProc2List(src, 61);
  // Moving the clock exactly one hour separates the two times: the save time is taken anew, the
  // creation time is copied. Comparing bare hours needs a start hour below 23.
  clock_.AdvanceMs(3600 * 1000);
  ImageHeaderType* copy = CopyNewHEader(src);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(src->next, copy);
  // Separate blocks mean that either item can be erased without taking the other's pixels away.
  EXPECT_NE(copy->pixelData, src->pixelData);
  EXPECT_EQ(copy->history[0], 61);
  EXPECT_EQ(copy->savedTime.hour, src->savedTime.hour + 1);
  EXPECT_EQ(copy->createdTime.hour, src->createdTime.hour);
  EXPECT_EQ(CopyNewHEader(nullptr), nullptr);
  EXPECT_EQ(Reports("CopyNewHEader"), 1u);

  // A temporary header is never linked: its next pointer is null and the list still counts two
  // items. It is given back through FreeTempHeader instead of an erase, and null is accepted
  // there.
  ImageHeaderType* temp = NewTempHeader(src);
  ASSERT_NE(temp, nullptr);
  EXPECT_EQ(temp->next, nullptr);
  EXPECT_EQ(List().size(), 2u);
  FreeTempHeader(temp);
  FreeTempHeader(nullptr);

  ImageHeaderType* s = Spectrum(copy, 8);
  ImageHeaderType* dup = DuplicateSpectrum(s);
  ASSERT_NE(dup, nullptr);
  EXPECT_EQ(s->next, dup);
  EXPECT_NE(dup->specData, s->specData);
  // Compares 64 bytes: 8 points of 8 bytes each.
  EXPECT_EQ(std::memcmp(dup->specData, s->specData, 8 * 8), 0);
}

// The list by plain index: 0 topo, 1 other, 2 spec, 3 lmc, 4 spec2. The sizes, modes and sources
// are chosen so that each filter drops different items. An index counts from 0 at the head and
// passes over items that the filter rejects.
TEST_F(DataItems, SelectionByIndexAndFilter) {
  ImageHeaderType* topo = Image(nullptr, 128);
  topo->mode = 11;
  ImageHeaderType* other = Image(topo, 128);
  other->source = 2;
  ImageHeaderType* spec = Spectrum(other);
  spec->mode = 3;
  ImageHeaderType* lmc = Image(spec, 64);
  lmc->mode = 51;
  ImageHeaderType* spec2 = Spectrum(lmc);
  spec2->mode = 4;
  SetCurrentData(topo);

  EXPECT_EQ(GetPtr2DataItem(0, false, kItemsAll, false, false, topo), topo);
  EXPECT_EQ(GetPtr2DataItem(4, false, kItemsAll, false, false, topo), spec2);
  EXPECT_EQ(GetPtr2DataItem(5, false, kItemsAll, false, false, topo), nullptr);
  EXPECT_EQ(GetPtr2DataItem(-1, false, kItemsAll, false, false, topo), nullptr);
  // Without a reference item nothing is found, even for index 0 with no condition that would
  // compare against it.
  EXPECT_EQ(GetPtr2DataItem(0, false, kItemsAll, false, false, nullptr), nullptr);
  // Index -2 gives null like -1, and is also expected in the reports with its number.
  EXPECT_EQ(GetPtr2DataItem(-2, false, kItemsAll, false, false, topo), nullptr);
  EXPECT_EQ(Reports("GetPtr2DataItem (n=-2)"), 1u);

  using namespace vorlan::flavour;
  // The reference item supplies the size, mode, source or class that the "same" conditions compare
  // with. It is not where counting starts: index 0 among spectra of spec2's mode is spec2 itself,
  // while index 1 of spec's class is spec2 as well.
  const struct {
    int n;
    bool sameSize;
    int type;
    bool sameMode, sameSource;
    const ImageHeaderType* ref;
    ImageHeaderType* expected;
  } cases[] = {
      {1, false, kItemsMappingTopography, false, false, topo,
       kLmcImagesAreMappingTopography ? lmc : nullptr},
      {0, false, kItemsSpectra, false, false, topo, spec},
      {1, false, kItemsSpectra, true, false, spec, nullptr},  // modes differ
      {0, false, kItemsSpectra, true, false, spec2, spec2},
      {1, false, kItemsSameSourceImages, false, false, topo,
       kSameSourceFilterComparesSources ? lmc : other},
      {0, false, kItemsSameSourceImages, false, false, other,
       kSameSourceFilterComparesSources ? other : topo},
      {1, false, kItemsSameClass, false, false, spec, spec2},
      {2, false, kItemsImages, false, false, spec, kFiltersImagesAndForceCurves ? lmc : spec},
      {1, true, kItemsAll, false, false, topo, other},
      {2, true, kItemsAll, false, false, topo, nullptr},
      {1, false, kItemsAll, false, true, other, nullptr},
      {0, false, kItemsForceCurves, false, false, topo,
       kFiltersImagesAndForceCurves ? nullptr : topo},
      {2, false, 3, false, false, topo, spec},  // unknown types count as all
  };
  // Two rows traced: index 2 among images counts topo, other, lmc and gives lmc, but a library
  // without that filter counts every item and gives spec. Index 1 with topo's size gives other,
  // and index 2 gives null because no third item has that size.
  for (const auto& c : cases)
    EXPECT_EQ(GetPtr2DataItem(c.n, c.sameSize, c.type, c.sameMode, c.sameSource, c.ref), c.expected)
        << "n=" << c.n << " type=" << c.type;
  // The row with type 3 is the one that leaves this line, in the library that traces unknown
  // filters.
  EXPECT_EQ(LinesWith(ReadFile(kLogFile), "GetPtrData2DataItem data_type=3").size(),
            kTracesUnknownItemFilters ? 1u : 0u);

  // A mapping image with its set attached is no topography item.
  FakeMappingSet set(64);
  SetMappingSet(lmc, set.get());
  EXPECT_EQ(GetPtr2DataItem(1, false, kItemsMappingTopography, false, false, topo), nullptr);
  // The set is a local of this test while lmc stays in the list, so it is detached before the set
  // goes away.
  SetMappingSet(lmc, nullptr);

  SelectDataItem(1, false, kItemsSpectra);
  EXPECT_EQ(GetCurrentData(), spec2);
  // There are two spectra, so index 7 matches nothing and the current item stays as it was.
  SelectDataItem(7, false, kItemsSpectra);
  EXPECT_EQ(GetCurrentData(), spec2);
}

TEST_F(DataItems, DescriptorNamesLetterIdentifierFileAndTitle) {
  ImageHeaderType* cur = Image(nullptr, 16);
  ImageHeaderType* im = Image(cur, 16);
  im->itemId = 7;
  std::strcpy(im->path, "C:\\data\\b.tif");
  std::strcpy(im->title, "T");
  SetCurrentData(cur);
  std::string text;
  // Return values seen here: 2 when the text was built, 1 when there is no string to fill, 4 when
  // no item has that index.
  EXPECT_EQ(GetDataDescriptor(&text, 1, false, kItemsAll), 2);
  EXPECT_EQ(text, "I:(7) b.  \"T\"");
  EXPECT_EQ(GetDataDescriptor(&text, 1, false, kItemsImages), 2);
  // The leading letter appears when the filter mixes kinds. A list of images alone does without
  // it.
  EXPECT_EQ(text, "(7) b.  \"T\"");
  ImageHeaderType* s = Spectrum(im);
  s->itemId = 9;
  std::strcpy(s->path, "x/y.dat.spc");
  EXPECT_EQ(GetDataDescriptor(&text, 2, false, kItemsAll), 2);
  // Folders are dropped for "/" as well as "\", and just the last extension goes, so "y.dat.spc"
  // keeps its ".dat".
  EXPECT_EQ(text, "S:(9) y.dat.  \"\"");
  EXPECT_EQ(GetDataDescriptor(nullptr, 0, false, kItemsAll), 1);
  // The list holds indexes 0 to 2. A miss also empties the string, so no text from the call before
  // is left in it.
  EXPECT_EQ(GetDataDescriptor(&text, 3, false, kItemsAll), 4);
  EXPECT_EQ(text, "");
}

TEST_F(DataItems, SteppingThroughTheList) {
  ImageHeaderType* a = Image(nullptr);
  ImageHeaderType* s = Spectrum(a);
  ImageHeaderType* b = Image(s);
  SetCurrentData(b);
  // The type step passes over the spectrum s and lands on the image a. Repeated at a, it finds no
  // earlier image and stays.
  PreviousDataType();
  EXPECT_EQ(GetCurrentData(), a);
  PreviousDataType();
  EXPECT_EQ(GetCurrentData(), a);
  NextData();
  EXPECT_EQ(GetCurrentData(), s);
  NextDataType();  // no spectrum after it
  EXPECT_EQ(GetCurrentData(), s);
  NextData();
  // Already at the last item, so this step does not move. It is still logged, which makes three
  // "Next Data" lines for two moves.
  NextData();
  EXPECT_EQ(GetCurrentData(), b);
  PreviousData();
  EXPECT_EQ(GetCurrentData(), s);
  const std::string log = ReadFile(kLogFile);
  EXPECT_EQ(LinesWith(log, "Previous Type").size(), 2u);
  EXPECT_EQ(LinesWith(log, "Next Data").size(), 3u);

  // At either end these return their argument, not null, so a loop over them has to stop when the
  // item no longer changes.
  EXPECT_EQ(PreviousDataItem(a), a);
  EXPECT_EQ(NextDataItem(a), s);
  EXPECT_EQ(NextDataItem(b), b);
  EXPECT_EQ(GetLastDataItem(), b);
  // A broken back link is reported and the walk stays.
  s->prev = b;
  EXPECT_EQ(NextDataItem(a), a);
  EXPECT_EQ(Reports("next image"), 1u);
  s->prev = a;
  // a->next is s, not b, so going back from b to a does not match the forward link, and the walk
  // stays at b.
  b->prev = a;
  EXPECT_EQ(PreviousDataItem(b), b);
  EXPECT_EQ(Reports("previous image"), 1u);
  // Restores the true link so that the list is whole when the test ends.
  b->prev = s;
}

TEST_F(DataItems, FlagWordDescribesTheCurrentItemAndItsNeighbours) {
  EXPECT_EQ(GetCurrentDataFlags(), 0u);
  ImageHeaderType* a = Image(nullptr);
  ImageHeaderType* s = Spectrum(a);
  ImageHeaderType* b = Image(s, 128);
  SetCurrentData(s);
  // s lies between two images and is the sole spectrum, so neither of the same-class flags is set.
  EXPECT_EQ(GetCurrentDataFlags(), kFlagSpectrum | kFlagNotFirst | kFlagNotLast);
  SetCurrentData(b);
  FakeMappingSet set(128);
  SetMappingSet(b, set.get());
  b->mappingMode = 51;
  ImageHeaderType ref{};
  SetSPSRefData(b, &ref);
  // The 128 set raises both size flags, and b, being last, lacks the not-last flag. The same-class
  // flag comes from a, two places back, since the direct neighbour s is a spectrum.
  EXPECT_EQ(GetCurrentDataFlags(), kFlagImage | kFlagMappingSet | kFlagForceCurveMap | kFlagMap64 |
                                       kFlagMap128 | kFlagRefSpectra | kFlagNotFirst |
                                       kFlagSameClassBefore);
  // Both attachments are locals of this test and must be let go before they end.
  SetMappingSet(b, nullptr);
  SetSPSRefData(b, nullptr);
  SetCurrentData(a);
  EXPECT_EQ(GetCurrentDataFlags(), kFlagImage | kFlagNotLast | kFlagSameClassAfter);
}

}  // namespace
