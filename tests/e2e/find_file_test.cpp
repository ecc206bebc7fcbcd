// The file finder as the host drives it: the search settings go in through
// dl_SetFindFileParam, dl_pb_FindFileBuild searches a tree under the
// progress-and-cancel dialog and shows the first page of thumbnails, the
// host pages through the list, reads its entries and points into the page.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "base/image_header.h"
#include "host/display_window.h"
#include "platform/ui.h"
#include "support/host_run.h"
#include "vorlan/proclib_display.h"
#include "vorlan/proclib_files.h"
#include "vorlan/proclib_find_file.h"
#include "vorlan/proclib_report.h"

namespace {

namespace fs = std::filesystem;
namespace ui = vorlan::platform;
using vorlan::host::Flavour;

// The dialog shown during the search, to which a test sends its Cancel.
constexpr int kCancelDialog = 1015;
// The text in that dialog that carries the number of hits.
constexpr int kCancelLine2 = 1036;

// Drives the finder through the library's exported functions alone. A test body starts with
// StartWithWindow, makes its files with Saved, sets the search with SetParam and ends with Finish.
class FindFile : public HostRunTest<Flavour::kProc> {
 protected:
  FindFile() : HostRunTest("find-file") {}

// Takes both the type and the exported name from one identifier, so a call is checked against the
// declaration in the library's header.
#define EXPORT(name) Export<decltype(&name)>(#name)

  // Starts proclib with the finder's window open as frame store 1.
  void StartWithWindow() {
    ASSERT_EQ(host_->Start(Flavour::kProc, ""), 0);
    ASSERT_EQ(vorlan::host::OpenFrameStore(host_->Proc(), Lib(), 1, false), 0);
  }
  // The person leaves the finder: the list and the page's items go, the
  // window closes.
  void Finish() {
    EXPORT(dl_FindFileFinish)();
    // The rule has to be in place before the erase, which asks this question and needs the answer.
    host_->Ui().SetRule("Close all data ?", ui::kIdOk);
    EXPORT(dl_EraseAllData)();
    vorlan::host::CloseFrameStore(host_->Proc(), Lib(), 1);
  }
  const vorlan::host::Library& Lib() { return host_->GetLibrary(Flavour::kProc); }

  // A stored file written by the library from an item dropped into the
  // window: an image with one of three patterns, or a spectrum.
  std::string Saved(const std::string& name, int pattern, bool spectrum = false) {
    ImageHeaderType h{};
    h.RevNo = 700;
    h.SubRevNo = 42;
    h.scanSizeX = h.scanSizeY = 250.0f;
    h.dataAtRaw0 = 0.0f;
    h.dataAtRaw65535 = 10.0f;
    h.createdDate = {15, 6, 2024, 6};
    std::snprintf(h.title, sizeof h.title, "%s", name.c_str());
    // The display table every item the libraries make starts with: a
    // header of zeros would show every pixel black.
    for (int i = 0; i < 256; ++i) h.lut[i] = static_cast<std::uint8_t>(i);
    // Declared outside the branches because pick keeps bare pointers into them, which must stay
    // valid until the item has been dropped.
    std::vector<std::uint16_t> pixels;
    std::vector<float> values;
    VFSPickUpType pick{};
    pick.sizes[0] = 6090;
    pick.pointers[0] = &h;
    const int n = 128;
    if (spectrum) {
      h.nx = 101;
      h.ny = 1;
      h.kind = kKindCurve;
      values.resize(2 * 101);
      // The buffer holds two runs of 101 floats, and both get the same values, which makes the
      // curve a straight line.
      for (int i = 0; i < 101; ++i) values[101 + i] = values[i] = float(i);
      // Counted in bytes: two 4-byte floats for each of the 101 points. The image branch likewise
      // gives two bytes for each pixel.
      pick.sizes[1] = 101 * 8;
      pick.pointers[1] = values.data();
    } else {
      h.nx = h.ny = n;
      h.kind = kKindImage;
      pixels.resize(n * n);
      for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
          const double r = std::hypot(x - 64.0, y - 64.0);
          // Each pattern stays within 16 bits, so the cast below does not wrap: the largest values
          // are 254 * 255 = 64770, 65534 and 50000 + 12700 = 62700.
          const int v = pattern == 0   ? (x + y) * 255
                        : pattern == 1 ? int(32767 + 32767 * std::cos(r / 4))
                                       : ((x / 16 + y / 16) % 2) * 50000 + x * 100;
          pixels[std::size_t(y) * n + x] = std::uint16_t(v);
        }
      pick.sizes[1] = n * n * 2;
      pick.pointers[1] = pixels.data();
    }
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns a string.
    EXPECT_EQ(EXPORT(dl_VFS_drop_image)(&pick), 0);
    const fs::path path = home_ / "seeds" / name;
    fs::create_directories(path.parent_path());
    // The path goes in without an extension; the library appends the one that the return statement
    // adds again for the caller.
    EXPECT_EQ(EXPORT(dl_SaveData)(spectrum ? 7 : 1, path.c_str(), 'x', false), 0);
    host_->Ui().SetRule("Close all data ?", ui::kIdOk);
    // The item is erased once it is on disk, so that a later search does not start with it in the
    // window.
    EXPORT(dl_EraseAllData)();
    return path.string() + (spectrum ? ".spc" : ".tif");
  }

