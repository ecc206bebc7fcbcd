// The frame-store exports as the host calls them: opening and replaying
// frame stores, drag and drop of items between windows, the window save.
#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/cits_data_set.h"
#include "base/data_items.h"
#include "base/image_header.h"
#include "base/memory.h"
#include "display/display_test_support.h"
#include "display/spectrum_plot.h"
#include "vorlan/proclib_display.h"

namespace {

// Calls the exports against real items, frame stores and registered windows, and checks results,
// return codes and the log. For drag and drop, the pick-up describes the current item in a record
// of pointers and sizes: the header first, then its pixels or curve, then a mapping set or FFT
// handle with the data blocks. The drop checks that record, builds an independent item after the
// current one and makes it current. A drop that fails must leave both the list and the current
// item as they were.
class FrameStoreExports : public DisplayTest {
 protected:
  // Items sit in a list shared by the whole process, so they are erased here or they would show up
  // in the next test's counts. The head is read afresh each time because the previous one is gone.
  void TearDown() override {
    while (GetDataListHead() != nullptr) EraseCurrentData(GetDataListHead());
    SetCurrentData(nullptr);
    DisplayTest::TearDown();
  }

  static ImageHeaderType* Spectrum(int n) {
    ImageHeaderType* im = NewDataItem(GetLastDataItem());
    InitImageHeader(im, n, 1);
    im->kind = kKindCurve;
    im->specData = AllocateSpecMem(n);
    // A curve of n points holds 2n floats, which is why 100 points are 800 bytes in the pick-up
    // checks.
    for (int i = 0; i < 2 * n; ++i) im->specData[i] = static_cast<f32>(i) * 0.5f;
    SetCurrentData(im);
    return im;
  }
  static ImageHeaderType* Image(int n) {
    ImageHeaderType* im = NewDataItem(GetLastDataItem());
    InitImageHeader(im, n, n);
    im->kind = kKindImage;
    EXPECT_TRUE(AllocImageData(im));
    // Pixels differ from one another, so a shifted or partial copy cannot pass the memory
    // comparison; the largest, 1023 x 7 = 7161 for n = 32, still fits 16 bits.
    for (int i = 0; i < n * n; ++i) im->pixelData[i] = static_cast<u16>(i * 7);
    SetCurrentData(im);
    return im;
  }
  static int Items() {
    int n = 0;
    for (ImageHeaderType* im = GetDataListHead(); im; im = im->next) ++n;
    return n;
  }
  bool Reported(const std::string& text) const {
    for (const std::string& e : Errors())
      if (e.find(text) != std::string::npos) return true;
    return false;
  }

