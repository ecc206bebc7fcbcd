// The image file reader: round trips, legacy revisions and packings, and
// hostile files.
#include <algorithm>

#include "base/image_file_support.h"

namespace {

class ImageFileRead : public ImageFileTest {
 protected:
  // A stored header of the given revision, as a legacy file would hold it.
  static Bytes LegacyHeader(i16 rev, int n, u8 bits, u8 packing) {
    // The record is built in today's layout and then cut to the header length of the revision, so
    // pixels appended by a test follow directly behind it.
    ImageHeaderType h;
    InitImageHeader(&h, n, n);
    h.RevNo = rev;
    h.SubRevNo = 0;
    h.bitsPerPixel = bits;
    h.packing = packing;
    h.imtype = 0;
    std::snprintf(reinterpret_cast<char*>(&h) + 2, 26, "%s", "C:\\OLD\\A.IMG");
    const u8* b = reinterpret_cast<const u8*>(&h);
    return Bytes(b, b + LegacyHeaderBytes(rev));
  }

  // 4-bit delta coding of one row of 8-bit levels (values level << shift).
  static void EncodeRow(Bytes& out, const std::vector<u8>& levels) {
    // A row starts with one whole level, so it must not be empty. The levels after it are coded as
    // nibbles relative to their left neighbour.
    out.push_back(levels[0]);
    std::vector<u8> nibbles;
    for (std::size_t x = 1; x < levels.size(); ++x) {
      const int d = int(levels[x]) - int(levels[x - 1]);
      // Differences from -7 to 7 become the nibbles 1 to 15, which leaves 0 free as the escape. A
      // step from 10 to 200 does not fit and is written as 0, 12, 8, because 200 is 0xC8.
      if (d >= -7 && d <= 7) {
        nibbles.push_back(static_cast<u8>(d + 8));
      } else {
        nibbles.push_back(0);
        nibbles.push_back(levels[x] >> 4);
        nibbles.push_back(levels[x] & 15);
      }
    }
    // The first nibble goes into the high half of a byte. An odd count is filled up with a zero
    // nibble, so the next row starts on a whole byte.
    for (std::size_t i = 0; i < nibbles.size(); i += 2) {
      out.push_back(
          static_cast<u8>(nibbles[i] << 4 | (i + 1 < nibbles.size() ? nibbles[i + 1] : 0)));
    }
  }
  static std::vector<u8> Levels(int n, int y) {
    std::vector<u8> row(static_cast<std::size_t>(n));
    // The steps between neighbours grow along the row: from x = 10 to 11 the level rises by 7,
    // from 11 to 12 by 8. Rows of 32 levels therefore use both the short differences and the
    // escape.
    for (int x = 0; x < n; ++x) row[x] = static_cast<u8>((x * x / 3 + 5 * y) & 0xFF);
    return row;
  }

  ImageHeaderType* LoadOk(const std::string& name) {
    // A failed check here does not stop the test, since the function has to return a pointer. A
    // failed load leaves the earlier item current, so a non-null result alone does not prove
    // success.
    EXPECT_EQ(loadImage(Path(name).c_str(), false, true, true), 0) << name;
    return GetCurrentData();
  }