  void SetParam(const std::string& mask, bool subfolders, bool images = true,
                std::uint32_t caption = 0) {
    wint_FindFileParamType p{};
    // Starts from the current settings so that fields not named here keep their values when the
    // record is written back.
    EXPORT(dl_GetFindFileParam)(&p);
    p.includeSubfolders = subfolders;
    p.images = images;
    p.captionSelector = caption;
    std::snprintf(p.searchMask, sizeof p.searchMask, "%s", mask.c_str());
    // A date is day, month, year and day of the week counted from Sunday as 0: 1 January 2000 was
    // a Saturday, 6. The range is wide so that the active date filter lets the test's files
    // through.
    p.fromDate = {1, 1, 2000, 6};
    p.toDate = {31, 12, 2099, 4};
    p.dateFilter = 1;
    EXPORT(dl_SetFindFileParam)(&p);
  }

  // The list as the host reads it: each entry's path.
  std::vector<std::string> Entries(std::vector<int>* states = nullptr) {
    // Asks for entry 0, 1, 2 and so on until state 4 reports the end of the list; the loop has no
    // other limit.
    std::vector<std::string> found;
    char text[256];
    for (int n = 0;; ++n) {
      // Refilled before each call, so that the check at the end of the list can tell an untouched
      // buffer from a written one.
      std::memset(text, '#', sizeof text);
      const std::int16_t state = EXPORT(dl_FindFileGetDesc)(n, text);
      if (state == 4) {
        EXPECT_EQ(text[0], '#') << "the buffer stays as it was";
        return found;
      }
      found.push_back(text);
      if (states) states->push_back(state);
    }
  }
  std::vector<std::string> Search() {
    // The search is over when this call returns, so the list can be read straight away.
    EXPORT(dl_pb_FindFileBuild)();
    return Entries();
  }
};

