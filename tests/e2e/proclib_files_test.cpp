// proclib's data-item, file and geometry exports as the host calls them: a
// scan opened from its file becomes the current item, an operation makes a
// new item with its history code and log sentence, and the result is saved
// as a data file that opens again.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/cits_data_set.h"
#include "base/image_header.h"
#include "host/host.h"
#include "platform/ui.h"
#include "proc/interface/ap_slots.h"
#include "support/host_run.h"
#include "vorlan/proclib.h"
#include "vorlan/proclib_files.h"
#include "vorlan/proclib_geometry.h"

namespace {

using vorlan::host::Flavour;
using vorlan::host::Host;
namespace ui = vorlan::platform;

// Tests call proclib's exports through this fixture. Each test body goes through Run, which starts
// a host in a child process, and the helpers work on files in home_. The library's state is read
// back only through further exports, the log file and the journal of message boxes.
class ProclibFiles : public HostRunTest<Flavour::kProc> {
 protected:
  ProclibFiles() : HostRunTest("proclib-files") {}
  // The folder must exist before a test begins, because an ofstream makes no missing folders and
  // the helpers that write dumps do not check for a failed open.
  void SetUp() override {
    HostRunTest::SetUp();
    std::filesystem::create_directories(home_);
  }

  // One run of the program in a child process (proclib cannot be unloaded),
  // started with the debug option so that exports trace.
  template <typename Body>
  void Run(Body body) {
    // The host is made and destroyed inside the child, so each Run begins with no items in memory,
    // and whatever the body changes in captured variables is not seen by the parent.
    RunInChild([&] {
      host_ = std::make_unique<Host>();
      // Start gives 0 on success. On failure the body is skipped, since its exports could not be
      // called, and the host's error text becomes the test failure.
      if (host_->Start(Flavour::kProc, "/DBG") == 0)
        body();
      else
        ADD_FAILURE() << "proclib did not start: " << host_->Error();
      host_.reset();
    });
  }

// Looks an export up by its spelled name and gives it the type of its declaration in the headers,
// so the arguments are checked at compile time. The name appears only inside decltype, so the test
// needs no link to the function.
#define EXPORT(name) Export<decltype(&name)>(#name)

  std::string P(const std::string& name) const { return (home_ / name).string(); }

  // A path of exactly `length` characters ending in `suffix`, its folders
  // made (each name stays within the file system's 255 bytes).
  std::string LongPath(std::size_t length, const std::string& suffix) const {
    // Each round adds a slash and 100 letters until at most 150 characters are left for the slash
    // and file name. With a home_ of 40 characters and a length of 300, the folder grows to 141,
    // then 242, leaving 58: a slash, 53 letters and ".tif". The length must exceed that of home_
    // plus the slash and the suffix, because the subtractions are unsigned.
    std::string dir = home_.string();
    while (length - dir.size() > 150) dir += "/" + std::string(100, 'd');
    std::filesystem::create_directories(dir);
    return dir + "/" + std::string(length - dir.size() - 1 - suffix.size(), 'n') + suffix;
  }
  // True when a box showed the catalogue text with the file as its detail.
  bool BoxNames(const std::string& text, const std::string& file) const {
    // Two spaces part the text from the file, and only the start of the box is compared, so
    // anything after the file name is ignored.
    for (const ui::MessageBoxRecord& box : Boxes())
      if (box.text.rfind(text + "  " + file, 0) == 0) return true;
    return false;
  }
  // Reads the whole file at each call, so a search also finds lines that earlier calls in the same
  // run wrote. Lines end in "\r\n", which searches include when the end of a trace matters.
  std::string Log() const { return ReadFile(home_ / "VorlanProc310.log"); }
  // The journal grows until ClearJournal, so a test that counts boxes must clear it first or be
  // sure that none came before. Tests that want the latest box take back().
  std::vector<ui::MessageBoxRecord> Boxes() const { return host_->Ui().Journal(); }

