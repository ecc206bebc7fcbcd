// Printing: the caption lines of a display window, the print editor's item
// list and the full-size redraw of one item.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/data_items.h"
#include "base/image_header.h"
#include "display/display_test_support.h"
#include "display/image_layout.h"
#include "display/spectrum_plot.h"
#include "proc/interface/analysis_state.h"
#include "proc/interface/library_records.h"
#include "vorlan/proclib_print.h"

namespace {

// Builds data items in memory, places them in the display frame or makes them current, and checks
// the text and state that the print exports return. Caption() turns the line table filled by
// dl_GetVFSPrintStrings into short "row:text" strings, so a test can compare a caption by
// position. The call reads the frame, so SetFSContentsAll has to come before it. The print editor
// tests work on the item list and the current item instead, and compare the record or the recorded
// host calls.
class PrintStrings : public WindowDisplayTest {
 protected:
  // Appends an item after the last one: 8 x 8 with pixel memory for an image, 8 x 1 without pixel
  // memory for other kinds. The title must fit in im->title, because strcpy copies without a
  // limit.
  static ImageHeaderType* Item(u32 kind, const char* title) {
    ImageHeaderType* im = NewDataItem(GetLastDataItem());
    InitImageHeader(im, 8, kind == kKindImage ? 8 : 1);
    im->kind = kind;
    if (kind == kKindImage) {
      // EXPECT_TRUE rather than ASSERT_TRUE, since a fatal assertion can't be used in a function
      // that returns a value.
      EXPECT_TRUE(AllocImageData(im));
    }
    std::strcpy(im->title, title);
    return im;
  }
  // The caption as "row:text" entries up to the first unused one.
  std::vector<std::string> Caption() {
    dl_GetVFSPrintStrings(lines_, 1);
    std::vector<std::string> out;
    for (const auto& l : lines_) {
      // An unused line has row 0 and no text. The first line is taken even when it looks like
      // that, so the result has at least one entry. An empty line with another row number counts
      // as used and gives, for example, "13:".
      if (l.row == 0 && l.text[0] == '\0' && !out.empty()) break;
      out.push_back(std::to_string(l.row) + ":" + l.text);
    }
    return out;
  }
  wint_VFSPrintStringType lines_[kPrintStringLines];
};

TEST_F(PrintStrings, AnEmptyFrameGivesEmptyLines) {
  // Filling the table with 'x' first proves that the zeros come from the call and not from fresh
  // memory.
  std::memset(lines_, 'x', sizeof lines_);
  dl_GetVFSPrintStrings(lines_, 1);
  for (const auto& l : lines_) {
    EXPECT_EQ(l.row, 0);
    EXPECT_EQ(l.text[0], '\0');
  }
}

TEST_F(PrintStrings, ASpectrumCaptionReachesRow13) {
  ImageHeaderType* s = Item(kKindCurve, "curve 3");
  s->clockPeriod = 1.0f;
  s->acqRevNo = 700;
  s->biasVoltage = 0.25f;
  s->setPoint = 2.0f;
  s->feedbackFilter = 10.0f;
  s->loopGain = 4;
  SetFSContentsAll(s);
  const std::vector<std::string> caption = Caption();
  ASSERT_EQ(caption.size(), 8u);
  EXPECT_EQ(caption[0], "0:curve 3");
  // Only the row number of this line is compared, not its text.
  EXPECT_EQ(caption[1].substr(0, 2), "2:");
  EXPECT_EQ(caption[2], "3:Bias Voltage : 0.250 V ");
  EXPECT_EQ(caption[3], "4:Reference : 2.00 V");
  EXPECT_EQ(caption[4], "6:SPM Params :");
  EXPECT_EQ(caption[5], "7:Feedback Filter : 10.00 Hz");
  EXPECT_EQ(caption[6], "8:Loop gain : 4");
  EXPECT_EQ(caption[7], "13:");

  // With the lowest float as clock period the heading in row 6 and the lines in rows 7 and 8 drop
  // out, so 8 entries become 5. The header is changed after SetFSContentsAll, and the next caption
  // already shows it.
  s->clockPeriod = -3.4028235e38f;
  const std::vector<std::string> bare = Caption();
  ASSERT_EQ(bare.size(), 5u);
  EXPECT_EQ(bare[3], "4:Reference : 2.00 V");
  EXPECT_EQ(bare[4], "13:");
}

TEST_F(PrintStrings, AnImageCaptionHasItsSizeHeightAndAngle) {
  ImageHeaderType* im = Item(kKindImage, "scan 1");
  // Scan sizes are in nanometres and are printed in micrometres: 2000 gives "2.00".
  im->scanSizeX = 2000.0f;
  im->scanSizeY = 1000.0f;
  im->scanParamsValid = 1;
  im->source = 1;
  im->dataAtRaw0 = 0;
  im->dataAtRaw65535 = 12.5f;
  im->clockPeriod = 2.0f;
  // The caption cuts the angle to whole degrees, so 30.7 prints as 30 and not 31.
  im->scanAngle = 30.7f;
  im->acqRevNo = 400;
  SetFSContentsAll(im);
  const std::vector<std::string> c = Caption();
  // Stops the test before the indexes below could run past the end; the exact size is checked
  // last.
  ASSERT_GE(c.size(), 13u);
  EXPECT_EQ(c[2], "3:Image size : 2.00 x 1.00 um");
  EXPECT_EQ(c[3], "4:Image height 12.5 nm");
  EXPECT_EQ(c[6], "8:SPM Params :");
  EXPECT_EQ(c[7], "9:Clock speed : 2.00 ms");
  EXPECT_EQ(c[8], "10:Image Angle : 30deg");
  EXPECT_EQ(c[10], "12:Z Filter : 0.0 kHz");
  EXPECT_EQ(c[12], "14:Loop gain : 0");
  EXPECT_EQ(c.size(), 13u) << "no empty line below a caption reaching row 13";
}

TEST_F(PrintStrings, PrintEditListsItemsWithNoRowSelected) {
  auto record = std::make_unique<wint_SelectItemCol>();
  EXPECT_EQ(dl_GetPrintEditItem(record.get(), 0), 1);
  EXPECT_EQ(Errors(), std::vector<std::string>{"No images in memory"});

  ImageHeaderType* a = Item(kKindImage, "first");
  Item(kKindCurve, "second");
  SetCurrentData(a);
  // A selection is planted in the shared store, so the 0 expected in record->selected[0] shows
  // that it isn't carried into the list.
  SelectItemStore.selected[0] = 1;
  ItemSelectionRequest.kind = 2;
  ASSERT_EQ(dl_GetPrintEditItem(record.get(), 0), 0);
  ASSERT_EQ(record->count, 2u);
  // The current item is marked; the list's order is the item filter's.
  const int first = record->item[0] == a->itemId ? 0 : 1;
  EXPECT_STREQ(record->text[first][0].c_str(), "(1)");
  EXPECT_STREQ(record->text[first][2].c_str(), "first");
  EXPECT_STREQ(record->text[1 - first][0].c_str(), "---");
  EXPECT_STREQ(record->text[1 - first][2].c_str(), "second");
  EXPECT_EQ(record->selected[0], 0u);
  EXPECT_EQ(record->allItems, 1u);
  EXPECT_EQ(record->addButton, 1u);
  EXPECT_EQ(record->removeButton, 2u);
  EXPECT_EQ(record->listKind, 1u);

  // From here the second argument changes: 1 lists just the image, and an unknown type such as 5
  // still returns 0 but empties the list and reports a program error.
  ItemSelectionRequest.kind = -1;
  ASSERT_EQ(dl_GetPrintEditItem(record.get(), 1), 0);
  EXPECT_EQ(record->count, 1u) << "images only";
  EXPECT_EQ(record->listKind, 3u);
  ASSERT_EQ(dl_GetPrintEditItem(record.get(), 5), 0);
  EXPECT_EQ(record->count, 0u);
  EXPECT_EQ(Errors().back(), "Program error - dl_GetPrintEditItem type=5");
}

TEST_F(PrintStrings, UpdateWithoutRedrawChangesOnlyTheCurrentItem) {
  ImageHeaderType* a = Item(kKindImage, "first");
  Item(kKindImage, "second");
  ASSERT_TRUE(SetDisplayMode(256));
  // An arbitrary width that must still be there after the update without redraw.
  SpecPlot.plotWidth = 300;
  // Creating the items and setting the mode may have reached the host, so the record of calls is
  // emptied just before the update.
  Host().calls.clear();
  dl_PrintEditUpdateVFS(a, 0);
  EXPECT_EQ(GetCurrentData(), a);
  EXPECT_EQ(ProfileImage(), a);
  EXPECT_TRUE(Host().calls.empty()) << "nothing drawn";
  EXPECT_EQ(GetDisplayMode(), 256);
  EXPECT_EQ(SpecPlot.plotWidth, 300);
  // With redraw requested and no item passed, something is drawn, and the display mode reads 256
  // again afterwards.
  dl_PrintEditUpdateVFS(nullptr, 1);
  EXPECT_FALSE(Host().calls.empty());
  EXPECT_EQ(GetDisplayMode(), 256);
}

}  // namespace
