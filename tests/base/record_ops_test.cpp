// Record operations and the memory layer under them.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>

#include "base/error_catalogue.h"
#include "base/flavour.h"
#include "base/items_test_support.h"

namespace {

// Fixture-based tests of headers, memory handles, pixel blocks and threshold blocks. Many cases
// check a refused call twice, by its return value and by the number of matching reports, so the
// count a case expects depends on the calls made before it in the same test.
class RecordOps : public ItemsTest {};

TEST_F(RecordOps, AllocatedRecordsGetFreshIdentifiersAndDefaults) {
  ImageHeaderType* a = AllocateHeader();
  ImageHeaderType* b = AllocateHeader();
  ASSERT_TRUE(a && b);
  // proclib's records each take an identifier; scanlib's read the counter.
  const u32 step = vorlan::flavour::kAllocationTakesItemId ? 1 : 0;
  EXPECT_EQ(b->itemId, a->itemId + step);
  // The counter is read after both allocations, so it stands one past b's identifier where
  // allocation takes one and equal to it where it does not.
  EXPECT_EQ(ItemCounter(), b->itemId + step);
  EXPECT_EQ(a->RevNo, 700);
  EXPECT_EQ(a->nx, 0);
  EXPECT_EQ(a->groupId, -1);
  EXPECT_EQ(a->pixelData, nullptr);
  FreeHeader(a);
  FreeHeader(b);
  FreeHeader(nullptr);
  // The two valid frees add no report; the single one comes from the null header.
  EXPECT_EQ(Reports("FreeHeader"), 1u);
}

TEST_F(RecordOps, HandlesAreValidOnlyWithFlagAndBlock) {
  MemHandleType h{};
  EXPECT_FALSE(IsMemHandleValid(&h));
  ASSERT_TRUE(AllocateImageMem(16, 2, &h));
  EXPECT_EQ(h.allocated, 1u);
  ASSERT_TRUE(ReallocateImageMem(32, 2, &h));
  // Taken after the successful reallocation, since growing from 32 to 64 bytes may have moved the
  // block.
  void* kept = h.block;
  // A size no allocator can give leaves the old block in the handle.
  EXPECT_FALSE(ReallocateImageMem(SIZE_MAX / 2, 4, &h));
  EXPECT_EQ(h.block, kept);
  EXPECT_EQ(FreeImageMem(h.allocated, h.block), 1);
  // count * size overflowing is a failure, not a small block.
  EXPECT_FALSE(AllocateImageMem(SIZE_MAX / 2 + 1, 2, &h));
  // (SIZE_MAX / 2 + 1) * 2 wraps to exactly 0. The failed call must also leave the handle invalid,
  // so that a caller testing only the handle does not go on with the block freed above.
  EXPECT_FALSE(IsMemHandleValid(&h));
  EXPECT_FALSE(AllocateMemNoErr(1, 1, nullptr));
  EXPECT_EQ(Reports("AllocateMemNoErr"), 1u);
  const std::string log = ReadFile(kLogFile);
  // The failures above must leave exactly one line of each text; a second line would mean one
  // failure was logged twice.
  EXPECT_EQ(LinesWith(log, vorlan::GeneralErrorText(err::kNoMemoryForProcessing)).size(), 1u);
  EXPECT_EQ(LinesWith(log, vorlan::GeneralErrorText(err::kNoMemoryForImage)).size(), 1u);
  FreeSpecMem(nullptr);
  EXPECT_EQ(Reports("FreeSpecMem"), 1u);
}

TEST_F(RecordOps, PixelBlocksAreSizedZeroedCopiedAndRead) {
  ImageHeaderType* a = Image(nullptr, 16);
  ImageHeaderType* b = Image(a, 16);
  ZeroImageData(a);
  // Pixels lie row by row, so row 3, column 5 is index 3 * 16 + 5 = 53. GetImagePoint takes the
  // column first, hence (5, 3) below.
  a->pixelData[3 * 16 + 5] = 4242;
  CopyImageData(b, a);
  EXPECT_EQ(GetImagePoint(b, 5, 3), 4242);
  // Column 16 is one past the end of a row. Unchecked, it would read index 16, the first pixel of
  // row 1, so the answer must be 0 with a report.
  EXPECT_EQ(GetImagePoint(b, 16, 0), 0);
  EXPECT_EQ(Reports("GetImagePoint (16 0)"), 1u);
  // The coordinates and the pixel block are still good here; changing the kind alone must make the
  // read fail.
  b->kind = kKindCurve;
  EXPECT_EQ(GetImagePoint(b, 5, 3), 0);
  EXPECT_EQ(Reports("GetImagePoint (5 3)"), 1u);
  b->kind = kKindImage;

  ImageHeaderType* c = Image(b, 32);
  // A 16 x 16 source does not fit the 32 x 32 target. The size mismatch has its own report text,
  // apart from the one for a missing block.
  CopyImageData(c, a);
  EXPECT_EQ(Reports("CopyImageData1"), 1u);
  ImageHeaderType empty{};
  empty.nx = empty.ny = 16;
  CopyImageData(&empty, a);
  ZeroImageData(&empty);
  // The trailing space keeps the CopyImageData1 report above out of this count.
  EXPECT_EQ(Reports("CopyImageData "), 1u);
  EXPECT_EQ(Reports("ZeroImageData"), 1u);

  EXPECT_EQ(NoOfBytesInImage(4096, 4096), 4096L * 4096 * 2);
  EXPECT_EQ(Reports("NoOfBytesInImage"), 0u);
  // 12289 x 1 is far smaller in total than 4096 x 4096, yet it is reported, so the limit applies
  // to a side and not to the byte count. The size, 24578 bytes, is still returned.
  EXPECT_EQ(NoOfBytesInImage(12289, 1), 12289L * 2);
  EXPECT_EQ(Reports("NoOfBytesInImage"), 1u);

  // Two negative sizes would multiply to a positive pixel count.
  ImageHeaderType neg{};
  neg.nx = neg.ny = -4;
  EXPECT_FALSE(AllocImageData(&neg));
  EXPECT_FALSE(AllocImageData(nullptr));
}

TEST_F(RecordOps, RowTablesPointIntoAndCopyBackRows) {
  u16 block[4 * 3], copy[4 * 3] = {};
  for (int i = 0; i < 12; ++i) block[i] = static_cast<u16>(i);
  u16* rows[2];
  // Rows 1 and 2 of a block of three rows, 4 values wide. The table is counted from the first row
  // asked for: rows[0] is row 1, at offset 4.
  MakeRowPointers(block, 1, 2, rows, 4);
  EXPECT_EQ(rows[0], block + 4);
  EXPECT_EQ(rows[1], block + 8);
  CopyRowsFromPointers(copy, 1, 2, rows, 4);
  // The rows go back to their own places in the target, so row 0 keeps its initial zeros; block[3]
  // would have been 3.
  EXPECT_EQ(copy[3], 0);
  EXPECT_EQ(copy[4], 4);
  EXPECT_EQ(copy[11], 11);
}

TEST_F(RecordOps, ValidityAndKindChecks) {
  ImageHeaderType im{};
  InitImageHeader(&im, 2048, 2048);
  EXPECT_TRUE(CheckValidImageHeader(&im));
  // With a mapping section announced the size limit is lower: 2048 is refused, while 512 passes
  // below.
  im.mappingSet = 1;  // a header from a file announcing a mapping section
  EXPECT_FALSE(CheckValidImageHeader(&im));
  im.nx = im.ny = 512;
  EXPECT_TRUE(CheckValidImageHeader(&im));
  im.mappingSet = 0;
  im.nx = im.ny = 100;
  EXPECT_FALSE(CheckValidImageHeader(&im));
  im.nx = 256;
  im.ny = 128;
  EXPECT_FALSE(CheckValidImageHeader(&im));
  im.nx = im.ny = 256;
  im.RevNo = 701;
  EXPECT_FALSE(CheckValidImageHeader(&im));
  // Revision 0 is accepted although 701 is not, so the check is more than a comparison with 700.
  im.RevNo = 0;
  EXPECT_TRUE(CheckValidImageHeader(&im));

  // The accepted point counts run from 3 to 8192, both included; these two loops test each limit
  // and its neighbour outside.
  for (int nx : {2, 8193}) {
    im.nx = static_cast<i16>(nx);
    EXPECT_FALSE(CheckValidSpecHeader(&im)) << nx;
  }
  for (int nx : {3, 8192}) {
    im.nx = static_cast<i16>(nx);
    EXPECT_TRUE(CheckValidSpecHeader(&im)) << nx;
  }

  // Kind 6 counts as neither image nor spectrum, and both checks report it with the number.
  im.kind = 6;
  EXPECT_FALSE(CheckHeaderIsImageType(&im));
  EXPECT_FALSE(CheckHeaderIsSpecType(&im));
  EXPECT_EQ(Reports("CheckHeaderIsImageType 6"), 1u);
  EXPECT_EQ(Reports("CheckHeaderIsSpecType 6"), 1u);
  for (u32 kind : {2u, 3u, 4u, 5u, 7u, 8u, 9u}) {
    im.kind = kind;
    EXPECT_TRUE(CheckHeaderIsSpecType(&im));
    EXPECT_FALSE(CheckHeaderIsImageType(&im));
  }
  EXPECT_FALSE(CheckHeaderIsImageType(nullptr));
  EXPECT_FALSE(CheckValidImageHeader(nullptr));
  // Of all the headers refused above, only the null one is reported; a bad size or revision just
  // answers false.
  EXPECT_EQ(Reports("CheckValidImageHeader"), 1u);
  // These are the two reports for kind 6. Refusing a known spectrum kind as an image, or a null
  // header, adds none.
  EXPECT_EQ(Reports("CheckHeaderIs"), 2u);

  im.scanSizeX = im.scanSizeY = 100.0f;
  EXPECT_FALSE(HasScanSize(&im));
  im.scanParamsValid = 1;
  EXPECT_TRUE(HasScanSize(&im));
  // One side that is too small is enough to refuse, though the other is still 100 and the
  // parameters are marked valid.
  im.scanSizeY = 0.01f;
  EXPECT_FALSE(HasScanSize(&im));
}

TEST_F(RecordOps, ThresholdHitBlocksOnlyForMappingItems) {
  ImageHeaderType* im = Image(nullptr, 64);
  EXPECT_EQ(AllocateHeaderMemory_LMCThresholdHitDataPtr(im, 64, 64), -1);
  EXPECT_EQ(Reports("AllocateHeaderMemory_LMCThresholdHitDataPtr 64 64"), 1u);
  FakeMappingSet set(64);
  SetMappingSet(im, set.get());
  EXPECT_TRUE(IsSpectraMapItem(im));
  ASSERT_EQ(AllocateHeaderMemory_LMCThresholdHitDataPtr(im, 64, 64), 0);
  EXPECT_EQ(im->LMCThresholdHitDataPtr, 1u);
  // The first and the last record: at 74 bytes each, record 4095 starts at byte 303030 of 303104,
  // so a fill that stops early shows up.
  for (int p : {0, 64 * 64 - 1}) {
    const u8* rec = im->lmcThresholdHitData + p * 74;
    f32 v;
    // Copied out because offset 6 in a record is not aligned for a float.
    std::memcpy(&v, rec + 6, 4);
    EXPECT_EQ(v, FLT_MAX);
    EXPECT_EQ(rec[0] | rec[1] | rec[2] | rec[10] | rec[73], 0);
  }
  // A second request while a block is attached is refused; replacing the pointer would lose the
  // first block.
  EXPECT_EQ(AllocateHeaderMemory_LMCThresholdHitDataPtr(im, 64, 64), -1);
  EXPECT_EQ(Reports("AllocateHeaderMemory_LMCThresholdHitDataPtr LMCThresholdHitDataPtr=1"), 1u);
  EXPECT_EQ(AllocateHeaderMemory_LMCThresholdHitDataPtr(nullptr, 1, 1), -1);
  EXPECT_EQ(Reports("AllocateHeaderMemory_LMCThresholdHitDataPtr im=NULL"), 1u);
  SetMappingSet(im, nullptr);  // the fake set is not the items' to free
}

TEST_F(RecordOps, CopiesShareAttachmentsButOwnTheirThresholdBlock) {
  ImageHeaderType* src = Image(nullptr, 32);
  FakeMappingSet set(32);
  SetMappingSet(src, set.get());
  std::strcpy(src->title, "source");
  const u16 shown = 1;
  std::memcpy(reinterpret_cast<u8*>(src) + kView3DShownOffset, &shown, 2);
  src->groupId = 5;

  // A mapping set without a threshold block: no block, success.
  ImageHeaderType dst{};
  ASSERT_EQ(CopyImageHeader(&dst, src, true), 0);
  EXPECT_EQ(dst.lmcThresholdHitData, nullptr);
  EXPECT_EQ(dst.mappingSetData, set.get());
  EXPECT_EQ(u32{dst.mappingSet}, 1u);
  EXPECT_STREQ(dst.title, "source");
  EXPECT_EQ(dst.groupId, 0);  // the tail's identifiers are not copied
  u16 flag;
  std::memcpy(&flag, reinterpret_cast<u8*>(&dst) + kView3DShownOffset, 2);
  // The source holds 1 at this offset, so the copy has cleared the field.
  EXPECT_EQ(flag, 0);

  // With a block: the copy gets its own block with the same records.
  ASSERT_EQ(AllocateHeaderMemory_LMCThresholdHitDataPtr(src, 32, 32), 0);
  // Byte 100 lies in the second record, at offset 26. It makes the block differ from a newly
  // initialised one, so the comparison below proves the records were copied.
  src->lmcThresholdHitData[100] = 9;
  ImageHeaderType* copy = CopyDataItem(src, src);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->lmcThresholdHitData, nullptr);
  EXPECT_NE(copy->lmcThresholdHitData, src->lmcThresholdHitData);
  EXPECT_EQ(std::memcmp(copy->lmcThresholdHitData, src->lmcThresholdHitData, 32 * 32 * 74), 0);
  EXPECT_EQ(copy->pixelData, src->pixelData);  // it took over the data block
  // Both switches off is reported, and the copy still goes on.
  EXPECT_EQ(Reports("CopyImageHeadersrc  0 0"), 1u);
  // Without attachments the block stays behind, unless every copy owns one.
  ImageHeaderType plain{};
  ASSERT_EQ(CopyImageHeader(&plain, src, false), 0);
  if constexpr (vorlan::flavour::kHeaderCopiesAlwaysOwnThresholdBlock) {
    ASSERT_NE(plain.lmcThresholdHitData, nullptr);
    EXPECT_NE(plain.lmcThresholdHitData, src->lmcThresholdHitData);
    // plain is a local header and not a list item, so the test has to free its block itself.
    efree(plain.lmcThresholdHitData);
    SetLMCThresholdHitData(&plain, nullptr);
  } else {
    EXPECT_EQ(plain.lmcThresholdHitData, nullptr);
    EXPECT_EQ(plain.LMCThresholdHitDataPtr, 0u);
  }

  EXPECT_EQ(CopyImageHeader(nullptr, src, true), 1);
  EXPECT_EQ(Reports("CopyImageHeader 1"), 1u);

  // The copy shares the pixel block: only the source frees it.
  copy->pixelAllocated = 0;
  copy->pixelData = nullptr;
  // The set is a local that ends with the test body, before the fixture's tear-down, so neither
  // item may still point to it.
  SetMappingSet(copy, nullptr);
  SetMappingSet(src, nullptr);
}

}  // namespace