  // A raw dump of an n x n image whose pixel (x, y) is x * 7 + y * 131.
  std::string WriteRaw(const std::string& name, int n) const {
    // For n = 128 no two pixels are equal, as x would have to differ by 131 for a repeat, so a
    // shifted or turned image shows in a comparison. The largest value, 127 * 7 + 127 * 131 =
    // 17526, fits 16 bits.
    std::vector<std::uint16_t> pixels(static_cast<std::size_t>(n) * n);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x)
        pixels[static_cast<std::size_t>(y) * n + x] = static_cast<std::uint16_t>(x * 7 + y * 131);
    // The file is the bare pixels with no header, 2 bytes each: 32768 bytes for n = 128. The
    // stream closes on return, so the data are on disk before the caller passes the path to an
    // export.
    std::ofstream out(home_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(pixels.data()),
              static_cast<std::streamsize>(pixels.size() * 2));
    return P(name);
  }

  // Imports a raw dump and keeps it as an image file, closing the import.
  std::string SavedScan(const std::string& stem, int n) {
    // Type 4 imports the raw dump, and saving as type 1 adds ".tif" to the stem. Call this before
    // opening items a test still needs, because it ends by erasing all of them.
    EXPORT(dl_OpenSTMData)(4, WriteRaw(stem + ".bin", n).c_str());
    EXPECT_NE(EXPORT(dl_GetCurrentImagePtr)(), nullptr);
    EXPECT_EQ(EXPORT(dl_SaveData)(1, P(stem).c_str(), 'x', false), 0);
    // The answer has to be queued before the call that asks; the null current item afterwards
    // proves that the erase went through.
    host_->Ui().QueueAnswer(ui::kIdOk);
    EXPORT(dl_EraseAllData)();
    EXPECT_EQ(EXPORT(dl_GetCurrentImagePtr)(), nullptr);
    return P(stem + ".tif");
  }

  // A copy of nx * ny values, so comparing two results compares contents and not addresses, and
  // the copy outlives the item.
  static std::vector<std::uint16_t> Pixels(const ImageHeaderType* im) {
    return std::vector<std::uint16_t>(im->pixelData, im->pixelData + im->nx * im->ny);
  }
  // The history is a run of one-byte codes ended by a zero, the newest last. The bounded search
  // copes with an array filled to its end, and an empty history gives 0.
  static std::uint8_t LastCode(const ImageHeaderType* im) {
    const std::size_t n = strnlen(reinterpret_cast<const char*>(im->history), sizeof im->history);
    return n ? im->history[n - 1] : 0;
  }
  // Asks for descriptors from index 0 upward until the export returns 4, its result for an index
  // past the last item. With three items, index 3 gives 4 and the count is 3.
  int Items() {
    int n = 0;
    HostString text;
    while (EXPORT(dl_GetDataDescriptor)(static_cast<std::int16_t>(n), &text, 0, 16) != 4) ++n;
    return n;
  }
};

TEST_F(ProclibFiles, OpenRotateSaveAndOpenAgain) {
  Run([&] {
    const std::string scan = SavedScan("scan", 128);
    EXPORT(dl_OpenSTMData)(2, scan.c_str());
    ImageHeaderType* opened = EXPORT(dl_GetCurrentImagePtr)();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->nx, 128);
    // The pixel at x = 3, y = 5 is 21 + 655 = 676; swapped axes would give 5 * 7 + 3 * 131 = 428.
    EXPECT_EQ(opened->pixelData[5 * 128 + 3], 3 * 7 + 5 * 131);
    // Both bits of 0x12 have to be set, so the result is masked and compared with the mask instead
    // of tested for nonzero.
    EXPECT_EQ(EXPORT(dl_IsCurrentDataTypeImage)() & 0x12, 0x12);
    EXPECT_NE(Log().find(">  dl_OpenSTMData: 2 '"), std::string::npos);

    EXPORT(dl_RotateImage90)();
    ImageHeaderType* rotated = EXPORT(dl_GetCurrentImagePtr)();
    ASSERT_NE(rotated, opened);
    EXPECT_EQ(LastCode(rotated), 38);
    EXPECT_NE(Log().find(">  DLL_RotateImage90\r\n"), std::string::npos);
    EXPECT_NE(Log().find("by 90 degrees."), std::string::npos);

    // A save with the question set keeps the name in the item.
    EXPECT_EQ(EXPORT(dl_SaveData)(1, P("rot").c_str(), 'm', true), 0);
    EXPECT_EQ(std::string(rotated->path), P("rot.tif"));
    EXPECT_NE(Log().find(">  dl_SaveData: 1 '" + P("rot.tif") + "' 109\r\n"), std::string::npos);

    EXPORT(dl_OpenSTMData)(1, P("rot.tif").c_str());
    ImageHeaderType* again = EXPORT(dl_GetCurrentImagePtr)();
    ASSERT_NE(again, rotated);
    // The pixels and the history both come back from the file, so the rotation's code 38 is still
    // the last one after reopening.
    EXPECT_EQ(Pixels(again), Pixels(rotated));
    EXPECT_EQ(LastCode(again), 38);
    // The opened scan, its rotation and the reopened file; SavedScan left nothing behind.
    EXPECT_EQ(Items(), 3);

    // Unknown extensions open as image files; a bitmap is refused.
    EXPORT(dl_OpenSTMData)(2, P("picture.bmp").c_str());
    EXPECT_NE(Log().find("OpenSTMData 8"), std::string::npos);
    EXPECT_EQ(Items(), 3);
  });
}