TEST_F(FindFile, SearchesTheTreeOnceThroughLinksAndSkipsWhatDoesNotFit) {
  Run([&] {
    StartWithWindow();
    const std::string image = Saved("seed", 0);
    const std::string top = (home_ / "tree").string() + "/";
    const fs::path tree = top;
    fs::create_directories(tree / "sub");
    // Folders whose names begin with a dot are not searched: the images put in these two are
    // missing from the expected hits.
    fs::create_directories(tree / ".hidden");
    fs::create_directories(tree / ".x.y");
    for (const fs::path& to : {tree / "b.tif", tree / "a.TIF", tree / "sub" / "d.tif",
                               tree / ".hidden" / "e.tif", tree / ".x.y" / "g.tif"})
      fs::copy_file(image, to);
    fs::copy_file(Saved("curve", 0, true), tree / "sub" / "s.spc");
    // Matches the mask by name but holds no image, so it must not be listed.
    std::ofstream(tree / "notes.tif") << "not an image";
    std::ofstream(tree / "c.txt") << "other";
    // Links back to the top of the tree and to a folder met before: each
    // folder is searched once.
    fs::create_directory_symlink(tree, tree / "sub" / "loop");
    fs::create_directory_symlink(tree / "sub", tree / "z-again");
    // A folder whose own path fits, holding a file whose path of 300
    // characters does not.
    const std::string first(100, 'd');
    // The two slashes account for the 2, which brings the folder to exactly 250 characters. The
    // top path has to be shorter than 148 characters, or no room is left for this name and the
    // unsigned subtraction may wrap.
    const std::string second(250 - top.size() - first.size() - 2, 'e');
    const std::string folder = top + first + "/" + second + "/";
    ASSERT_EQ(folder.size(), 250u);
    fs::create_directories(folder);
    // 300 - 250 - 4 leaves 46 letters, which with ".tif" make a name of 50 characters.
    const std::string name = std::string(300 - folder.size() - 4, 'f') + ".tif";
    fs::copy_file(image, folder + name);
    ASSERT_EQ((folder + name).size(), 300u);

    SetParam(top + "*.tif", true);
    // The mask ignores case, since "*.tif" finds a.TIF, and d.tif appears once although two links
    // lead to its folder again.
    EXPECT_EQ(Search(),
              (std::vector<std::string>{top + "a.TIF", top + "b.tif", top + "sub/d.tif"}));
    bool reported = false;
    for (const ui::MessageBoxRecord& box : host_->Ui().Journal())
      reported |= box.text.find("Unable to open file") != std::string::npos &&
                  box.text.find(name) != std::string::npos;
    EXPECT_TRUE(reported) << "the path that does not fit is reported, not cut";
    EXPECT_TRUE(host_->Ui().OpenDialogs().empty());
    ASSERT_FALSE(host_->Ui().Dialogs().empty());
    // Dialogs() still holds dialogs that have closed, so the last one is that of the search just
    // finished.
    EXPECT_EQ(host_->Ui().Dialogs().back().texts.at(kCancelLine2), "The number of hits : 3");

    // Without subfolders; spectra; with an empty date range; cancelled at the
    // first step, which has already found a.TIF.
    SetParam(top + "*.tif", false);
    EXPECT_EQ(Search(), (std::vector<std::string>{top + "a.TIF", top + "b.tif"}));
    SetParam(top + "*.spc", true, false);
    EXPECT_EQ(Search(), (std::vector<std::string>{top + "sub/s.spc"}));
    SetParam(top + "*.tif", true);
    wint_FindFileParamType p{};
    EXPORT(dl_GetFindFileParam)(&p);
    // With the dates exchanged the range runs from 2099 back to 2000, and no file can lie in it.
    // The next SetParam puts the dates right again.
    std::swap(p.fromDate, p.toDate);
    EXPORT(dl_SetFindFileParam)(&p);
    EXPECT_TRUE(Search().empty());
    SetParam(top + "*.tif", true);
    // Queued before the search because Search() returns only when the search has ended. The hit
    // found before the cancel stays in the list.
    host_->Ui().InputOnPump(kCancelDialog, 1, ui::kIdCancel);
    EXPECT_EQ(Search(), (std::vector<std::string>{top + "a.TIF"}));
    Finish();
  });
}

