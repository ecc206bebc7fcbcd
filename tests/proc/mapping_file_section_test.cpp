// The mapping section and the LMC threshold-hit block of image files:
// written and read back through the image file, hostile sections refused
// with the image kept, older revisions upgraded.
#include "base/mapping_file_section.h"

#include <cfloat>

#include "base/cits_data_set.h"
#include "base/image_file_io.h"
#include "base/image_file_support.h"
#include "base/memory.h"

namespace {

// Pixel data starts right behind the TIFF head, and each section offset in these tests is counted
// from here.
constexpr std::size_t kPixelsAt = kTiffHeadBytes;

// Copies the float in the machine's own byte order, so the patched bytes match the little-endian
// file only on a little-endian host.
std::vector<u8> FloatBytes(f32 v) {
  std::vector<u8> b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}

// Fixture that registers the mapping sections with the image file code, builds images with a known
// set, and works out where a section lies, so tests can patch single bytes of a saved file.
class MappingFileSection : public ImageFileTest {
 protected:
  void SetUp() override {
    ImageFileTest::SetUp();
    RegisterMappingFileSections();
  }

  // A current n x n image with a set of `images` n x n planes; plane i holds
  // i * 1000 + pixel index.
  ImageHeaderType* MappedImage(int n, int images) {
    ImageHeaderType* im = PatternImage(n);
    im->mappingMode = 12;
    CITSHeaderType* set = AllocateCITSDataSet(images, n, n);
    for (int i = 0; i < images; ++i) {
      CITSImageRecordType* r = CITSRecord(set, i);
      // Both gains must lie in the accepted range: a record with ADC gain 0 or amplifier gain 101
      // makes the reader refuse the whole set.
      r->AdcGain = 10;
      r->AmpGain = 2;
      r->AdcOffset = -5;
      r->Voltage = 0.25f * static_cast<f32>(i);
      r->DataSource = 4;
      r->DataMax = 1.0f;
      std::snprintf(r->Title, sizeof r->Title, "plane %d", i);
      u16* plane = GetCITSImagePtr(set, i, 0);
      for (int k = 0; k < n * n; ++k) plane[k] = static_cast<u16>(i * 1000 + k);
    }
    // The highest index allowed: with 2 planes it is 1, and a stored 2 is refused.
    set->CurrentImage = static_cast<i16>(images - 1);
    // Mode 4 is chosen because a load of the current revision turns it into 2, while a set of
    // unknown revision keeps the 4.
    set->Display.DifferenceMode = 4;
    set->Display.ImageList[3] = 2;
    SetMappingSet(im, set);
    return im;
  }

  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
  // load the current item may still be the saved one, so a caller should check that it got a
  // different image.
  ImageHeaderType* SaveAndLoad(const std::string& name) {
    EXPECT_EQ(saveTiffImage(GetCurrentData(), Path(name).c_str(), 0), 0);
    EXPECT_EQ(loadImage(Path(name).c_str(), false, false, true), 0);
    return GetCurrentData();
  }