// Each case works on the item the case before it made, so the order of the table matters.
// Interpolate256 takes 128 to 256, Interpolate128 brings it back, and only then can PadTo256Points
// enlarge it, since padding to the size an image already has makes no item. The last case leaves
// 512, which the refused PadTo512Points relies on.
TEST_F(ProclibFiles, GeometryExportsMakeItemsWithTheirCodes) {
  struct Case {
    const char* name;
    const char* trace;
    int code;
    int nx, ny;
  };
  // Some trace texts end in a space. The search adds "\r\n" directly after them, so the space is
  // part of what is checked.
  const Case cases[] = {
      {"dl_ImageMirrorY", "DLL_ImageMirrorY", 28, 128, 128},
      {"dl_ImageMirrorX", "DLL_ImageMirrorX", 29, 128, 128},
      {"dl_RotateImage180", "DLL_RotateImage180 ", 39, 128, 128},
      {"dl_RotateImage270", "DLL_RotateImage270 ", 40, 128, 128},
      {"dl_TransposeImage", "DLL_TransposeImage ", 42, 128, 128},
      {"dl_Interpolate256", "DLL_Interpolate256 ", 44, 256, 256},
      {"dl_Interpolate128", "DLL_Interpolate128 ", 43, 128, 128},
      {"dl_PadTo256Points", "DLL_PadTo256Points ", 72, 256, 256},
      {"dl_Interpolate512", "DLL_Interpolate512 ", 45, 512, 512},
  };
  Run([&] {
    EXPORT(dl_OpenSTMData)(4, WriteRaw("scan.bin", 128).c_str());
    int items = 1;
    for (const Case& c : cases) {
      ImageHeaderType* before = EXPORT(dl_GetCurrentImagePtr)();
      // The name is known only at run time, so the type is spelled out here; every export in the
      // table takes no arguments and returns nothing.
      Export<void (*)()>(c.name)();
      ImageHeaderType* made = EXPORT(dl_GetCurrentImagePtr)();
      ASSERT_NE(made, before) << c.name;
      // A new item is linked directly after the one it was made from.
      EXPECT_EQ(made->prev, before) << c.name;
      EXPECT_EQ(LastCode(made), c.code) << c.name;
      EXPECT_EQ(made->nx, c.nx) << c.name;
      EXPECT_EQ(made->ny, c.ny) << c.name;
      EXPECT_NE(Log().find(std::string(">  ") + c.trace + "\r\n"), std::string::npos) << c.name;
      // One raw import at the start and one more item for each of the nine cases, so the count
      // runs from 2 to 10.
      EXPECT_EQ(Items(), ++items);
    }
    // Padding to a size the image already has is refused: no new item.
    EXPORT(dl_PadTo512Points)();
    EXPECT_EQ(Items(), items);

    // The rotation by an angle and the translation start their picks.
    EXPORT(dl_RotateImageA)();
    EXPORT(dl_ImageTranslate)();
    EXPECT_NE(Log().find(">  DLL_RotateImageA\r\n"), std::string::npos);
    EXPECT_NE(Log().find(">  DLL_ImageTranslate \r\n"), std::string::npos);
  });
}