TEST_F(FindFile, PagesOfSixteenThumbnailsAndThePointer) {
  Run([&] {
    StartWithWindow();
    const std::string seeds[3] = {Saved("gradient", 0), Saved("rings", 1), Saved("tiles", 2)};
    const fs::path many = home_ / "many";
    fs::create_directories(many);
    for (int i = 0; i < 40; ++i) {
      char name[32];
      // Two digits keep the order of names equal to the order of numbers, so entry n is scan n.
      // Forty files make pages of 16, 16 and 8.
      std::snprintf(name, sizeof name, "scan%02d.tif", i);
      fs::copy_file(seeds[i % 3], many / name);
    }
    SetParam((many / "*.tif").string(), false);
    EXPORT(dl_pb_FindFileBuild)();
    std::vector<int> states;
    ASSERT_EQ(Entries(&states).size(), 40u);
    // State 1 marks entries on the page being shown and 2 those on other pages.
    for (int n = 0; n < 40; ++n) EXPECT_EQ(states[n], n < 16 ? 1 : 2) << n;
    EXPECT_EQ(EXPORT(dl_GetCurrentFileListNum)(), 0);
    for (short cell = 0; cell < 16; ++cell)
      EXPECT_NE(EXPORT(dl_GetFindFileImagePtr)(cell), nullptr) << cell;
    wint_FindFileParamType p{};
    EXPORT(dl_GetFindFileParam)(&p);
    // Here 1 means that there is a page in that direction and 2 that there is none: the first page
    // has only a next one, the last only a previous one.
    EXPECT_EQ(p.prevPage, 2u);
    EXPECT_EQ(p.nextPage, 1u);

    const fs::path png = home_ / "find_file_page.png";
    ASSERT_TRUE(vorlan::host::SaveRepaintedPng(host_->Proc(), Lib(), 1, png.string()));
    // The thumbnails show their images in many levels, not one colour.
    const std::vector<std::uint8_t>& frame = host_->Proc().Window(1)->Pixels();
    EXPECT_GT(std::set<std::uint8_t>(frame.begin(), frame.end()).size(), 64u);
    EXPECT_GT(fs::file_size(png), 20000u);
    auto dc = vorlan::host::RepaintWindow(host_->Proc(), Lib(), 1);
    ASSERT_NE(dc, nullptr);
    std::string texts;
    for (const auto& op : dc->Journal())
      if (op.kind == ui::DrawOp::kText) texts += op.text + "|";
    EXPECT_NE(texts.find(" scan00 |"), std::string::npos) << texts;
    EXPECT_NE(texts.find(" scan15 |"), std::string::npos) << texts;
    // The result tells whether another page follows the one just shown, not whether the step was
    // made: the second call returns false and still moves on to entry 32.
    EXPECT_TRUE(EXPORT(dl_pb_FindFileNext)());
    // The pointer lookup below adds this page start to the cell. With cells of 128 pixels, (300,
    // 200) is column 2 of row 1, so cell 6 and entry 16 + 6 = 22.
    EXPECT_EQ(EXPORT(dl_GetCurrentFileListNum)(), 16);
    // (300, 200) is cell 2 of the second row.
    EXPECT_EQ(EXPORT(dl_FindFile_VFS)(300, 200, 0), 22);
    EXPECT_FALSE(EXPORT(dl_pb_FindFileNext)());
    EXPECT_EQ(EXPORT(dl_GetCurrentFileListNum)(), 32);
    // The last page holds entries 32 to 39, so cell 7 is its last filled one and cell 8 gives
    // null.
    EXPECT_NE(EXPORT(dl_GetFindFileImagePtr)(7), nullptr);
    EXPECT_EQ(EXPORT(dl_GetFindFileImagePtr)(8), nullptr);
    EXPORT(dl_GetFindFileParam)(&p);
    EXPECT_EQ(p.prevPage, 1u);
    EXPECT_EQ(p.nextPage, 2u);
    EXPORT(dl_pb_FindFilePrev)();
    EXPECT_EQ(EXPORT(dl_GetCurrentFileListNum)(), 16);
    EXPORT(dl_pb_FindFilePrev)();
    EXPECT_EQ(EXPORT(dl_GetCurrentFileListNum)(), 0);

    // An item of the page the person erased is no longer handed out.
    ImageHeaderType* item = EXPORT(dl_GetFindFileImagePtr)(3);
    ASSERT_NE(item, nullptr);
    // The erase works on the current item, so the thumbnail has to be made current first; the
    // queued OK answers its question.
    EXPORT(dl_SetCurrentImagePtr)(item);
    host_->Ui().QueueAnswer(ui::kIdOk);
    EXPORT(dl_EraseDataNext)();
    EXPECT_EQ(EXPORT(dl_GetFindFileImagePtr)(3), nullptr);
    // Showing the page from entry 0 again loads its thumbnails anew, which fills the erased cell.
    EXPORT(dl_FindFileSetCurrent)(0, true);
    EXPECT_NE(EXPORT(dl_GetFindFileImagePtr)(3), nullptr);

    // The left button opens the entry's file.
    EXPECT_EQ(EXPORT(dl_FindFile_VFS)(10, 10, 1), 0);
    bool loaded = false;
    for (const ui::MessageBoxRecord& box : host_->Ui().Journal())
      loaded |= box.text == "Data loaded successfully.";
    EXPECT_TRUE(loaded);
    Finish();
  });
}