  // A 64 x 64 file with every section, passed over by the reader when no
  // owner has registered; `cuts` gets the section boundaries.
  Bytes FileWithAllSections(std::vector<std::size_t>* cuts) {
    ImageHeaderType* im = PatternImage(64);
    EXPECT_EQ(saveTiffImage(im, Path("base.tif").c_str(), 0), 0);
    Bytes f = Read("base.tif");
    // These offsets lie at the edges of the fixed parts: the header starts at 10 and the pixels at
    // 7124. The last two are the final pixel byte and the end of the pixels.
    cuts->insert(cuts->end(), {0, 9, 10, 902, 6099, 7123, 7124, f.size() - 1, f.size()});
    // Fields of the header sit 10 bytes further on in the file, hence the 10 in each of these
    // offsets. Each flag is set together with the data it announces, and the sections are appended
    // in the order in which the reader expects them.
    PutLeAt<u32>(f, 10 + 686, 1);  // FFT data
    f.resize(f.size() + 64 * 64 * 8, 0x11);
    cuts->push_back(f.size());
    PutLeAt<u32>(f, 10 + 702, 1);  // mapping set: 2 images of 64 x 64
    // The section has a head of 390 bytes, 165 bytes for each image and then two bytes per pixel:
    // 390 + 330 + 16384 = 17104 bytes. The count and the two sides are written into the head at 2,
    // 4 and 6.
    Bytes map(390 + 2 * 165 + 2 * 64 * 64 * 2, 0x22);
    PutLeAt<i16>(map, 2, 2);
    PutLeAt<i16>(map, 4, 64);
    PutLeAt<i16>(map, 6, 64);
    f.insert(f.end(), map.begin(), map.end());
    cuts->push_back(f.size());
    PutLeAt<i16>(f, 10 + 2764, 2);  // two reference spectra of 16 points
    for (int s = 0; s < 2; ++s) {
      ImageHeaderType spec;
      InitImageHeader(&spec, 16, 1);
      spec.kind = kKindCurve;
      const u8* b = reinterpret_cast<const u8*>(&spec);
      f.insert(f.end(), b, b + 6090);
      // This cut falls 100 bytes into the spectrum record, so a record that is only partly present
      // is tested as well as missing points.
      cuts->push_back(f.size() - 6090 + 100);
      f.resize(f.size() + 16 * 8, 0x33);
      cuts->push_back(f.size());
    }
    PutLeAt<u32>(f, 10 + 3392, 1);  // LMC block
    f.resize(f.size() + 64 * 64 * 74, 0x44);
    return f;
  }
};

TEST_F(ImageFileRead, SavedImageLoadsBackIdenticalAfterTheCurrentItem) {
  ImageHeaderType* first = PatternImage(16);
  ImageHeaderType* im = PatternImage(256);
  // Loading puts the file's own path into the record. With the same path stored beforehand, the
  // whole headers can be compared byte by byte.
  std::snprintf(im->path, sizeof im->path, "%s", Path("r.tif").c_str());
  im->DisplayMode = 2;
  ASSERT_EQ(saveTiffImage(im, Path("r.tif").c_str(), 0), 0);
  // Both images are in the list and the second is current. Going back to the first makes the place
  // of insertion visible: the loaded item must land between the two.
  SetCurrentData(first);
  ImageHeaderType* back = LoadOk("r.tif");
  ASSERT_NE(back, nullptr);
  EXPECT_NE(back, im);
  EXPECT_EQ(first->next, back);  // inserted after the current item
  EXPECT_EQ(back->next, im);
  EXPECT_EQ(std::memcmp(back, im, 6090), 0);
  EXPECT_EQ(std::memcmp(back->pixelData, im->pixelData, 256 * 256 * 2), 0);
  EXPECT_NE(ReadFile(kLogFile).find("Load " + Path("r.tif")), std::string::npos);
}

TEST_F(ImageFileRead, EightBitFileLoadsAsHighBytes) {
  ImageHeaderType* im = PatternImage(64);
  ASSERT_EQ(saveTiffImage(im, Path("e.tif").c_str(), 1), 0);
  ImageHeaderType* back = LoadOk("e.tif");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->bitsPerPixel, 8);
  for (int i = 0; i < 64 * 64; ++i) ASSERT_EQ(back->pixelData[i], im->pixelData[i] & 0xFF00) << i;
}

TEST_F(ImageFileRead, Revision303HeaderOf902BytesWithEightBitPixels) {
  Bytes f = LegacyHeader(303, 64, 0, 0);
  // The bytes run from 1 to 251 and are never zero. Pixels wrongly read as part of the header
  // would therefore show up in the fields that are expected to be zero below.
  for (int i = 0; i < 64 * 64; ++i) f.push_back(static_cast<u8>(i % 251 + 1));
  Write("old.img", f);
  ImageHeaderType* im = LoadOk("old.img");
  ASSERT_NE(im, nullptr);
  EXPECT_EQ(im->RevNo, 700);
  EXPECT_EQ(im->SubRevNo, 42);
  EXPECT_EQ(im->kind, 1u);
  EXPECT_EQ(im->source, 1u);
  EXPECT_STREQ(im->path, Path("old.img").c_str());
  // The pixels that followed the short header are not taken as header.
  EXPECT_EQ(im->lockInSensitivity, 0.0);
  EXPECT_EQ(im->xAxisTitle[0], 0);
  for (int i = 0; i < 64 * 64; ++i) ASSERT_EQ(im->pixelData[i], (i % 251 + 1) << 8) << i;
}