TEST_F(ProclibFiles, SaveNamesAndExtensions) {
  Run([&] {
    EXPORT(dl_OpenSTMData)(4, WriteRaw("scan.bin", 128).c_str());
    auto save = EXPORT(dl_SaveData);
    // A name without an extension gets the type's own, here ".asc". The next save shows that an
    // extension already in the name is kept, and that type 3 writes only the pixels: 128 * 128 * 2
    // = 32768 bytes.
    EXPECT_EQ(save(5, P("data").c_str(), 0, false), 0);
    EXPECT_TRUE(std::filesystem::exists(home_ / "data.asc"));
    EXPECT_EQ(save(3, P("data.x").c_str(), 0, false), 0);
    EXPECT_EQ(std::filesystem::file_size(home_ / "data.x"), 128u * 128u * 2u);
    // Without the question the item keeps its path.
    const std::string path = EXPORT(dl_GetCurrentImagePtr)()->path;
    EXPECT_EQ(save(1, P("quiet").c_str(), 0, false), 0);
    EXPECT_EQ(std::string(EXPORT(dl_GetCurrentImagePtr)()->path), path);
    // An unknown type gets no extension and is refused by the writer.
    EXPECT_NE(save(12, P("odd").c_str(), 0, false), 0);
    EXPECT_NE(Log().find("dl_SaveData (12)"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(home_ / "odd"));

    // Save and repeat: letters, digits and "_" only; then the host's pick.
    host_->GetScript().QueueAnswer("cancel");
    // The "-" and "." are dropped, so "a-b.c_1" is saved as "abc_1.tif". The file is written
    // before the host is asked for the next item, so a cancelled pick returns 1 but the save
    // stands.
    EXPECT_EQ(EXPORT(dl_pb_SaveDataAndRepeat)(1, "a-b.c_1", 0), 1);
    // A name without folder lands in the product folder.
    EXPECT_TRUE(std::filesystem::exists(home_ / "abc_1.tif"));
    const auto picks = host_->Proc().GetJournal().Calls(vorlan::proc::ap::kSelectDataItem);
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0], "0 8");
    // A pick of index 0 is a real choice, and the export then returns 0.
    host_->GetScript().QueueAnswer("0");
    EXPECT_EQ(EXPORT(dl_pb_SaveDataAndRepeat)(1, "again", 0), 0);
    EXPECT_TRUE(std::filesystem::exists(home_ / "again.tif"));
  });
}

TEST_F(ProclibFiles, ARawFileOfNoImageSizeOffersToSkipItsFirstBytes) {
  Run([&] {
    // 7232 bytes of something else before a 128 x 128 dump: 40000 in all.
    const std::string dump = ReadFile(WriteRaw("dump.bin", 128));
    // The filler is 0xff so that a wrong skip shows: the dump's first pixel is 0, while any filler
    // left in front would read as 65535. 7232 + 32768 gives the 40000 bytes named in the question.
    std::ofstream(home_ / "long.bin", std::ios::binary) << std::string(7232, '\xff') << dump;
    host_->Ui().QueueAnswer(ui::kIdYes);
    EXPORT(dl_OpenSTMData)(4, P("long.bin").c_str());
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "32768 bytes expected for\n128x128 image. 40000 encountered. Ignore first bytes ?");
    const ImageHeaderType* im = EXPORT(dl_GetCurrentImagePtr)();
    ASSERT_NE(im, nullptr);
    ASSERT_EQ(im->nx, 128);
    EXPECT_EQ(Pixels(im)[0], 0);
    EXPECT_EQ(Pixels(im)[128 * 3 + 5], 5 * 7 + 3 * 131);
    EXPECT_EQ(Log().find("Invalid header"), std::string::npos);
  });
}

