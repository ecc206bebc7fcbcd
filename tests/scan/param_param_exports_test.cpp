// scanlib's parameter dialogue of the current data item.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/afm_modes.h"
#include "base/data_items.h"
#include "base/image_header.h"
#include "scan/interface/param_param_exports.h"
#include "scan_engine_support.h"
#include "vorlan/scanlib_spectroscopy.h"

namespace {

// Checks how the current data item and the dialogue's record are turned into one another. NewItem
// adds a fresh item to the list and makes it current, dl_GetParamParam fills record_ from it, and
// dl_SetParamParam writes an edited record_ back, after which the tests look at the item itself.
class ParamParamExports : public ScanEngineTest {
 protected:
  ImageHeaderType* NewItem(u32 kind) {
    ImageHeaderType* item = NewDataItem(GetLastDataItem());
    EXPECT_NE(item, nullptr);
    InitImageHeader(item, 8, 8);
    item->kind = kind;
    SetCurrentData(item);
    return item;
  }
  wint_ParamParamType record_{};
};

TEST_F(ParamParamExports, NothingHappensWithoutACurrentItem) {
  // The fill byte makes an untouched u32 read 0x5A5A5A5A, so a get that wrote to kind would show.
  // The set has no result to compare; it must simply return.
  std::memset(&record_, 0x5A, sizeof record_);
  dl_GetParamParam(&record_);
  EXPECT_EQ(record_.kind, 0x5A5A5A5Au);
  dl_SetParamParam(&record_);
}

TEST_F(ParamParamExports, ModesUnitsAndTitlesGoBothWays) {
  ImageHeaderType* item = NewItem(kKindImage);
  item->spmType = 2;
  item->adcSourceBit = 512;
  item->scanSizeX = 100.0f;
  dl_GetParamParam(&record_);
  EXPECT_STREQ(record_.unitText, "Current/nA");
  EXPECT_EQ(record_.signalKind, 1u);
  EXPECT_EQ(record_.mode, 1u);
  EXPECT_EQ(record_.kind, 1u);
  EXPECT_STREQ(record_.sourceUnit, "deg");
  EXPECT_EQ(record_.scanSizeX, 100.0);
  EXPECT_EQ(record_.fortySeven, 47u);
  EXPECT_EQ(record_.three[0], 3u);
  EXPECT_EQ(record_.validAcqModes & 0xC000000Fu, 0xC000000Fu);

  // Mode 4 is NC-AFM; the title is cut at 39 characters; source 3 is no
  // source the dialogue may set.
  record_.mode = 4;
  std::memset(record_.title, 'T', sizeof record_.title);  // not terminated
  record_.dataSource = 3;
  dl_SetParamParam(&record_);
  EXPECT_EQ(item->spmType, 1);
  EXPECT_EQ(item->afmMode, afm::kNcAfm);
  EXPECT_EQ(std::string(item->title), std::string(39, 'T'));
  // The refused source leaves the old bit in place, while mode and title from the same record are
  // still taken over.
  EXPECT_EQ(item->adcSourceBit, 512u);
  // The mode is rebuilt from what the set stored in the item. The unit text follows the mode: the
  // same source bit 512 gave a current under mode 1.
  dl_GetParamParam(&record_);
  EXPECT_EQ(record_.mode, 4u);
  EXPECT_STREQ(record_.unitText, "Reference/V");

  record_.mode = 9;
  dl_SetParamParam(&record_);
  EXPECT_EQ(ErrorLines("dl_SetParamParam 9").size(), 1u);
}

TEST_F(ParamParamExports, SpectraKeepTheirAxisTitles) {
  ImageHeaderType* item = NewItem(kKindCurve);
  std::strcpy(item->xAxisTitle, "Bias [V]");
  dl_GetParamParam(&record_);
  EXPECT_EQ(record_.kind, 3u);
  EXPECT_STREQ(record_.xAxisTitle, "Bias [V]");
  // Bit 29 must be set for a curve; the other bits are not checked here.
  EXPECT_EQ(record_.validAcqModes & 0x20000000u, 0x20000000u);
  std::strcpy(record_.yAxisTitle, "Current [nA]");
  dl_SetParamParam(&record_);
  EXPECT_STREQ(item->yAxisTitle, "Current [nA]");
}

}  // namespace