TEST_F(ImageFileRead, PackedLegacyFilesExpand) {
  const int n = 32;
  // 4-bit delta rows of a 16-bit file (packing 9: shift 8), header of 6090.
  Bytes f = LegacyHeader(405, n, 16, 9);
  for (int y = 0; y < n; ++y) EncodeRow(f, Levels(n, y));
  Write("delta16.img", f);
  // The same rows in a 902-byte 8-bit file (packing 1: shift 8).
  Bytes g = LegacyHeader(103, n, 0, 1);
  for (int y = 0; y < n; ++y) EncodeRow(g, Levels(n, y));
  Write("delta8.img", g);
  // One bit per pixel.
  Bytes b = LegacyHeader(500, n, 16, 16);
  for (int i = 0; i < n * n / 8; ++i) b.push_back(static_cast<u8>(i * 37));
  Write("bits.img", b);

  for (const char* name : {"delta16.img", "delta8.img"}) {
    ImageHeaderType* im = LoadOk(name);
    ASSERT_NE(im, nullptr) << name;
    EXPECT_EQ(im->bitsPerPixel, 16) << name;  // revision 103 is upgraded to 16 bits
    for (int y = 0; y < n; ++y) {
      const std::vector<u8> want = Levels(n, y);
      for (int x = 0; x < n; ++x) ASSERT_EQ(im->pixelData[y * n + x], want[x] << 8) << name;
    }
  }
  ImageHeaderType* im = LoadOk("bits.img");
  ASSERT_NE(im, nullptr);
  for (int i = 0; i < n * n; ++i) {
    // The lowest bit of a byte is the leftmost pixel. Byte 1 is 37, binary 00100101, so of the
    // pixels 8 to 15 only 8, 10 and 13 are set to 65535.
    const bool set = (static_cast<u8>((i / 8) * 37) >> (i % 8)) & 1;
    ASSERT_EQ(im->pixelData[i], set ? 65535 : 0) << i;
  }
}

TEST_F(ImageFileRead, EveryEntryOfTheUpgradeLadderLoads) {
  // (101 and 102 are ladder entries of spectra; no image file starts so.)
  const i16 revisions[] = {0,   100, 103, 104, 105, 200, 201, 204, 205, 206, 300, 301,
                           303, 304, 306, 307, 310, 400, 401, 404, 405, 406, 407, 500,
                           501, 510, 511, 520, 600, 603, 604, 605, 606, 607, 700};
  for (i16 rev : revisions) {
    // Revisions up to 103 are written with one byte per pixel, so 16 x 16 pixels take 256 bytes;
    // later ones take 512. After loading, the fill 0x5A is the high byte alone in the first case
    // and both bytes in the second.
    Bytes f = LegacyHeader(rev, 16, rev <= 103 ? 0 : 16, 0);
    f.resize(f.size() + (rev <= 103 ? 256 : 512), 0x5A);
    Write("ladder.img", f);
    ImageHeaderType* im = LoadOk("ladder.img");
    ASSERT_NE(im, nullptr) << rev;
    EXPECT_EQ(im->RevNo, 700) << rev;
    EXPECT_EQ(im->SubRevNo, 42) << rev;
    EXPECT_EQ(im->kind, 1u) << rev;
    EXPECT_EQ(im->bitsPerPixel, 16) << rev;
    EXPECT_EQ(im->pixelData[255], rev <= 103 ? 0x5A00 : 0x5A5A) << rev;
  }
  // Revisions the ladder does not know are refused, not misread.
  Write("unknown.img", LegacyHeader(150, 16, 16, 0));
  ExpectRejected("unknown.img", "Data has invalid revision number for operation");
}

TEST_F(ImageFileRead, SectionsWithoutReadersArePassedOverAndReported) {
  RegisterImageFileSection(ImageFileSection::kFftBlock, nullptr);
  std::vector<std::size_t> cuts;
  Write("all.tif", FileWithAllSections(&cuts));
  ImageHeaderType* im = LoadOk("all.tif");
  ASSERT_NE(im, nullptr);
  // The file announces these sections, but nothing was attached. The loaded record must have its
  // marks cleared, or later code would take them for data that is present.
  EXPECT_EQ(im->fftData, 0u);
  EXPECT_EQ(im->mappingSet, 0u);
  EXPECT_EQ(im->nSPSRefData, 0);
  EXPECT_EQ(im->LMCThresholdHitDataPtr, 0u);
  for (const char* what : {"FFT data", "SPS mapping data", "SPS reference spectra"}) {
    EXPECT_EQ(Errors(std::string("Program error - loadImage: ") + what + " not read"), 1u) << what;
  }
  // Image alone: nothing is read or reported.
  ASSERT_EQ(loadImage(Path("all.tif").c_str(), true, false, true), 0);
  // The log still holds the one line from the first load; a report by the second would have made
  // it two.
  EXPECT_EQ(Errors("Program error - loadImage: FFT data"), 1u);
}