// The image must load with its pixels intact, one "Invalid header" box must be shown, and the
// mapping data pointer must stay null.
TEST_F(ProclibFiles, AMappingSectionThatCannotBeReadCostsTheSetNotTheImage) {
  Run([&] {
    const std::string scan = SavedScan("scan", 128);
    const std::string image = ReadFile(scan);
    // The saved image with a mapping section of one 16 x 16 plane appended.
    const auto with_set = [&](const std::string& name, i16 size_x, u16 adc_gain) {
      std::string bytes = image;
      const u32 present = 1;
      // Sets the header's mappingSet field to 1 in the file's bytes, so that the loader looks for
      // a section after the image. The header record starts 10 bytes into the file, hence the
      // offset.
      bytes.replace(10 + offsetof(ImageHeaderType, mappingSet), 4,
                    reinterpret_cast<const char*>(&present), 4);
      CITSHeaderType set{};
      set.Revision = 700;
      set.ImageCount = 1;
      set.SizeX = size_x;
      set.SizeY = 16;
      set.Display.Count = 1;
      CITSImageRecordType record{};
      record.AdcGain = adc_gain;
      record.AmpGain = 1;
      // Only the stored part of each structure is appended, 390 bytes of the set header and
      // kCITSStoredRecordBytes of the record, not their sizes in memory. The plane that follows is
      // 16 * 16 * 2 = 512 zero bytes in both files.
      bytes.append(reinterpret_cast<const char*>(&set), 390);
      bytes.append(reinterpret_cast<const char*>(&record), kCITSStoredRecordBytes);
      bytes.append(16 * 16 * 2, '\0');
      std::ofstream(home_ / name, std::ios::binary) << bytes;
      return P(name);
    };
    // Each file has one bad value and keeps the other good, so a refusal can be put down to the
    // gain or to the side alone. Both files are written before the first is opened.
    for (const auto& [what, path] : {std::pair{"ADC gain 0", with_set("gain.tif", 16, 0)},
                                     std::pair{"side 48", with_set("side.tif", 48, 1)}}) {
      SCOPED_TRACE(what);
      // Without this the second case would also count the first one's box.
      host_->Ui().ClearJournal();
      // Null in the first case, as SavedScan erased everything, and the first case's image in the
      // second.
      const ImageHeaderType* before = EXPORT(dl_GetCurrentImagePtr)();
      EXPORT(dl_OpenSTMData)(2, path.c_str());
      const auto boxes = Boxes();
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, "Invalid header");
      const ImageHeaderType* im = EXPORT(dl_GetCurrentImagePtr)();
      ASSERT_NE(im, nullptr);
      EXPECT_NE(im, before);
      EXPECT_EQ(std::string(im->path), path);
      EXPECT_EQ(im->mappingSetData, nullptr);
      EXPECT_EQ(Pixels(im)[128 * 3 + 5], 5 * 7 + 3 * 131);
    }
  });
}