  // Offset of the mapping section in a file of an n x n image without FFT.
  static std::size_t SectionAt(int n) { return kPixelsAt + static_cast<std::size_t>(n) * n * 2; }
};

TEST_F(MappingFileSection, SetRoundTripsThroughTheImageFile) {
  ImageHeaderType* im = MappedImage(64, 3);
  CITSHeaderType* set = im->mappingSetData;
  ImageHeaderType* back = SaveAndLoad("map.tif");
  ASSERT_NE(back, im);
  const Bytes file = Read("map.tif");
  // The section is a 390-byte header, then all records of 165 bytes, then all planes of 64 * 64 *
  // 2 = 8192 bytes: 390 + 495 + 24576 = 25461 bytes for three planes.
  EXPECT_EQ(file.size(), SectionAt(64) + 390 + 3 * 165 + 3 * 8192);
  // The last two header bytes hold only the low 16 bits of the serial, hence the casts here and
  // below.
  EXPECT_EQ(LeAt<u16>(file, SectionAt(64) + 388), static_cast<u16>(set->Serial));

  CITSHeaderType* got = back->mappingSetData;
  ASSERT_NE(got, nullptr);
  ASSERT_NE(got, set);
  EXPECT_EQ(got->ImageCount, 3);
  EXPECT_EQ(got->CurrentImage, 2);
  EXPECT_EQ(got->Display.ImageList[3], 2);
  EXPECT_EQ(got->Display.DifferenceMode, 2) << "difference mode 4 is shown as 2";
  EXPECT_EQ(static_cast<u16>(got->Serial), static_cast<u16>(set->Serial));
  for (int i = 0; i < 3; ++i) {
    // Only the stored part of a record can be expected to survive the file, so the comparison
    // stops there.
    EXPECT_EQ(std::memcmp(CITSRecord(got, i), CITSRecord(set, i), kCITSStoredRecordBytes), 0) << i;
    EXPECT_EQ(std::memcmp(GetCITSImagePtr(got, i, 0), GetCITSImagePtr(set, i, 0), 64 * 64 * 2), 0);
  }

  // An image without set writes no section and reads none.
  SetCurrentData(PatternImage(64));
  ImageHeaderType* plain = SaveAndLoad("plain.tif");
  EXPECT_EQ(Read("plain.tif").size(), SectionAt(64));
  EXPECT_EQ(plain->mappingSetData, nullptr);
  // The null file shows that an image without a set returns success, 1, before any file access.
  EXPECT_EQ(SaveCITSDataSet(nullptr, plain), 1);
  EXPECT_EQ(LoadCITSDataSet(nullptr, plain), 1);
}

// Each case changes one field of a good file, so a refusal can only come from that field. The load
// must still succeed, report one error and deliver the pixels without a set.
TEST_F(MappingFileSection, HostileSetHeadersAndRecordsCostTheSetNotTheImage) {
  MappedImage(16, 2);
  ASSERT_EQ(saveTiffImage(GetCurrentData(), Path("good.tif").c_str(), 0), 0);
  const std::vector<u16> pixels(GetCurrentData()->pixelData, GetCurrentData()->pixelData + 256);
  const Bytes good = Read("good.tif");
  const std::size_t at = SectionAt(16);
  const std::size_t rec = at + 390;

  struct Case {
    const char* what;
    std::size_t offset;
    std::vector<u8> bytes;
  };
  // Offsets count from the section start or the first record, and values are little-endian: 0xBD,
  // 0x02 is 701. The second record starts at rec + 165. The title case writes 40 characters
  // without a terminating zero.
  const Case cases[] = {
      {"size 48", at + 4, {48, 0, 48, 0}},
      {"montage count 0", at + 12, {0, 0}},
      {"current image past the end", at + 8, {2, 0}},
      {"revision 701", at, {0xBD, 0x02}},
      {"reserved byte", at + 300, {1}},
      {"image list entry 4096", at + 10 + 22 + 2 * 7, {0x00, 0x10}},
      {"ADC gain 0", rec + 7, {0, 0}},
      {"amplifier gain 101", rec + 165 + 9, {101, 0, 0, 0}},
      {"title of 40 characters", rec + 25, std::vector<u8>(40, 'x')},
      {"voltage beyond 10000", rec + 13, FloatBytes(10000.5f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bad = good;
    // Overwrites in place without changing the length, so all that follows keeps its offset.
    std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + static_cast<std::ptrdiff_t>(c.offset));
    Write("bad.tif", bad);
    ImageHeaderType* before = GetCurrentData();
    const std::size_t errors = Errors("Invalid header");
    ASSERT_EQ(loadImage(Path("bad.tif").c_str(), false, false, true), 0);
    ImageHeaderType* got = GetCurrentData();
    ASSERT_NE(got, before);
    EXPECT_EQ(Errors("Invalid header"), errors + 1);
    EXPECT_EQ(got->mappingSetData, nullptr);
    EXPECT_EQ(got->mappingSet, 0u);
    EXPECT_EQ(std::vector<u16>(got->pixelData, got->pixelData + 256), pixels);
  }
  // Sizes that differ are refused by the check itself (the file reader
  // already finds the planes of such a header too long for the file).
  CITSHeaderType header{};
  // Relies on the struct having the same layout as the 390 stored bytes. The check returns nonzero
  // for a valid header and 0 for a refused one.
  std::memcpy(&header, good.data() + at, 390);
  EXPECT_NE(CheckValidCITSHeader(&header), 0);
  header.SizeY = 32;
  EXPECT_EQ(CheckValidCITSHeader(&header), 0);

  // A file cut inside the planes.
  Write("short.tif", Bytes(good.begin(), good.end() - 10));
  // The last plane lacks 10 of its 512 bytes. Unlike a bad header, this rejects the whole file.
  ExpectRejected("short.tif", "Data file too short");
  EXPECT_NE(ReadFile("VorlanProc310.log")
                .find("SPS Mapping Header: rev=700 ni=2 cx=16 cy=16 disp.n=0 ci=1"),
            std::string::npos);
}

TEST_F(MappingFileSection, OlderRevisionsAreUpgraded) {
  ImageHeaderType* im = MappedImage(16, 2);
  CITSHeaderType* set = im->mappingSetData;
  ASSERT_EQ(saveTiffImage(im, Path("new.tif").c_str(), 0), 0);
  const Bytes file = Read("new.tif");
  const std::size_t at = SectionAt(16);

  // Revision 300: the legacy kind decides the data source.
  Bytes old = file;
  PutLeAt<i16>(old, at, 300);
  // Byte 4 of a record is the legacy kind. The upgrade replaces the stored source 4 with one
  // derived from it: kind 1 gives 8, kind 7 gives 2048.
  old[at + 390 + 4] = 1;
  old[at + 390 + 165 + 4] = 7;
  Write("rev300.tif", old);
  ASSERT_EQ(loadImage(Path("rev300.tif").c_str(), false, false, true), 0);
  EXPECT_EQ(CITSRecord(GetCurrentData()->mappingSetData, 0)->DataSource, 8u);
  EXPECT_EQ(CITSRecord(GetCurrentData()->mappingSetData, 1)->DataSource, 2048u);

  // An unknown revision keeps the records as read.
  Bytes unknown = file;
  PutLeAt<i16>(unknown, at, 601);
  Write("rev601.tif", unknown);
  ASSERT_EQ(loadImage(Path("rev601.tif").c_str(), false, false, true), 0);
  // The upgrade takes one record per call, so a set of two records reports twice.
  EXPECT_EQ(Reports("UpdateCITSImageHeader 700"), 2u);
  EXPECT_EQ(CITSRecord(GetCurrentData()->mappingSetData, 1)->DataSource, 4u);
  EXPECT_EQ(GetCurrentData()->mappingSetData->Display.DifferenceMode, 4);

  // A set of an older sub-revision clears the image's LMC threshold settings.
  ImageHeaderType dummy{};
  dummy.SubRevNo = 17;
  dummy.lmcThreshold1On = 1;
  dummy.lmcThreshold1 = 2.5;
  // Works on copies, so the image's own set stays at its current revision.
  CITSHeaderType older = *set;
  older.Revision = 510;
  CITSImageRecordType record = *CITSRecord(set, 0);
  UpdateCITSImageHeader(&dummy, &older, &record);
  EXPECT_EQ(dummy.lmcThreshold1On, 0);
  EXPECT_EQ(dummy.lmcThreshold1, 0.0);
  // Clearing leaves both kinds at 3, not 0, even for the second threshold, which was never set
  // here.
  EXPECT_EQ(dummy.lmcThreshold1Kind, 3u);
  EXPECT_EQ(dummy.lmcThreshold2Kind, 3u);
}

TEST_F(MappingFileSection, EightBitPlanesAreWidened) {
  ImageHeaderType* im = MappedImage(16, 1);
  // With this packing a plane takes one byte per pixel, so 256 bytes follow the record instead of
  // 512.
  im->packing = 1;
  FILE* f = std::tmpfile();
  ASSERT_EQ(SaveCITSDataSet(f, im), 1);
  EXPECT_EQ(SeekFile(f), 390 + 165 + 256);
  // Every plane value written as its high byte; set one to 0x7F.
  std::fseek(f, 390 + 165 + 5, SEEK_SET);
  std::fputc(0x7F, f);
  // C requires repositioning when a stream changes from writing to reading.
  std::rewind(f);
  ImageHeaderType* reader = Image(im, 16);
  reader->packing = 1;
  reader->mappingSet = 1;
  ASSERT_EQ(LoadCITSDataSet(f, reader), 1);
  std::fclose(f);
  const u16* plane = GetCITSImagePtr(reader->mappingSetData, 0, 0);
  EXPECT_EQ(plane[5], 0x7F00);
  // Pixel 255 held 0x00FF. Only its high byte was stored, so it reads back as 0: the low byte is
  // lost.
  EXPECT_EQ(plane[255], (255 & 0xFF00));
}

// Adds a threshold-hit block with one 74-byte record per pixel: a 2-byte state, a 4-byte code, a
// 4-byte value and 64 further bytes. The fields are unaligned, so they are accessed through
// memcpy.
class LmcBlock : public MappingFileSection {
 protected:
  static void SetPoints(ImageHeaderType* im, i16 np) {
    std::memcpy(reinterpret_cast<u8*>(im) + 3326, &np, 2);
  }
  static u8* Record(ImageHeaderType* im, int p) { return im->lmcThresholdHitData + p * 74; }

  ImageHeaderType* WithBlock(int n) {
    ImageHeaderType* im = MappedImage(n, 1);
    EXPECT_EQ(AllocateHeaderMemory_LMCThresholdHitDataPtr(im, n, n), 0);
    // The writer takes the points per side from the header, so the count must agree with the
    // allocated n x n records.
    SetPoints(im, static_cast<i16>(n));
    const i16 state = 1;
    const u32 code = 0x400000;
    const f32 value = 12.5f;
    std::memcpy(Record(im, 3), &state, 2);
    std::memcpy(Record(im, 3) + 2, &code, 4);
    std::memcpy(Record(im, 3) + 6, &value, 4);
    // A nonzero fill lets the round trip show that the 64 trailing bytes are carried over too.
    std::memset(Record(im, 3) + 10, 0xA5, 64);
    return im;
  }
};

TEST_F(LmcBlock, RoundTripAndFaultCounting) {
  ImageHeaderType* im = WithBlock(16);
  ImageHeaderType* back = SaveAndLoad("lmc.tif");
  // The block follows the planes and adds 16 * 16 * 74 = 18944 bytes.
  EXPECT_EQ(Read("lmc.tif").size(), SectionAt(16) + 390 + 165 + 512 + 16 * 16 * 74);
  ASSERT_NE(back->lmcThresholdHitData, nullptr);
  EXPECT_EQ(std::memcmp(back->lmcThresholdHitData, im->lmcThresholdHitData, 16 * 16 * 74), 0);
  EXPECT_EQ(CheckLMCThresholdHitData(back), 0);

  struct Fault {
    i16 state;
    u32 code;
    f32 value;
  };
  // The first four have a state outside 0 to 2 or a refused code; the last two are hits, states 1
  // and 2, with values beyond the limits. Each pass rewrites all three fields of the same record,
  // so faults do not add up and the count stays 1.
  const Fault faults[] = {{3, 0, 0.0f}, {-1, 0, 0.0f}, {0, 0x80000, 0.0f},
                          {0, 3, 0.0f}, {1, 1, 2e9f},  {2, 8, -2e9f}};
  for (const Fault& fault : faults) {
    u8* r = Record(back, 7);
    std::memcpy(r, &fault.state, 2);
    std::memcpy(r + 2, &fault.code, 4);
    std::memcpy(r + 6, &fault.value, 4);
    EXPECT_EQ(CheckLMCThresholdHitData(back), 1) << fault.state << " " << fault.code;
  }
  const Fault fine = {0, 0, 2e9f};  // no hit: the value does not matter
  std::memcpy(Record(back, 7), &fine.state, 2);
  std::memcpy(Record(back, 7) + 2, &fine.code, 4);
  std::memcpy(Record(back, 7) + 6, &fine.value, 4);
  EXPECT_EQ(CheckLMCThresholdHitData(back), 0);

  ImageHeaderType* bare = Image(back, 16);
  // A missing block gives -1, distinct from 0 for a block without faults.
  EXPECT_EQ(CheckLMCThresholdHitData(bare), -1);
}

TEST_F(LmcBlock, RefusedBlockKeepsTheMappingSet) {
  WithBlock(16);
  ASSERT_EQ(saveTiffImage(GetCurrentData(), Path("lmc.tif").c_str(), 0), 0);
  Bytes bad = Read("lmc.tif");
  const std::size_t block = SectionAt(16) + 390 + 165 + 512;
  // The state comes first in a record, so this spoils record 9 alone, yet the entire block is
  // dropped.
  PutLeAt<i16>(bad, block + 74 * 9, 5);  // state 5
  Write("bad.tif", bad);
  ASSERT_EQ(loadImage(Path("bad.tif").c_str(), false, false, true), 0);
  EXPECT_EQ(Errors("Invalid header"), 1u);
  EXPECT_EQ(GetCurrentData()->lmcThresholdHitData, nullptr);
  EXPECT_EQ(GetCurrentData()->LMCThresholdHitDataPtr, 0u);
  ASSERT_NE(GetCurrentData()->mappingSetData, nullptr);
  EXPECT_EQ(GetCITSImagePtr(GetCurrentData()->mappingSetData, 0, 0)[9], 9);
}

TEST_F(LmcBlock, WriterStaysInsideTheBlock) {
  ImageHeaderType* im = WithBlock(16);
  FILE* f = std::tmpfile();
  // 17 * 17 = 289 records would run past the 256 allocated. The writer must refuse before its
  // first byte, so the file position stays 0.
  SetPoints(im, 17);  // more points a side than the block holds
  EXPECT_EQ(SaveLMCThresholdHitData(f, im), -1);
  EXPECT_EQ(Reports("SaveLMCThresholdHitData np=17"), 1u);
  EXPECT_EQ(SeekFile(f), 0);
  SetPoints(im, 8);
  EXPECT_EQ(SaveLMCThresholdHitData(f, im), 0);
  // Fewer points than allocated are accepted, and 64 records make 4736 bytes.
  EXPECT_EQ(SeekFile(f), 8 * 8 * 74);
  std::fclose(f);

  ImageHeaderType* other = PatternImage(32);  // not a spectra map item
  // Lends the block to an image without a mapping set. The null file shows that the refusal comes
  // before any write.
  std::swap(other->lmcThresholdHitData, im->lmcThresholdHitData);
  EXPECT_EQ(SaveLMCThresholdHitData(nullptr, other), -1);
  // Swapped back so that each item holds its own block again at teardown, and so that the last
  // check sees an image without one.
  std::swap(other->lmcThresholdHitData, im->lmcThresholdHitData);
  EXPECT_EQ(SaveLMCThresholdHitData(nullptr, other), 0) << "no block: nothing to write";
}

}  // namespace
