// proclib's library-wide records as the library loads them, and the texts
// of host records: copies between the host's record and the library's own
// never share storage.
#include <gtest/gtest.h>

#include <memory>

#include "proc/interface/library_records.h"

namespace {

TEST(LibraryRecords, StartEmpty) {
  EXPECT_EQ(ParticleParam.connectivity, 0);
  EXPECT_TRUE(ParticleParam.title.Empty());
  EXPECT_TRUE(ParticleParam.histogramTitle.Empty());
  EXPECT_TRUE(ParticleParam.binLabels[255].Empty());
  EXPECT_STREQ(ParticleSttsParam.text, "");
  EXPECT_TRUE(ParticleSttsParam.sRatio.Empty());
  EXPECT_EQ(ParticleSttsParam.rect[0] | ParticleSttsParam.rect[1] | ParticleSttsParam.rect[2] |
                ParticleSttsParam.rect[3],
            0);
  EXPECT_EQ(ParticleSttsParam.rectColour, 0u);
  EXPECT_EQ(SelectItemStore.count, 0u);
  EXPECT_TRUE(SelectItemStore.text[kSelectItemRows - 1][2].Empty());
}

TEST(LibraryRecords, RecordCopiesOwnTheirTexts) {
  auto host = std::make_unique<wint_SelectItemCol>();
  host->count = 1;
  host->text[0][0].Assign("1 S:(7)");
  host->text[0][1].Assign("I-V at the step edge");
  SelectItemStore = *host;
  host->text[0][1].Assign("changed by the host");
  host.reset();  // the host's record goes; the store keeps its own texts
  EXPECT_STREQ(SelectItemStore.text[0][0].c_str(), "1 S:(7)");
  EXPECT_STREQ(SelectItemStore.text[0][1].c_str(), "I-V at the step edge");
  EXPECT_STREQ(SelectItemStore.text[0][2].c_str(), "");

  auto back = std::make_unique<wint_SelectItemCol>();
  *back = SelectItemStore;
  SelectItemStore = wint_SelectItemCol{};
  EXPECT_TRUE(SelectItemStore.text[0][0].Empty());
  EXPECT_STREQ(back->text[0][0].c_str(), "1 S:(7)");

  HostString text;
  text.Assign("self");
  HostString& same = text;  // a self-assignment the compiler cannot see
  text = same;
  text.Assign(text.c_str());
  EXPECT_STREQ(text.c_str(), "self");
  text.Assign("");
  EXPECT_TRUE(text.Empty());
}

}  // namespace