TEST_F(ProclibFiles, DescriptorsNamesAndNavigation) {
  Run([&] {
    EXPORT(dl_OpenSTMData)(4, WriteRaw("first.bin", 128).c_str());
    EXPORT(dl_OpenSTMData)(4, WriteRaw("second.bin", 128).c_str());
    ImageHeaderType* second = EXPORT(dl_GetCurrentImagePtr)();
    std::strcpy(second->title, "terraces");
    HostString text;
    EXPECT_EQ(EXPORT(dl_GetDataDescriptor)(1, &text, 0, 16), 1);
    EXPECT_EQ(std::string(text.c_str()),
              "I:(" + std::to_string(second->itemId) + ") second.  \"terraces\"");
    EXPECT_EQ(EXPORT(dl_GetDataDescriptor)(0, &text, 0, 8), 2);
    EXPECT_EQ(std::string(text.c_str()).rfind("(", 0), 0u);
    // The old text is put in first to show that an index past the end empties the string and does
    // not leave it as it was.
    text.Assign("stale");
    EXPECT_EQ(EXPORT(dl_GetDataDescriptor)(2, &text, 0, 16), 4);
    EXPECT_STREQ(text.c_str(), "");
    // The text may be null when only the result code is wanted.
    EXPECT_EQ(EXPORT(dl_GetDataDescriptor)(1, nullptr, 0, 16), 1);

    // The first flag drops the folder and the second the extension. A null image stands for the
    // current item, which is the second one here.
    auto name = EXPORT(dl_GetImageFileName);
    // A path is handed over whole, however long.
    const std::string deep = "C:\\" + std::string(200, 'd') + "\\scan0001.tif";
    std::strcpy(second->path, deep.c_str());
    name(second, &text, false, false);
    EXPECT_EQ(std::string(text.c_str()), deep);
    std::strcpy(second->path, "C:\\Data\\scan0001.tif");
    name(nullptr, &text, true, true);
    EXPECT_STREQ(text.c_str(), "scan0001");
    name(second, &text, false, true);
    EXPECT_STREQ(text.c_str(), "C:\\Data\\scan0001");
    // A path field that holds a remark and no file path gives an empty name.
    std::strcpy(second->path, "Software generated");
    name(nullptr, &text, true, false);
    EXPECT_STREQ(text.c_str(), "");

    EXPORT(dl_PreviousData1)();
    ImageHeaderType* first = EXPORT(dl_GetCurrentImagePtr)();
    EXPECT_EQ(first->next, second);
    // With the first of two items current, 0x80 is set and 0x20 is clear. Both are in the mask so
    // that the clear bit is checked as well.
    EXPECT_EQ(EXPORT(dl_IsCurrentDataTypeImage)() & (0x20 | 0x80), 0x80);
    EXPORT(dl_SetDataItem)(1);
    EXPECT_EQ(EXPORT(dl_GetCurrentImagePtr)(), second);
    EXPORT(dl_SetDataItem)(7);
    EXPECT_EQ(EXPORT(dl_GetCurrentImagePtr)(), second);
    EXPORT(dl_SetCurrentImagePtr)(first);
    EXPECT_EQ(EXPORT(dl_GetCurrentImagePtr)(), first);

    // Erasing asks first.
    host_->Ui().QueueAnswer(ui::kIdCancel);
    EXPORT(dl_EraseDataNext)();
    EXPECT_EQ(Items(), 2);
    host_->Ui().QueueAnswer(ui::kIdOk);
    EXPORT(dl_EraseDataNext)();
    EXPECT_EQ(Items(), 1);
    EXPECT_EQ(Boxes().back().text, "Close current image ?  ");
    host_->Ui().QueueAnswer(ui::kIdOk);
    EXPORT(dl_EraseDataPrevious)();
    EXPECT_EQ(EXPORT(dl_IsCurrentDataTypeImage)(), 0);
    // No answer is queued because nothing is asked when there are no items; the call only logs.
    EXPORT(dl_EraseDataNext)();
    EXPECT_NE(Log().find("No images in memory"), std::string::npos);
    EXPECT_NE(Log().find(">  DLL_EraseDataPrevious \r\n"), std::string::npos);
  });
}

// A host reads the identifiers of the item it is handed at fixed offsets:
// the group id at 6090, the item id at 6094.
TEST_F(ProclibFiles, HostReadsGroupAndItemIdsAtTheirOffsets) {
  Run([&] {
    EXPORT(dl_OpenSTMData)(4, WriteRaw("first.bin", 128).c_str());
    EXPORT(dl_OpenSTMData)(4, WriteRaw("second.bin", 128).c_str());
    std::uint32_t ids[2] = {};
    for (std::int16_t index : {0, 1}) {
      EXPORT(dl_SetDataItem)(index);
      // The record is read as raw bytes, so a field moved in the structure fails here even if the
      // library and its header still agree. memcpy is needed because 6090 and 6094 are not
      // multiples of 4.
      const auto* record = reinterpret_cast<const unsigned char*>(EXPORT(dl_GetCurrentImagePtr)());
      ASSERT_NE(record, nullptr);
      std::int32_t group = 0;
      std::memcpy(&group, record + 6090, sizeof group);
      std::memcpy(&ids[index], record + 6094, sizeof ids[index]);
      // Both raw imports carry group id -1, while their item ids must differ from each other and
      // match the number shown in the descriptor.
      EXPECT_EQ(group, -1) << index;
      HostString text;
      EXPORT(dl_GetDataDescriptor)(index, &text, 0, 16);
      EXPECT_EQ(std::string(text.c_str()).rfind("I:(" + std::to_string(ids[index]) + ") ", 0), 0u)
          << text.c_str();
    }
    EXPECT_NE(ids[0], ids[1]);
  });
}

