// The open and save dispatchers.
#include "base/stm_data_files.h"

#include "base/image_file_support.h"

namespace {

// Tests of the two dispatchers, which pick a reader or writer by type number. Saving acts on the
// current item, so the tests choose what is saved through SetCurrentData.
class StmDataFiles : public ImageFileTest {};

TEST_F(StmDataFiles, SavesAndOpensByTypeAndExtension) {
  ImageHeaderType* im = PatternImage(128);
  ASSERT_EQ(SaveSTMData(kSaveImage16, Path("Img.stm").c_str(), false), 0);
  ImageHeaderType* sp = Spectrum(im, 8);
  SetCurrentData(sp);
  ASSERT_EQ(SaveSTMData(kSaveSpectrumFile, Path("curve.spc").c_str(), false), 0);

  ASSERT_EQ(OpenSTMData(kOpenByExtension, Path("curve.spc").c_str(), false, false, true), 0);
  ImageHeaderType* spOpened = GetCurrentData();
  EXPECT_NE(spOpened, sp);
  EXPECT_NE(spOpened->specData, nullptr);
  EXPECT_EQ(std::string(spOpened->path), Path("curve.spc"));

  ASSERT_EQ(OpenSTMData(kOpenByExtension, Path("Img.stm").c_str(), false, false, true), 0);
  ImageHeaderType* imOpened = GetCurrentData();
  EXPECT_EQ(imOpened->kind, kKindImage);
  EXPECT_EQ(imOpened->pixelData[77], im->pixelData[77]);
  // The two items made here and the two opened from disk; opening adds an item and replaces none.
  EXPECT_EQ(CountItems(), 4u);

  // Spectrum writers refuse images and the other way round.
  EXPECT_EQ(SaveSTMData(kSaveSpectrumFile, Path("x.spc").c_str(), false), 1);
  // The report names the kind of the current item and the type number asked for.
  EXPECT_EQ(Reports("SaveSTMData Image 7"), 1u);
  // The opened image is current at this point; a spectrum has to take its place to test the
  // opposite refusal.
  SetCurrentData(spOpened);
  EXPECT_EQ(SaveSTMData(kSaveImage16, Path("x.stm").c_str(), false), 1);
  EXPECT_EQ(Reports("SaveSTMData Spec 1"), 1u);
  EXPECT_EQ(OpenSTMData(42, Path("x.stm").c_str(), false, false, true), 1);
  EXPECT_EQ(Reports("OpenSTMData 42"), 1u);
  // None of the refused calls added or removed an item.
  EXPECT_EQ(CountItems(), 4u);
}

TEST_F(StmDataFiles, AsksBeforeOverwritingAndNeedsACurrentItem) {
  EXPECT_EQ(SaveSTMData(kSaveImage16, Path("none.stm").c_str(), false), 1);
  EXPECT_EQ(Errors("No images in memory"), 1u);
  // Drops what the failed save left, so that the journal count at the end covers the overwrite
  // questions alone.
  ui_.ClearJournal();

  PatternImage(128);
  ASSERT_EQ(SaveSTMData(kSaveImage16, Path("a.stm").c_str(), true), 0);
  const Bytes first = Read("a.stm");
  // Changes the image so that a second write gives different bytes; otherwise an unchanged file
  // would not prove that the No was obeyed.
  GetCurrentData()->pixelData[0] ^= 0xFFFF;

  ui_.QueueAnswer(vorlan::platform::kIdNo);
  EXPECT_EQ(SaveSTMData(kSaveImage16, Path("a.stm").c_str(), true), 1);
  EXPECT_EQ(Read("a.stm"), first);
  ui_.QueueAnswer(vorlan::platform::kIdYes);
  EXPECT_EQ(SaveSTMData(kSaveImage16, Path("a.stm").c_str(), true), 0);
  EXPECT_NE(Read("a.stm"), first);
  const auto journal = ui_.Journal();
  // Three saves of a.stm were made but only two questions asked: the first found no file to
  // overwrite.
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_NE(journal[0].text.find("File exists. Overwrite ?  "), std::string::npos);
}

}  // namespace
