// The sections after the pixels through their owners' registered functions.
#include "base/errors.h"
#include "base/flavour.h"
#include "base/image_file_io.h"
#include "base/image_file_support.h"
#include "base/memory.h"

namespace {

// Counts the calls of ReleaseFft, which shows whether a load gave back an attachment it had
// already made.
int g_released = 0;
i32 g_spectraToWrite = 0;

// FFT data as its owner keeps it: a handle record and nx*ny*8 bytes.
i32 SaveFft(std::FILE* f, ImageHeaderType* im, i32, i32) {
  const std::size_t n = std::size_t(im->nx) * im->ny * 8;
  // A short write turns into -1, a full one into 1.
  return WriteFileChecked(f, im->fftHandle->block, n) == n ? 1 : -1;
}
bool LoadFft(std::FILE* f, ImageHeaderType* im) {
  auto* h = static_cast<MemHandleType*>(emalloc(sizeof(MemHandleType)));
  if (!AllocateImageMem(std::size_t(im->nx) * im->ny, 8, h)) return false;
  const std::size_t n = std::size_t(im->nx) * im->ny * 8;
  // Until SetFftData runs the item does not own the block, so a short read frees block and handle
  // here. Clearing fftData keeps the item from claiming data it does not have.
  if (ReadFileChecked(f, h->block, n) != n) {
    FreeImageMem(h->allocated, h->block);
    efree(h);
    im->fftData = 0;
    return false;
  }
  SetFftData(im, h);
  return true;
}
void ReleaseFft(ImageHeaderType* im) {
  ++g_released;
  FreeFftData(im);
}
// The entries are writer, reader and release function, in that order.
const ImageFileSectionIo kFftIo{SaveFft, LoadFft, ReleaseFft, nullptr};

// Refuses the section without reading any of it, so the caller has to get past those bytes by
// itself.
bool LoadMappingFails(std::FILE*, ImageHeaderType* im) {
  im->mappingSet = 0;
  ReportError(err::kInvalidHeader);
  return false;
}
const ImageFileSectionIo kFailingMapIo{nullptr, LoadMappingFails, nullptr, nullptr};

// Reference spectra: writes g_spectraToWrite records of 16 points.
i32 SaveRefs(std::FILE* f, ImageHeaderType*, i32, i32) {
  // Each record is 6090 bytes of header and 32 floats, 6218 bytes in all. The number returned is
  // what the file should state as its count.
  for (i32 i = 0; i < g_spectraToWrite; ++i) {
    ImageHeaderType spec;
    InitImageHeader(&spec, 16, 1);
    spec.kind = kKindCurve;
    const f32 values[32] = {};
    WriteFileChecked(f, &spec, 6090);
    WriteFileChecked(f, values, sizeof values);
  }
  return g_spectraToWrite;
}
// The chain belongs to the test: releasing only lets go of it.
void DropRefs(ImageHeaderType* record) {
  SetSPSRefData(record, nullptr);
  // The count goes with the pointer, so the record does not announce spectra it no longer has.
  record->nSPSRefData = 0;
}
const ImageFileSectionIo kRefIo{SaveRefs, nullptr, DropRefs, nullptr};

class FileSections : public ImageFileTest {
 protected:
  void SetUp() override {
    ImageFileTest::SetUp();
    // These globals outlive a test, so each one starts from zero.
    g_released = 0;
    g_spectraToWrite = 0;
  }
  // The block holds two floats per pixel with rising values, so data read back from a shifted
  // position would not compare equal. SetFftData hands the block to the item.
  ImageHeaderType* ImageWithFft(int n) {
    ImageHeaderType* im = PatternImage(n);
    auto* h = static_cast<MemHandleType*>(emalloc(sizeof(MemHandleType)));
    EXPECT_TRUE(AllocateImageMem(std::size_t(n) * n, 8, h));
    auto* v = static_cast<f32*>(h->block);
    for (int i = 0; i < 2 * n * n; ++i) v[i] = 0.5f * static_cast<f32>(i);
    SetFftData(im, h);
    return im;
  }
};

TEST_F(FileSections, FftBlockRoundTripsThroughItsOwner) {
  RegisterImageFileSection(ImageFileSection::kFftBlock, &kFftIo);
  ImageHeaderType* im = ImageWithFft(16);
  ASSERT_EQ(saveTiffImage(im, Path("f.tif").c_str(), 0), 0);
  const Bytes f = Read("f.tif");
  // The pixels start at 7124: 16 x 16 at two bytes are 512, then the FFT block of 16 x 16 x 8 =
  // 2048.
  EXPECT_EQ(f.size(), 7124u + 512 + 2048);
  // The header field that marks FFT data as present; it reads 0 in the test without a writer.
  EXPECT_EQ(LeAt<u32>(f, 10 + 686), 1u);
  ImageHeaderType* back = nullptr;
  ASSERT_EQ(loadImage(Path("f.tif").c_str(), false, false, true), 0);
  // loadImage makes the loaded image the current item, which is how the test gets hold of it.
  back = GetCurrentData();
  ASSERT_NE(back->fftHandle, nullptr);
  EXPECT_EQ(std::memcmp(back->fftHandle->block, im->fftHandle->block, 2048), 0);
  EXPECT_EQ(back->fftData, 1u);
}

TEST_F(FileSections, EightBitColourMapFollowsTheLastSection) {
  RegisterImageFileSection(ImageFileSection::kFftBlock, &kFftIo);
  ImageHeaderType* im = ImageWithFft(16);
  ASSERT_EQ(saveTiffImage(im, Path("m.tif").c_str(), 1), 0);
  const Bytes f = Read("m.tif");
  // With one byte per pixel the FFT block starts at 7124 + 256, and the map comes after its 2048
  // bytes, at 9428.
  const u32 mapAt = 7124 + 256 + 2048;
  EXPECT_EQ(f.size(), mapAt + 1536u);
  // The value field lies 8 bytes into a 12-byte TIFF directory entry, here the seventeenth. It has
  // to point behind the FFT block, or readers would take FFT data for colours.
  EXPECT_EQ(LeAt<u32>(f, 6102 + 16 * 12 + 8), mapAt);
  EXPECT_EQ(std::memcmp(f.data() + 7124 + 256, im->fftHandle->block, 2048), 0);
  ASSERT_EQ(loadImage(Path("m.tif").c_str(), false, false, true), 0);
  EXPECT_EQ(std::memcmp(GetCurrentData()->fftHandle->block, im->fftHandle->block, 2048), 0);
}

TEST_F(FileSections, AttachmentWithoutWriterIsLeftOutOfTheFile) {
  // Registering null removes the writer that another test may have left.
  RegisterImageFileSection(ImageFileSection::kFftBlock, nullptr);
  ImageHeaderType* im = ImageWithFft(16);
  ASSERT_EQ(saveTiffImage(im, Path("n.tif").c_str(), 0), 0);
  const Bytes f = Read("n.tif");
  EXPECT_EQ(f.size(), 7124u + 512);
  // The stored header says there is no FFT data, or a reader would look for a block that is not
  // there. The item's own header is not touched.
  EXPECT_EQ(LeAt<u32>(f, 10 + 686), 0u);
  EXPECT_EQ(im->fftData, 1u);  // the item keeps its data
  EXPECT_EQ(Errors("Program error - saveTiffImage: FFT data not written (no writer)"), 1u);
}

TEST_F(FileSections, StoredSpectraCountIsTheNumberWritten) {
  RegisterImageFileSection(ImageFileSection::kRefSpectra, &kRefIo);
  ImageHeaderType* im = PatternImage(16);
  ImageHeaderType chain;
  InitImageHeader(&chain, 16, 1);
  SetSPSRefData(im, &chain);
  im->nSPSRefData = 3;
  // The item claims three spectra but the writer delivers one, so the two numbers can be told
  // apart in the file.
  g_spectraToWrite = 1;
  ASSERT_EQ(saveTiffImage(im, Path("s.tif").c_str(), 0), 0);
  Bytes f = Read("s.tif");
  EXPECT_EQ(LeAt<i16>(f, 2774), 1);
  EXPECT_EQ(f.size(), 7124u + 512 + 6090 + 128);
  EXPECT_EQ(im->nSPSRefData, 3);  // the item keeps its chain
  // scanlib saves attached spectra without asking.
  if constexpr (!vorlan::flavour::kAsksToSaveAttachedSpectra) {
    EXPECT_TRUE(ui_.Journal().empty());
    return;
  }
  // No answer was queued for this save and it still wrote the record. The question names the
  // item's count of 3, not the number written.
  ASSERT_EQ(ui_.Journal().size(), 1u);
  EXPECT_EQ(ui_.Journal()[0].text, "Save 3 spectra attached to this image?");

  // Declined: nothing written, and the stored count says so.
  ui_.QueueAnswer(vorlan::platform::kIdNo);
  ASSERT_EQ(saveTiffImage(im, Path("t.tif").c_str(), 0), 0);
  f = Read("t.tif");
  EXPECT_EQ(LeAt<i16>(f, 2774), 0);
  EXPECT_EQ(f.size(), 7124u + 512);
}

TEST_F(FileSections, ReferringSpectraAreCountedAndAsked) {
  ImageHeaderType* im = PatternImage(16);
  ImageHeaderType* spec = Spectrum(im);
  // Nothing is attached to the image here: the spectrum refers to it through a group id equal to
  // the image's item id.
  spec->groupId = static_cast<i32>(im->itemId);
  ui_.QueueAnswer(vorlan::platform::kIdNo);
  ASSERT_EQ(saveTiffImage(im, Path("g.tif").c_str(), 0), 0);
  ASSERT_EQ(ui_.Journal().size(), 1u);
  EXPECT_EQ(ui_.Journal()[0].text, vorlan::flavour::kOffersToResaveReferringSpectra
                                       ? "Re-save 1 spectra with this image?"
                                       : "Save 1 spectra referencing this image?");
  EXPECT_EQ(LeAt<i16>(Read("g.tif"), 2774), 0);
}

TEST_F(FileSections, RefusedMappingSectionKeepsTheImageAndACutOneRejectsIt) {
  RegisterImageFileSection(ImageFileSection::kFftBlock, &kFftIo);
  RegisterImageFileSection(ImageFileSection::kMappingSet, &kFailingMapIo);
  ImageHeaderType* im = ImageWithFft(16);
  ASSERT_EQ(saveTiffImage(im, Path("x.tif").c_str(), 0), 0);
  Bytes f = Read("x.tif");
  PutLeAt<u32>(f, 10 + 702, 1);  // a mapping section of one 16 x 16 image
  // The last 512 bytes are the pixels, 16 x 16 at two bytes. The three fields set below hold the
  // image count and the two sides, from which the section's length can be worked out.
  Bytes map(390 + 165 + 512, 0);
  PutLeAt<i16>(map, 2, 1);
  PutLeAt<i16>(map, 4, 16);
  PutLeAt<i16>(map, 6, 16);
  f.insert(f.end(), map.begin(), map.end());
  Write("x.tif", f);
  // The reader refuses the set: the image comes with its FFT data.
  ASSERT_EQ(loadImage(Path("x.tif").c_str(), false, false, true), 0);
  EXPECT_EQ(Errors("Invalid header"), 1u);
  ImageHeaderType* got = GetCurrentData();
  // A new item, not the saved one that is still in the list.
  ASSERT_NE(got, im);
  EXPECT_NE(got->fftHandle, nullptr);
  EXPECT_EQ(got->mappingSet, 0u);
  // The refused set does not undo the FFT data attached before it.
  EXPECT_EQ(g_released, 0);

  // A section the file ends inside cannot be passed over: the file is
  // rejected and what was attached released.
  f.resize(f.size() - 1);
  Write("x.tif", f);
  ExpectRejected("x.tif", "Data file too short");
  // The FFT data had been loaded before the cut section was reached, so rejecting the file must
  // release it exactly once.
  EXPECT_EQ(g_released, 1);
}

}  // namespace