// LC_ALL is set in the parent before Run, so the child inherits it when its host starts. Each
// language therefore needs a Run of its own, and the variable is removed at the end so that later
// tests do not inherit the last one.
TEST_F(ProclibFiles, AreaUnitsFollowTheSystemLanguage) {
  const struct {
    const char* locale;
    const char* units;
  } cases[] = {{"en_GB.UTF-8", "\xB2"},
               {"de_DE", "\xB2"},
               {"ko_KR", "\xA9\xF7"},
               {"ja_JP", "^2"},
               {"ru_RU", "^2"}};
  for (const auto& c : cases) {
    ::setenv("LC_ALL", c.locale, 1);
    Run([&] { EXPECT_STREQ(EXPORT(dl_AreaUnits)(), c.units) << c.locale; });
  }
  ::unsetenv("LC_ALL");
}

TEST_F(ProclibFiles, ReplayOfANumberedSeries) {
  Run([&] {
    // The stems are "rep00" to "rep02". Each SavedScan erases all items, so "keep" can only be
    // opened after the loop.
    for (int i = 0; i < 3; ++i) SavedScan("rep0" + std::to_string(i), 128);
    EXPORT(dl_OpenSTMData)(4, WriteRaw("keep.bin", 128).c_str());
    ImageHeaderType* keep = EXPORT(dl_GetCurrentImagePtr)();

    // Given the first file's name, the export returns how many files the series has; the valid
    // indexes are then 0 to 2.
    EXPECT_EQ(EXPORT(dl_ReplayInitialise)(P("rep00.tif").c_str()), 3);
    const FileTimeType stamp = EXPORT(dl_ReplayDisplay)(2);
    EXPECT_NE(stamp.lowDateTime | stamp.highDateTime, 0u);
    // A replayed file is shown without becoming the current item or staying in the list.
    EXPECT_EQ(EXPORT(dl_GetCurrentImagePtr)(), keep);
    EXPECT_EQ(Items(), 1);
    // The indexes just outside 0 to 2 on either side give a zero time and add no item.
    for (int index : {-1, 3}) {
      const FileTimeType none = EXPORT(dl_ReplayDisplay)(index);
      EXPECT_EQ(none.lowDateTime | none.highDateTime, 0u) << index;
    }
    EXPECT_EQ(Items(), 1);

    EXPECT_EQ(EXPORT(dl_ReplayInitialise)(P("none00.tif").c_str()), 0);
    // Index 0 was valid for the earlier series, so the zero time shows that a start that finds no
    // files also ends the old series.
    const FileTimeType none = EXPORT(dl_ReplayDisplay)(0);
    EXPECT_EQ(none.lowDateTime | none.highDateTime, 0u);
  });
}

TEST_F(ProclibFiles, CanOpenFile) {
  Run([&] {
    auto can = EXPORT(dl_CanOpenFile);
    WriteRaw("there.bin", 128);
    // With 1 the file has to exist already; with 0, as below, the question is whether a new file
    // could be made at that path.
    EXPECT_NE(can(P("there.bin").c_str(), 1), 0);
    EXPECT_EQ(can(P("missing.bin").c_str(), 1), 0);
    ASSERT_FALSE(Boxes().empty());
    EXPECT_EQ(Boxes().back().text, P("missing.bin") + " contain an invalid path (exception=2)");
    // Only the bits 0xF0 of the style are compared, so the others may differ.
    EXPECT_EQ(Boxes().back().style & 0xF0u, 0x10u);

    EXPECT_NE(can(P("new.tif").c_str(), 0), 0);
    // The check for a new file leaves no ".dum" file behind.
    EXPECT_FALSE(std::filesystem::exists(home_ / "new.tif.dum"));
    // A file that has the probe's name is the user's: it stays as it was.
    WriteRaw("kept.tif.dum", 64);
    const auto size = std::filesystem::file_size(home_ / "kept.tif.dum");
    EXPECT_NE(can(P("kept.tif").c_str(), 0), 0);
    ASSERT_TRUE(std::filesystem::exists(home_ / "kept.tif.dum"));
    EXPECT_EQ(std::filesystem::file_size(home_ / "kept.tif.dum"), size);
    EXPECT_EQ(can(P("no/such/folder/new.tif").c_str(), 0), 0);
    EXPECT_NE(Boxes().back().text.find("contain an invalid path"), std::string::npos);
  });
}