// Reference spectra of the file finder's thumbnails: the image alone is
// loaded, but the spectra are read from behind the other sections.
i32 g_spectraRead = 0;
// The reader is called with the file standing at the first spectrum record and has to take as many
// as the header announces. After each record it skips 8 bytes per point, 128 for the 16 points
// used here. A short read or a failed seek returns false.
bool CountSpectra(std::FILE* f, ImageHeaderType* im) {
  g_spectraRead = 0;
  for (i32 i = 0; i < im->nSPSRefData; ++i) {
    ImageHeaderType spec;
    if (std::fread(&spec, 1, 6090, f) != 6090) return false;
    if (std::fseek(f, spec.nx * 8, SEEK_CUR) != 0) return false;
    ++g_spectraRead;
  }
  return true;
}
// Nothing is attached, so releasing only clears the count.
void ForgetSpectra(ImageHeaderType* record) { record->nSPSRefData = 0; }
// The table is registered by address and has to outlive the test body, because the fixture's
// TearDown erases the items before it removes the sections.
const ImageFileSectionIo kCountSpectraIo{nullptr, CountSpectra, ForgetSpectra, nullptr};

TEST_F(ImageFileRead, FileFinderKeepsTheReferenceSpectraOfAnImageAlone) {
  RegisterImageFileSection(ImageFileSection::kRefSpectra, &kCountSpectraIo);
  std::vector<std::size_t> cuts;
  Write("all.tif", FileWithAllSections(&cuts));
  SetFileFinderLoading(true);
  const i32 rc = loadImage(Path("all.tif").c_str(), true, false, true);
  // The switch stays on until it is turned off, so this comes before the assertion: a failed load
  // would otherwise leave the function early and pass the setting on to later tests.
  SetFileFinderLoading(false);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(g_spectraRead, 2);
  ImageHeaderType* im = GetCurrentData();
  EXPECT_EQ(im->nSPSRefData, 2);
  EXPECT_EQ(im->fftData, 0u);
  EXPECT_EQ(im->mappingSet, 0u);
  EXPECT_EQ(im->LMCThresholdHitDataPtr, 0u);
  EXPECT_EQ(Errors("Program error - loadImage"), 0u);  // nothing was left unread by mistake
}

TEST_F(ImageFileRead, TruncatedFilesAreRejectedAtEveryBoundary) {
  std::vector<std::size_t> cuts;
  const Bytes full = FileWithAllSections(&cuts);
  SetCurrentData(GetDataListHead());
  // A file that ends inside the FFT block keeps its image without FFT data
  // and without the sections behind it.
  const std::size_t fftStart = 7124 + 64 * 64 * 2, fftEnd = fftStart + 64 * 64 * 8;
  for (std::size_t cut : cuts) {
    if (cut >= full.size()) continue;
    // Each boundary is tried exactly and one byte earlier, which tells a missing section from one
    // that lacks its last byte. At 0 there is no earlier byte, so 0 is used twice.
    for (std::size_t at : {cut, cut > 0 ? cut - 1 : 0}) {
      Write("cut.tif", Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(at)));
      SCOPED_TRACE(at);
      // The pixels end at 15316 and the FFT block at 48084. A cut at 15315 loses a pixel byte and
      // is rejected, while 15316 and 48083 keep the image. At 48084 the FFT block is whole but the
      // mapping set is missing, which is rejected again.
      if (at < fftStart || at >= fftEnd) {
        ExpectRejected("cut.tif", "Data file too short");
        continue;
      }
      // The log grows with each turn of the loop, so only the increase by one is checked.
      const std::size_t before = Errors("Data file too short");
      ImageHeaderType* im = LoadOk("cut.tif");
      ASSERT_NE(im, nullptr);
      EXPECT_EQ(Errors("Data file too short"), before + 1);
      EXPECT_EQ(im->fftData, 0u);
      EXPECT_EQ(im->mappingSet, 0u);
      EXPECT_EQ(im->nSPSRefData, 0);
    }
  }
}

