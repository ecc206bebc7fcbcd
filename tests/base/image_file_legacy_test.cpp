// The upgrade of old headers, the 4-bit delta rows and the source-bit table.
#include <cfloat>

#include "base/image_file_support.h"

namespace {

class HeaderUpgrade : public ImageFileTest {
 protected:
  // Each call clears and refills the one record of the fixture, so a pointer from an earlier call
  // then shows the new contents.
  ImageHeaderType* Spectrum0(i16 rev, u8 imtype) {
    rec_ = ImageHeaderType{};
    InitImageHeader(&rec_, 16, 1);
    rec_.RevNo = rev;
    rec_.SubRevNo = 0;
    rec_.imtype = imtype;
    return &rec_;
  }
  ImageHeaderType rec_;
};

TEST(DecompressRow4Bit, DeltasEscapeAndBounds) {
  const u8 src[] = {0x80, 0x9F, 0x01, 0x28};
  u16 row[5] = {};
  // The first byte gives 0x80 << 8. The nibbles that follow are 9, F, 0, 1, 2 and 8: 9 adds 1 and
  // F adds 7, both shifted by 8, giving 0x8100 and 0x8800. The 0 is the escape, so 1 and 2 form
  // the new level 0x12. The last 8 means no change. All four bytes are used, which is the return
  // value.
  EXPECT_EQ(DecompressRow4Bit(src, sizeof src, row, 5, 8), 4u);
  const u16 want[5] = {0x8000, 0x8100, 0x8800, 0x1200, 0x1200};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(row[i], want[i]) << i;
  // A row that runs past the bytes present is refused.
  EXPECT_EQ(DecompressRow4Bit(src, 3, row, 5, 8), 0u);
  // The values have 16 bits, so a shift of 16 is refused with 0, the same answer as for missing
  // bytes.
  EXPECT_EQ(DecompressRow4Bit(src, sizeof src, row, 5, 16), 0u);
  // One value takes one byte; deltas wrap in 16 bits.
  const u8 wrap[] = {0x00, 0x10};
  EXPECT_EQ(DecompressRow4Bit(wrap, 2, row, 1, 0), 1u);
  // Nibble 1 stands for 1 - 8 = -7. Shifted by 4 this is -112, which wraps to 65424 in the
  // unsigned row.
  EXPECT_EQ(DecompressRow4Bit(wrap, 2, row, 2, 4), 2u);
  EXPECT_EQ(row[1], static_cast<u16>(-7 * 16));
}

TEST_F(HeaderUpgrade, OldSpectraAreRenumberedBeforeTheScaleStep) {
  struct Case {
    i16 rev;
    u8 imtype;
    f32 factor;
    u8 imtypeAfter;
    u32 mode, kind, source;
  } cases[] = {
      {0, 0, 0.1f, 13, 13, 2, 1},  // renumbered to 13, scaled
      {0, 6, 1.0f, 9, 3, 3, 7},    // renumbered to 9 first: not scaled
      {200, 6, 0.1f, 6, 3, 3, 1},  // not renumbered: scaled
  };
  // Type 6 shows why the order matters: from revision 0 it becomes 9 first and returns the factor
  // 1, from revision 200 it stays 6 and returns 0.1. The scan size goes from 100 to 10 in all
  // three rows, whatever the factor.
  for (const auto& c : cases) {
    ImageHeaderType* h = Spectrum0(c.rev, c.imtype);
    h->dataAtRaw65535 = 50.0f;
    h->scanSizeX = 100.0f;
    EXPECT_FLOAT_EQ(UpdateOldImageHeader(h, true), c.factor) << c.rev << " " << int(c.imtype);
    EXPECT_EQ(h->imtype, c.imtypeAfter);
    EXPECT_EQ(h->mode, c.mode);
    EXPECT_EQ(h->kind, c.kind);
    EXPECT_EQ(h->source, c.source);
    EXPECT_EQ(h->RevNo, 700);
    EXPECT_EQ(h->SubRevNo, 42);
    EXPECT_FLOAT_EQ(h->scanSizeX, 10.0f);
    EXPECT_EQ(h->biasVoltage2, c.rev == 0 ? FLT_MAX : 0.0f);
    EXPECT_EQ(h->spmType, 2);
  }
}

TEST_F(HeaderUpgrade, CurrentRecordPassesStepNOnly) {
  ImageHeaderType* h = Spectrum0(700, 0);
  h->SubRevNo = 42;
  std::memset(h->lmcSettings + (3328 - 3308), 0, 4);  // the one rule that applies
  ImageHeaderType before = *h;
  EXPECT_FLOAT_EQ(UpdateOldImageHeader(h, false), 1.0f);
  u32 v;
  std::memcpy(&v, reinterpret_cast<u8*>(h) + 3328, 4);
  EXPECT_EQ(v, 1u);
  // The one changed word is copied into the old record, so the comparison below proves that the
  // rest of the 6090 bytes stayed as they were.
  std::memcpy(reinterpret_cast<u8*>(&before) + 3328, &v, 4);
  EXPECT_EQ(std::memcmp(h, &before, 6090), 0);
}

TEST_F(HeaderUpgrade, UnknownRevisionIsReportedAndLeftAlone) {
  ImageHeaderType* h = Spectrum0(150, 3);
  const ImageHeaderType before = *h;
  EXPECT_FLOAT_EQ(UpdateOldImageHeader(h, false), 1.0f);
  EXPECT_EQ(std::memcmp(h, &before, 6090), 0);
  EXPECT_EQ(Errors("Program error - UpdateOldImageHeader 150"), 1u);
}

TEST_F(HeaderUpgrade, MiddleRevisionsMoveTheirFields) {
  // Revision 304: the old path at offset 2 moves into `path`.
  ImageHeaderType* h = Spectrum0(304, 0);
  std::snprintf(reinterpret_cast<char*>(h) + 2, 26, "%s", "C:\\OLD\\SCAN.IMG");
  h->imtype = 1;
  UpdateOldImageHeader(h, false);
  EXPECT_STREQ(h->path, "C:\\OLD\\SCAN.IMG");
  EXPECT_EQ(h->montageShiftX, 0.0f);
  EXPECT_EQ(h->kind, 1u);
  EXPECT_EQ(h->source, 2u);
  EXPECT_EQ(h->afmMode, 1u);
  EXPECT_EQ(h->scanModeWord, 1u);

  // Revision 520 before sub-revision 37: the moved blocks and the legacy
  // oscillator fields.
  h = Spectrum0(520, 0);
  h->SubRevNo = 30;
  std::memcpy(reinterpret_cast<u8*>(h) + 2910, "TEMPBLOCK", 9);
  const u32 q = 0x42C80000;  // 100.0f as stored bits
  std::memcpy(reinterpret_cast<u8*>(h) + 1212, &q, 4);
  const u32 range = 4;
  std::memcpy(reinterpret_cast<u8*>(h) + 1204, &range, 4);
  UpdateOldImageHeader(h, false);
  // The block moves up by only four bytes, so its old and new places overlap. The text must arrive
  // whole, and the word freed at 2910 must be zero.
  EXPECT_EQ(std::memcmp(reinterpret_cast<u8*>(h) + 2914, "TEMPBLOCK", 9), 0);
  EXPECT_EQ(h->reserved2910, 0u);
  EXPECT_FLOAT_EQ(h->cantileverQ, 100.0f);
  EXPECT_EQ(h->dynamicRange, 305);
  EXPECT_EQ(h->phaseDetectorGain, -1.0f);
  EXPECT_EQ(h->bandPassFilter, 0xFFFFFFFFu);

  // Revision 407 sub-revision 10: the converter fields and the mapping mode.
  h = Spectrum0(407, 0);
  h->SubRevNo = 10;
  h->mode = 11;
  h->loopGain = 3;
  h->legacySourceBit842 = 4;
  UpdateOldImageHeader(h, false);
  EXPECT_EQ(h->mappingMode, 13u);
  EXPECT_EQ(h->loopGain, 4);
  // The old value 4 is first moved into this field and then converted, which gives 8 by the table
  // in the test below.
  EXPECT_EQ(h->adcSourceBit, ConvertOldSourceBit(4));  // then converted at step H
  EXPECT_EQ(h->acqRevNo, 0);
  EXPECT_EQ(h->brightness, 128.0f);
}

TEST(ConvertOldSourceBit, Table) {
  const std::pair<u32, u32> cases[] = {{0, 0},        {4, 8},       {8, 4},
                                       {32, 0x20000}, {1024, 4096}, {0x800000, 0x200000},
                                       {0x20000, 64}, {3, 1},       {0x1000000, 1}};
  // The values 4 and 8 are exchanged, so converting twice would undo the step; it must run once
  // per record. The inputs 3 and 0x1000000 both come out as 1.
  for (const auto& [in, out] : cases) EXPECT_EQ(ConvertOldSourceBit(in), out) << in;
}

}  // namespace