TEST_F(ProclibFiles, PathsThatDoNotFitAreRefusedNeverCut) {
  Run([&] {
    const std::string scan = SavedScan("scan", 128);
    EXPORT(dl_OpenSTMData)(1, scan.c_str());
    ASSERT_NE(EXPORT(dl_GetCurrentImagePtr)(), nullptr);
    auto save = EXPORT(dl_SaveData);

    // 259 characters with the extension fit: saved, kept and opened again.
    const std::string fits = LongPath(259, ".tif");
    // Cutting the 4 characters of ".tif" gives a stem of 255, and the extension brings it back to
    // exactly 259. The true flag makes the item take the new path, which is compared below.
    EXPECT_EQ(save(1, fits.substr(0, 255).c_str(), 'x', true), 0);
    EXPECT_TRUE(std::filesystem::exists(fits));
    EXPECT_EQ(std::string(EXPORT(dl_GetCurrentImagePtr)()->path), fits);

    // 259 characters before the extension: the name with ".tif" does not
    // fit and nothing is written, neither whole nor cut.
    const std::string stem = LongPath(259, "");
    EXPECT_NE(save(1, stem.c_str(), 'x', true), 0);
    EXPECT_FALSE(std::filesystem::exists(stem));
    EXPECT_FALSE(std::filesystem::exists(stem + ".tif"));
    EXPECT_TRUE(BoxNames("Unable to open file", stem + ".tif"));
    // A refused save leaves the item's path alone even though the flag asked for it to be kept.
    EXPECT_EQ(std::string(EXPORT(dl_GetCurrentImagePtr)()->path), fits);

    // Opening a path over the limit does not load the file its first 259
    // characters name.
    const std::string too_long = LongPath(300, ".tif");
    // A good scan is put where a path cut at 259 characters would point. Without it, a cut path
    // would fail to open too and the test could not tell the two apart. The cut takes 41
    // characters off the file name, so the folder is one LongPath has made.
    std::filesystem::copy_file(scan, too_long.substr(0, 259));
    const int items = Items();
    EXPORT(dl_OpenSTMData)(1, too_long.c_str());
    EXPECT_EQ(Items(), items);
    EXPECT_TRUE(BoxNames("Unable to open file", too_long));

    // A data folder over the limit is refused; the folders stay.
    const std::string folder = EXPORT(dl_GetDataDirectoryName)(2, false);
    EXPORT(dl_SetDataDirectoryName)(std::string(300, 'f').c_str(), "", 2, true);
    EXPECT_EQ(std::string(EXPORT(dl_GetDataDirectoryName)(2, false)), folder);
    EXPECT_EQ(std::string(EXPORT(dl_GetDataDirectoryName)(2, true)), folder);
  });
}

TEST_F(ProclibFiles, OpenAndSaveFailuresNameTheFile) {
  Run([&] {
    EXPORT(dl_OpenSTMData)(2, P("missing.tif").c_str());
    EXPECT_TRUE(BoxNames("Unable to open file", P("missing.tif")));
    EXPORT(dl_OpenSTMData)(3, P("missing.spc").c_str());
    EXPECT_TRUE(BoxNames("Unable to open file", P("missing.spc")));

    EXPORT(dl_OpenSTMData)(4, WriteRaw("scan.bin", 128).c_str());
    const std::string nowhere = P("no/such/folder/scan");
    for (int type : {1, 3, 5}) {
      // Cleared for each type so that exactly one box is counted per failed save. The box is
      // searched for the path without an extension, which fits whatever ending the type adds.
      host_->Ui().ClearJournal();
      EXPECT_NE(EXPORT(dl_SaveData)(type, nowhere.c_str(), 'x', false), 0) << type;
      EXPECT_EQ(Boxes().size(), 1u) << type;
      for (const ui::MessageBoxRecord& box : Boxes())
        EXPECT_NE(box.text.find(nowhere), std::string::npos) << type << ": " << box.text;
    }
    // The log line names the file too.
    EXPECT_NE(Log().find("ERROR : Unable to open file  " + P("missing.tif")), std::string::npos);
  });
}

}  // namespace