TEST_F(FindFile, ReportOfAFoundImageGivesCantileverLinesForDataThatStoresThem) {
  Run([&] {
    StartWithWindow();
    const std::string image = Saved("report", 0);
    ASSERT_EQ(EXPORT(dl_OpenSTMData)(2, image.c_str()), 0);
    ImageHeaderType* h = EXPORT(dl_GetCurrentImagePtr)();
    ASSERT_NE(h, nullptr);
    h->spmType = 1;
    h->afmMode = 2;  // "AFM AC"
    h->cantileverPeakFreq = 300.5f;
    wint_ReportSPMParam rep{};
    // A number that a written yes-or-no flag would not leave, so that a write to these fields
    // shows up.
    rep.isImage = rep.hasMapping = 77;
    const struct {
      std::int16_t rev;
      std::uint32_t sub;
      bool lines;
    } cases[] = {{500, 47, false}, {500, 48, true}, {510, 0, true}};
    // The revision is compared before the sub-revision: 500/48 is the first case with the lines,
    // and 510/0 has them although its sub-revision is smaller.
    for (const auto& c : cases) {
      h->acqRevNo = c.rev;
      h->acqSubRevNo = c.sub;
      // Filled anew for each case, so an empty line must really have been written by the report
      // and cannot be left over from the case before.
      std::memset(rep.moreLines, 'x', sizeof rep.moreLines);
      EXPORT(dl_GetFindFileReport)(h, &rep);
      // The byte offsets give indices 10 and 11, two neighbouring lines of 64 characters.
      const char* f0 = rep.moreLines[(1730 - 1090) / 64];
      const char* q = rep.moreLines[(1794 - 1090) / 64];
      EXPECT_STREQ(f0, c.lines ? "f0   : 300.500 [kHz]" : "") << c.rev << "/" << c.sub;
      EXPECT_STREQ(q, c.lines ? "Q    : Unknown" : "") << c.rev << "/" << c.sub;
    }
    EXPECT_EQ(rep.isImage, 77) << "the report's numbers are not written";
    // The title, date and size were set in Saved(), so these lines also show that they survive
    // being written to the file and loaded again.
    EXPECT_STREQ(rep.title, "report");
    EXPECT_STREQ(rep.lines[0], "Date : 2024/06/15");
    EXPECT_STREQ(rep.shortLines[0], "X    : 250.0 [nm]");
    EXPECT_STREQ(rep.lines[(693 - 309) / 64], "Bias : 0.000 [V]");
    Finish();
  });
}

}  // namespace