  // Points into the picked item and copies nothing, so that item has to stay alive until the drop.
  VFSPickUpType pick_{};
};

TEST_F(FrameStoreExports, ClipLineExportClipsInPlaceAndIgnoresNullArguments) {
  // The diagonal crosses the rectangle from corner to corner, and the result ends at 10, so the
  // right and bottom edges count as inside.
  int a = -10, b = -10, c = 20, d = 20;
  const vorlan::platform::Rect r{0, 0, 10, 10};
  dl_clip_line_cohen_sutherlandI(&a, &b, &c, &d, &r);
  EXPECT_EQ((std::vector<int>{a, b, c, d}), (std::vector<int>{0, 0, 10, 10}));
  dl_clip_line_cohen_sutherlandI(&a, &b, &c, &d, nullptr);
  dl_clip_line_cohen_sutherlandI(nullptr, &b, &c, &d, &r);
  EXPECT_EQ((std::vector<int>{a, b, c, d}), (std::vector<int>{0, 0, 10, 10}));
}

TEST_F(FrameStoreExports, OpenRefusesMissingBuffersAndNumbersAlreadyOpen) {
  EXPECT_EQ(dl_VFS_open_vfs(nullptr, 3, 0), 1);
  const VFSBufferPairType no_index{nullptr, rgb_.data()};
  EXPECT_EQ(dl_VFS_open_vfs(&no_index, 3, 0), 1);
  EXPECT_EQ(FindVFS(3), nullptr);

  // Without true colour a missing RGB buffer is accepted; only the index buffer is required.
  const VFSBufferPairType pair{index_.data(), nullptr};
  EXPECT_EQ(dl_VFS_open_vfs(&pair, 3, 0), 0);
  EXPECT_EQ(CurrentVFS(), FindVFS(3)) << "the first frame store opened becomes current";
  EXPECT_EQ(dl_VFS_open_vfs(&pair, 3, 0), 1);
  const std::vector<std::string> errors = Errors();
  // The successful open logs nothing. The three entries are the null pair, the missing index
  // buffer and the number already open, the last reported under another name than the first.
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_NE(errors[0].find("dl_VFS_open_vfs 3 "), std::string::npos);
  EXPECT_NE(errors[2].find("VFS_open_vfs 3"), std::string::npos);

  dl_VFS_close_vfs(3);
  EXPECT_EQ(FindVFS(3), nullptr);
}

TEST_F(FrameStoreExports, TrueColourWithoutRgbBufferIsReportedAndNeverWritesPastTheHosts) {
  SetTrueColourFlag(true);
  const VFSBufferPairType pair{index_.data(), nullptr};
  // The open still succeeds. The frame store must then have a 24-bit buffer of its own, since
  // three bytes a pixel would run past the end of a buffer made for one.
  EXPECT_EQ(dl_VFS_open_vfs(&pair, 1, 0), 0);
  EXPECT_TRUE(Reported("dl_VFS_open_vfs TrueRGB 1"));
  VFSType* vfs = FindVFS(1);
  ASSERT_NE(vfs, nullptr);
  EXPECT_NE(vfs->rgbBuffer, nullptr);
  EXPECT_NE(vfs->rgbBuffer, index_.data()) << "the index buffer is never the 24-bit one";
}

TEST_F(FrameStoreExports, RedrawReplaysTheNamedListAtTheWindowSizeAndKeepsTheCurrent) {
  vorlan::platform::SurfaceWindow window(512, 512);
  vorlan::platform::RegisterWindow(77, &window);
  const VFSBufferPairType first{index_.data(), nullptr};
  std::vector<u8> other(512 * 512);
  const VFSBufferPairType second{other.data(), nullptr};
  ASSERT_EQ(dl_VFS_open_vfs(&first, 1, 77), 0);
  ASSERT_EQ(dl_VFS_open_vfs(&second, 2, 77), 0);
  // Drawing is recorded in the current frame store, so the line below belongs to number 1 and
  // number 2 stays empty.
  dl_VFS_set_current_vfs(1);
  BeginFrameDrawing();  // record only
  CurrentVFS()->displayList->DrawLine(0, 0, 511, 0, 0x0000FF, 1);
  EndFrameDrawing();

  // The target is half the window's 512 pixels each way, so the line's end at 511 has to arrive at
  // 255.
  vorlan::platform::DeviceContext dc(256, 256);
  const VFSRectType rect{0, 0, 255, 255};
  dl_RedrawVFS(&rect, &dc, 1);
  ASSERT_EQ(dc.Journal().size(), 1u);
  EXPECT_EQ(dc.Journal()[0].kind, vorlan::platform::DrawOp::kLine);
  EXPECT_EQ(dc.Journal()[0].x1, 255) << "scaled to the half-size window";

  dc.ClearJournal();
  // Number 1 is still current here, so an empty journal shows that the replay goes by the number
  // passed in.
  dl_RedrawVFS(&rect, &dc, 2);
  EXPECT_TRUE(dc.Journal().empty()) << "frame store 2 has drawn nothing";
  dl_RedrawVFS(&rect, &dc, 9);
  EXPECT_TRUE(Reported("dl_RedrawVFS VFSno=9"));
  EXPECT_EQ(CurrentVFS(), FindVFS(1));
  // The registry holds the address of a local window, so the entry must go before the window does.
  vorlan::platform::UnregisterWindow(77);
}

TEST_F(FrameStoreExports, PickUpOutsideTheFrameTakesTheCurrentItem) {
  ImageHeaderType* spectrum = Spectrum(100);
  // One point is negative and the other lies beyond the 512-pixel frame; both count as outside.
  for (auto [x, y] : {std::pair{-1, -1}, std::pair{600, 10}}) {
    // Filling the record with 0xAB shows that the pick-up clears all it does not use, up to the
    // far entry 4100, and does not rely on the caller for it.
    std::memset(&pick_, 0xAB, sizeof pick_);
    ASSERT_EQ(dl_VFS_pickup_image(x, y, &pick_), 0);
    EXPECT_EQ(pick_.pointers[0], spectrum);
    EXPECT_EQ(pick_.sizes[0], 6090u);
    EXPECT_EQ(pick_.sizes[1], 800u);
    EXPECT_EQ(pick_.pointers[1], spectrum->specData);
    EXPECT_EQ(pick_.sizes[2], 0u) << "entries not used are cleared";
    EXPECT_EQ(pick_.pointers[4100], nullptr);
  }
  SetCurrentData(nullptr);
  EXPECT_EQ(dl_VFS_pickup_image(-1, -1, &pick_), 1);
}

TEST_F(FrameStoreExports, SpectrumAndImageWithFftSurviveTheDrop) {
  vorlan::platform::SurfaceWindow window(512, 512);
  vorlan::platform::RegisterWindow(78, &window);
  const VFSBufferPairType pair{index_.data(), nullptr};
  ASSERT_EQ(dl_VFS_open_vfs(&pair, 1, 78), 0);
  dl_VFS_set_current_vfs(1);

  ImageHeaderType* spectrum = Spectrum(100);
  // The plot settings are read before and after because dropping a curve must not replace those in
  // use.
  wint_PlotParamType before{}, after{};
  GetSpecPlotSettings(&before);
  ASSERT_EQ(dl_VFS_pickup_image(-1, -1, &pick_), 0);
  ASSERT_EQ(dl_VFS_drop_image(&pick_), 0);
  GetSpecPlotSettings(&after);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << "the plot keeps the settings";
  ImageHeaderType* copy = GetCurrentData();
  ASSERT_NE(copy, spectrum);
  EXPECT_EQ(copy->prev, spectrum) << "made after the current item";
  EXPECT_EQ(copy->nx, 100);
  EXPECT_EQ(copy->kind, kKindCurve);
  ASSERT_NE(copy->specData, spectrum->specData);
  EXPECT_EQ(std::memcmp(copy->specData, spectrum->specData, 800), 0);

  ImageHeaderType* image = Image(16);
  auto* fft = static_cast<MemHandleType*>(emalloc(sizeof(MemHandleType)));
  *fft = MemHandleType{};
  // 256 elements of 8 bytes, a pair of floats each, make the 2048 bytes found in entry 3 below.
  ASSERT_TRUE(AllocateImageMem(16 * 16, 8, fft));
  for (int i = 0; i < 16 * 16 * 2; ++i) static_cast<f32*>(fft->block)[i] = f32(i);
  SetFftData(image, fft);
  ASSERT_EQ(dl_VFS_pickup_image(-1, -1, &pick_), 0);
  EXPECT_EQ(pick_.sizes[1], 512u);
  // The handle travels with size 0 and its data in the next entry, whereas a mapping set gives its
  // own size in this place.
  EXPECT_EQ(pick_.sizes[2], 0u);
  EXPECT_EQ(pick_.pointers[2], fft);
  EXPECT_EQ(pick_.sizes[3], 2048u);
  ASSERT_EQ(dl_VFS_drop_image(&pick_), 0);
  copy = GetCurrentData();
  ASSERT_NE(copy, image);
  ASSERT_NE(copy->pixelData, image->pixelData);
  EXPECT_EQ(std::memcmp(copy->pixelData, image->pixelData, 512), 0);
  ASSERT_NE(copy->fftHandle, nullptr);
  ASSERT_NE(copy->fftHandle, fft) << "the new item owns its own FFT data";
  EXPECT_EQ(copy->fftData, 1u);
  EXPECT_EQ(std::memcmp(copy->fftHandle->block, fft->block, 2048), 0);
  // Two originals and a copy of each.
  EXPECT_EQ(Items(), 4);
  EXPECT_EQ(Errors(), std::vector<std::string>{});
  vorlan::platform::UnregisterWindow(78);
}

TEST_F(FrameStoreExports, MappingSetTravelsWithItsImage) {
  ImageHeaderType* image = Image(8);
  CITSHeaderType* set = AllocateCITSDataSet(3, 8, 8);
  ASSERT_NE(set, nullptr);
  for (int i = 0; i < 3; ++i) {
    CITSRecord(set, i)->Voltage = 0.5f * f32(i);
    auto* plane = static_cast<u16*>(CITSRecord(set, i)->Plane.block);
    // Each plane has its own range, 2000 to 2063 for the last, so planes dropped in the wrong
    // order would be noticed.
    for (int k = 0; k < 64; ++k) plane[k] = u16(1000 * i + k);
  }
  set->Display.Count = 3;
  SetMappingSet(image, set);

  ASSERT_EQ(dl_VFS_pickup_image(-1, -1, &pick_), 0);
  // The set's fixed part and its three records as they lie in memory.
  EXPECT_EQ(pick_.sizes[2], 3u * kCITSRecordBytes + 392);
  EXPECT_EQ(pick_.pointers[2], set);
  // The planes fill entries 3 to 5 with 64 pixels of 2 bytes each, and entry 6 is the first one
  // left empty.
  EXPECT_EQ(pick_.sizes[5], 128u);
  EXPECT_EQ(pick_.sizes[6], 0u);
  ASSERT_EQ(dl_VFS_drop_image(&pick_), 0);
  ImageHeaderType* copy = GetCurrentData();
  ASSERT_NE(copy, image);
  CITSHeaderType* dropped = copy->mappingSetData;
  ASSERT_NE(dropped, nullptr);
  ASSERT_NE(dropped, set) << "the new item owns its own set";
  EXPECT_EQ(dropped->ImageCount, 3);
  EXPECT_EQ(dropped->Display.Count, 3);
  // The copy gets a fresh serial, so the two sets can be told apart although their contents agree.
  EXPECT_NE(dropped->Serial, set->Serial);
  EXPECT_EQ(CITSRecord(dropped, 2)->Voltage, 1.0f);
  EXPECT_EQ(std::memcmp(CITSRecord(dropped, 2)->Plane.block, CITSRecord(set, 2)->Plane.block, 128),
            0);

  // A plane one byte short: no item, no set left behind.
  VFSPickUpType spoilt = pick_;
  // Entry 4 is the middle plane, so the drop fails after other parts of the record were found good
  // and has to undo whatever it has built.
  spoilt.sizes[4] -= 1;
  EXPECT_EQ(dl_VFS_drop_image(&spoilt), 1);
  EXPECT_TRUE(Reported("Unable to paste image"));
  EXPECT_EQ(Items(), 2);
  // A set block that claims less than its fixed part: its image count is
  // not read.
  spoilt = pick_;
  spoilt.sizes[2] = 8;
  EXPECT_EQ(dl_VFS_drop_image(&spoilt), 1);
  EXPECT_EQ(Items(), 2);

  // More images than the record has entries for.
  set->ImageCount = 4098;
  // Failed drops did not move the current item. It is still the copy, whose own count is 3, so
  // this pick-up works and the next, on the original, does not.
  EXPECT_EQ(dl_VFS_pickup_image(-1, -1, &pick_), 0) << "the current item is the copy";
  SetCurrentData(image);
  EXPECT_EQ(dl_VFS_pickup_image(-1, -1, &pick_), 1);
  EXPECT_TRUE(Reported("dl_VFS_pickup_image CITS ni=4098"));
  // A refused pick-up leaves an empty record, not the one filled by the call before.
  EXPECT_EQ(pick_.sizes[0], 0u);
  // The count is put back to the records that exist before TearDown erases the item.
  set->ImageCount = 3;
}

TEST_F(FrameStoreExports, BadDropsAreReportedAndLeaveNoItem) {
  ImageHeaderType* image = Image(16);
  ASSERT_EQ(dl_VFS_pickup_image(-1, -1, &pick_), 0);

  struct Case {
    const char* what;
    // A case damages either the record or a copy of the header that the record is then pointed at,
    // so the item in the list stays intact.
    void (*spoil)(VFSPickUpType&, ImageHeaderType&);
    const char* error;
  };
  static ImageHeaderType header;
  const Case cases[] = {
      {"sub-revision 43",
       [](VFSPickUpType& p, ImageHeaderType& h) {
         h.SubRevNo = 43;
         p.pointers[0] = &h;
       },
       "Data has invalid revision number"},
      {"revision 701",
       [](VFSPickUpType& p, ImageHeaderType& h) {
         h.RevNo = 701;
         p.pointers[0] = &h;
       },
       "Data has invalid revision number"},
      {"pixels one byte short", [](VFSPickUpType& p, ImageHeaderType&) { p.sizes[1] -= 1; },
       "Unable to paste image"},
      {"header size", [](VFSPickUpType& p, ImageHeaderType&) { p.sizes[0] = 6089; },
       "Unable to paste image"},
      {"of no known kind",
       [](VFSPickUpType& p, ImageHeaderType& h) {
         h.kind = 0;
         p.pointers[0] = &h;
       },
       "Unable to paste image"},
      {"FFT said but missing",
       [](VFSPickUpType& p, ImageHeaderType& h) {
         h.fftData = 1;
         p.pointers[0] = &h;
       },
       "Unable to paste image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The log is removed for each case, or a message from an earlier one would satisfy the check.
    std::filesystem::remove(home_ / "VorlanProc310.log");
    VFSPickUpType spoilt = pick_;
    // A fresh copy each round keeps one case's damage out of the next.
    std::memcpy(static_cast<void*>(&header), image, sizeof header);
    c.spoil(spoilt, header);
    EXPECT_EQ(dl_VFS_drop_image(&spoilt), 1);
    EXPECT_EQ(Items(), 1);
    EXPECT_EQ(GetCurrentData(), image);
    EXPECT_TRUE(Reported(c.error));
  }
  EXPECT_EQ(dl_VFS_drop_image(nullptr), 1);
}

TEST_F(FrameStoreExports, SaveWindowWritesTheBitmapBlockAsItIs) {
  const std::string name = "window.bmp";
  // The first four bytes hold 12 in little-endian order, the length of the whole block with those
  // bytes included; the file receives all 12.
  u8 block[12] = {12, 0, 0, 0, 'B', 'M', 1, 2, 3, 4, 5, 6};
  EXPECT_EQ(dl_SaveWindow((home_ / name).c_str(), block, 8, 0, kSaveWindowBitmap), 1);
  EXPECT_EQ(ReadFile(name), std::string(reinterpret_cast<char*>(block), sizeof block));
  EXPECT_TRUE(Errors().empty());

  // The bitmap kind returns 1 for a written file as well as for one that cannot be opened, so only
  // the log tells the two apart.
  EXPECT_EQ(dl_SaveWindow((home_ / "no/such/folder/x.bmp").c_str(), block, 8, 0, kSaveWindowBitmap),
            1);
  EXPECT_TRUE(Reported("Unable to open file"));
  EXPECT_EQ(dl_SaveWindow(name.c_str(), block, 8, 0, static_cast<SaveWindowType>(5)), 1);
  EXPECT_TRUE(Reported("dl_SaveWindow swt=5"));
}

TEST_F(FrameStoreExports, SaveWindowKind2SavesTheCurrentItemForThe3DView) {
  EXPECT_EQ(dl_SaveWindow((home_ / "none.tif").c_str(), nullptr, 24, 0, kSaveWindowTiff), 1);
  EXPECT_TRUE(Reported("No images in memory"));
  EXPECT_FALSE(std::filesystem::exists(home_ / "none.tif"));

  ImageHeaderType* image = Image(32);
  // The name has no extension; the save adds .tif, as the read below shows.
  const std::string name = (home_ / "view").string();
  EXPECT_EQ(dl_SaveWindow(name.c_str(), nullptr, 24, 0, kSaveWindowTiff), 0);
  const std::string file = ReadFile("view.tif");
  ASSERT_GT(file.size(), 10u + 6090u + 32u * 32u * 2u);
  std::uint32_t mode = 0;
  // The header begins 10 bytes into the file and the display mode 2006 bytes into the header.
  // Copying the bytes avoids an unaligned read.
  std::memcpy(&mode, file.data() + 10 + 2006, sizeof mode);
  EXPECT_EQ(mode, 4u) << "the file opens in the 3-D view";
  EXPECT_EQ(image->DisplayMode, 1u) << "the item's own mode is restored";
  // Starting from 1 makes sure that the 0 checked below was really read from the item.
  std::uint16_t shown3D = 1;
  std::memcpy(&shown3D, reinterpret_cast<const u8*>(image) + kView3DShownOffset, sizeof shown3D);
  EXPECT_EQ(shown3D, 0);
}

}  // namespace