TEST_F(ImageFileRead, CorruptHeadersAreRejected) {
  ImageHeaderType* im = PatternImage(64);
  ASSERT_EQ(saveTiffImage(im, Path("good.tif").c_str(), 0), 0);
  const Bytes good = Read("good.tif");
  // Offsets below 10 damage the head of the file, the others a field of the stored header. The
  // value is 64 bits wide so that one table can serve all three widths, and it is narrowed when
  // written.
  struct Case {
    const char* what;
    std::size_t at;
    int width;  // 1, 2 or 4 bytes
    i64 value;
    const char* error;
  } cases[] = {
      {"bits per pixel", 10 + 701, 1, 12, "Invalid header"},
      {"width", 10 + 82, 2, 100, "Invalid header"},
      {"height", 10 + 84, 2, 32, "Invalid header"},
      {"packing shift", 10 + 700, 1, 200, "Invalid header"},
      {"revision too new", 10, 2, 701, "Invalid header"},
      {"revision unknown", 10, 2, 150, "Data has invalid revision number for operation"},
      {"pixel gap 1025", 8, 2, 1025, "Invalid header"},
      {"directory in the head", 4, 4, 0, "Invalid header"},
      {"directory past the end", 4, 4, 0x7FFFFFF0, "Data file too short"},
      {"mapping set flagged, none there", 10 + 702, 4, 1, "Data file too short"},
      {"LMC block without a set", 10 + 3392, 4, 1, "Invalid header"},
      {"kind of no item", 10 + 1998, 4, 0, "Invalid header"},
      {"spectrum kind", 10 + 1998, 4, kKindCurve, "Invalid header"},
  };
  for (const auto& c : cases) {
    Bytes f = good;
    if (c.width == 1) f[c.at] = static_cast<u8>(c.value);
    if (c.width == 2) PutLeAt<i16>(f, c.at, static_cast<i16>(c.value));
    if (c.width == 4) PutLeAt<u32>(f, c.at, static_cast<u32>(c.value));
    Write("bad.tif", f);
    SCOPED_TRACE(c.what);
    ExpectRejected("bad.tif", c.error);
  }

  // Counts inside the sections.
  std::vector<std::size_t> cuts;
  const Bytes all = FileWithAllSections(&cuts);
  const std::size_t map = 7124 + 64 * 64 * 2 + 64 * 64 * 8;
  // With the mapping set starting at 48084 and taking 17104 bytes, the first spectrum record
  // starts at 65188. These sums must follow the layout built by FileWithAllSections, or the damage
  // would land in another field.
  const std::size_t spec = map + 390 + 2 * 165 + 2 * 64 * 64 * 2;
  struct Count {
    const char* what;
    std::size_t at;
    i16 value;
  } counts[] = {{"spectrum points 20000", spec + 82, 20000}, {"spectrum revision", spec, 900}};
  for (const auto& c : counts) {
    Bytes f = all;
    PutLeAt<i16>(f, c.at, c.value);
    Write("bad.tif", f);
    SCOPED_TRACE(c.what);
    ExpectRejected("bad.tif", "Invalid header");
  }
  // A mapping section whose count or sides are out of range cannot be
  // located past: the image is kept without it and the sections behind it.
  const Count mapping[] = {{"mapping images 5000", map + 2, 5000},
                           {"mapping images -1", map + 2, -1},
                           {"mapping side 17", map + 4, 17}};
  for (const auto& c : mapping) {
    Bytes f = all;
    PutLeAt<i16>(f, c.at, c.value);
    Write("bad.tif", f);
    SCOPED_TRACE(c.what);
    const std::size_t errors = Errors("Invalid header");
    // The load has to succeed here although an error is logged, so ExpectRejected cannot be used.
    ASSERT_EQ(loadImage(Path("bad.tif").c_str(), false, false, true), 0);
    EXPECT_EQ(Errors("Invalid header"), errors + 1);
    EXPECT_EQ(GetCurrentData()->mappingSet, 0u);
    EXPECT_EQ(GetCurrentData()->nSPSRefData, 0);
    EXPECT_EQ(GetCurrentData()->LMCThresholdHitDataPtr, 0u);
  }
}

TEST_F(ImageFileRead, MissingFileAndForeignBytes) {
  ExpectRejected("missing.tif", "Unable to open file");
  // Twelve bytes are far fewer than a header needs, yet the expected error concerns the content. A
  // real file cut to 9 or 10 bytes is reported as too short instead.
  Write("text.tif", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'});
  ExpectRejected("text.tif", "Invalid header");
}

}  // namespace
