// Picking from a host script, as a user without the GUI host does it: the
// `pick`, `slider` and `cancel` steps play the pointer, Escape, the sliders
// and the progress dialog's Cancel into proclib, and each event is in the
// host's journal.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/image_header.h"
#include "host/display_window.h"
#include "host/pick_events.h"
#include "host/script_runner.h"
#include "platform/ui.h"
#include "support/host_run.h"
#include "support/pick_host.h"
#include "vorlan/proclib.h"
#include "vorlan/proclib_files.h"
#include "vorlan/proclib_find_file.h"

namespace {

namespace fs = std::filesystem;
namespace vh = vorlan::host;
using vh::Flavour;

constexpr std::uint32_t kWindow = 1;
constexpr int kN = 128;

class ScriptedPick : public HostRunTest<Flavour::kProc> {
 protected:
  ScriptedPick() : HostRunTest("scripted-pick") {}

#define EXPORT(name) Export<decltype(&name)>(#name)

  // proclib with window 1 as its frame store and a 128 x 128 image shown.
  template <typename Body>
  void RunWithImage(Body body) {
    RunInChild([&] {
      host_ = std::make_unique<vh::Host>();
      ASSERT_TRUE(Script("start proclib options \"/DBG\"\nwindow proclib open 1\n")) << error_;
      fs::create_directories(home_);
      std::vector<std::uint16_t> pixels(kN * kN);
      for (int y = 0; y < kN; ++y)
        for (int x = 0; x < kN; ++x) pixels[y * kN + x] = std::uint16_t(x * 300 + y * 190 + 7);
      const fs::path raw = home_ / "scan.bin";
      std::ofstream(raw, std::ios::binary)
          .write(reinterpret_cast<const char*>(pixels.data()), std::streamsize(pixels.size() * 2));
      EXPORT(dl_OpenSTMData)(4, raw.c_str());
      ASSERT_NE(Current(), nullptr);
      Current()->scanSizeX = Current()->scanSizeY = 100.0f;
      body();
      host_->Ui().QueueAnswer(vorlan::platform::kIdOk);
      EXPORT(dl_EraseAllData)();
      EXPECT_TRUE(Script("window proclib close 1\n")) << error_;
      host_.reset();
    });
  }

  bool Script(const std::string& text) {
    vh::ScriptRunner runner(*host_, nullptr);
    const bool done = runner.RunText("pick.vhs", text);
    error_ = runner.Error();
    return done;
  }
  vh::Session& Proc() { return host_->Proc(); }
  ImageHeaderType* Current() { return EXPORT(dl_GetCurrentImagePtr)(); }
  static int Items(const ImageHeaderType* im) { return ItemsInList(im); }
  std::vector<std::uint8_t> Frame() { return Proc().Window(kWindow)->Pixels(); }
  std::string InfoText() { return CursorInformation(Proc()); }
  std::string Log() const { return ReadFile(home_ / "VorlanProc310.log"); }
  // Pick-area position to image pixel, as the pick converts it.
  int ImageX(int x) const {
    const vh::PickRequest& p = host_->Proc().Pick();
    return x * kN / (p.right - p.left + 1);
  }
  int ImageY(int y) const {
    const vh::PickRequest& p = host_->Proc().Pick();
    return y * kN / (p.bottom - p.top + 1);
  }

  std::string error_;
};

TEST_F(ScriptedPick, ThreeClickedPointsRotateAndTheJournalHoldsEachEvent) {
  RunWithImage([&] {
    ImageHeaderType* src = Current();
    const int before = Items(src);
    ASSERT_TRUE(
        Script("process RotateImageA\n"
               "pick proclib 80 120 move\n"
               "pick proclib 80 120 primary\n"
               "pick proclib 400 304 move\n"
               "pick proclib 400 304 primary\n"
               "pick proclib 400 120 move\n"))
        << error_;
    EXPECT_NE(InfoText().find("Select point 3/3"), std::string::npos) << InfoText();
    char logged[80];
    std::snprintf(logged, sizeof logged, "Rotate (%d %d) (%d %d) (%d %d)", ImageX(80), ImageY(120),
                  ImageX(400), ImageY(304), ImageX(400), ImageY(120));
    ASSERT_TRUE(Script("pick proclib 400 120 primary\n")) << error_;
    EXPECT_FALSE(Proc().Pick().open);
    EXPECT_NE(Current(), src);
    EXPECT_EQ(Items(src), before + 1);
    EXPECT_NE(Log().find(logged), std::string::npos) << logged;
    const std::vector<std::string> events = Proc().GetJournal().Calls(vh::kJournalPickEvent);
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events.back().substr(0, 2), "1 ") << "the pick type is echoed";
    EXPECT_EQ(events.back().substr(events.back().size() - 5), "\"-\" 1") << "no Shift; it ended";
  });
}

// A held button reports once, the cursor is pinned to the pick area, and
// Shift turns the click into the secondary button, which translates nothing.
TEST_F(ScriptedPick, HeldButtonEdgeAndShift) {
  RunWithImage([&] {
    ImageHeaderType* src = Current();
    ASSERT_TRUE(
        Script("process ImageTranslate\n"
               "pick proclib 10 10 move\n"
               "pick proclib 10 10 primary\n"
               "pick proclib 50 50 primary\n"))
        << error_;
    EXPECT_EQ(InfoText().find("Select point 2/2"), std::string::npos) << "held: no point fixed";
    ASSERT_TRUE(Script("pick proclib 900 -40 move\n")) << error_;
    const vh::PickRequest& p = Proc().Pick();
    const std::string edge = "Cursor position (" + std::to_string(ImageX(p.right - p.left)) + ",0)";
    EXPECT_NE(InfoText().find(edge), std::string::npos) << InfoText();
    ASSERT_TRUE(Script("pick proclib 30 20 primary shift\n")) << error_;
    EXPECT_FALSE(Proc().Pick().open);
    EXPECT_EQ(Current(), src) << "the secondary button translates nothing";
    EXPECT_NE(Proc().GetJournal().Calls(vh::kJournalPickEvent).back().find("\"shift\""),
              std::string::npos);
  });
}

// Escape ends the pick, frees the copy the rotation prepared and leaves the
// frame as it was; with no pick open the step fails at its line.
TEST_F(ScriptedPick, EscapeCancelsFreesAndRestoresTheFrame) {
  RunWithImage([&] {
    ImageHeaderType* src = Current();
    const int before = Items(src);
    const std::vector<std::uint8_t> frame = Frame();
    ASSERT_TRUE(
        Script("process RotateImageA\n"
               "pick proclib 10 10 move\n"
               "pick proclib 10 10 primary\n"
               "pick proclib 90 20 move\n"
               "pick proclib 90 20 primary\n"
               "pick proclib 40 100 move wheel -2\n"))
        << error_;
    EXPECT_NE(Frame(), frame) << "the outline is shown";
    EXPECT_EQ(Items(src), before + 1);
    ASSERT_TRUE(Script("pick proclib escape\n")) << error_;
    EXPECT_EQ(Frame(), frame);
    EXPECT_EQ(Items(src), before);
    EXPECT_EQ(Current(), src);
    EXPECT_FALSE(Script("say on\npick proclib escape\n"));
    EXPECT_EQ(error_, "pick.vhs:2: \"pick proclib escape\": no pick is open");
  });
}

TEST_F(ScriptedPick, SlidersReachTheCallbacksAndAreJournalled) {
  RunWithImage([&] {
    ASSERT_TRUE(
        Script("slider proclib 121 0 10.9\n"
               "slider proclib 500 0 1 2 1\n"))
        << error_;
    EXPECT_NE(Log().find("Image is not SPS Mapping type"), std::string::npos);
    const std::vector<std::string> moves = Proc().GetJournal().Calls(vh::kJournalSliderMove);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].rfind("\"dl_Horz_Scroll_Bar1_Callback\" 121 0 10.9", 0), 0u) << moves[0];
    EXPECT_EQ(moves[1].rfind("\"dl_Horz_Scroll_Bar3_Callback\" 500 0 1 2 1", 0), 0u) << moves[1];
  });
}

// The colour-table editor as a person uses it: "New" starts the edit, two
// clicks in the red graph make a ramp, Escape ends it (no white table),
// and the edited table is the palette the host shows.
TEST_F(ScriptedPick, TheColourEditorTakesItsPointsFromPicks) {
  RunWithImage([&] {
    const fs::path png = home_ / "editor.png";
    ASSERT_TRUE(
        Script("press proclib ColourNew\n"
               "pick proclib 60 130 click\n"
               "pick proclib 393 25 click\n"
               "snapshot proclib 1 " +
               png.string() +
               "\n"
               "answer box no\n"
               "pick proclib escape\n"))
        << error_;
    EXPECT_FALSE(Proc().Pick().open) << "the edit has ended";
    EXPECT_GT(fs::file_size(png), 4000u);
    const vh::Palette& palette = Proc().GetPalette();
    EXPECT_LT(palette.red[40], palette.red[100]);
    EXPECT_LT(palette.red[100], palette.red[160]);
    EXPECT_GT(palette.red[160], 200);
  });
}

// The finder's search from a script: the settings set, the search run and
// shown as a thumbnail page, and Cancel pressed on the search's first step.
TEST_F(ScriptedPick, TheFinderSearchesShowsItsPageAndCanBeCancelled) {
  RunWithImage([&] {
    const fs::path found = home_ / "found";
    fs::create_directories(found);
    ASSERT_TRUE(Script("save " + (found / "scan00.tif").string() + "\n")) << error_;
    for (int i = 1; i < 20; ++i)
      fs::copy_file(found / "scan00.tif",
                    found / ("scan" + std::to_string(100 + i).substr(1) + ".tif"));
    const fs::path png = home_ / "page.png";
    ASSERT_TRUE(Script("set proclib FindFile searchMask=" + (found / "*.tif").string() +
                       " includeSubfolders=0 images=1\n"
                       "press proclib FindFileBuild\n"
                       "snapshot proclib 1 " +
                       png.string() + "\n"))
        << error_;
    auto describe = EXPORT(dl_FindFileGetDesc);
    char text[256];
    int entries = 0;
    while (describe(entries, text) != 4) ++entries;
    EXPECT_EQ(entries, 20);
    EXPECT_GT(fs::file_size(png), 20000u);
    ASSERT_TRUE(Script("cancel after 1\npress proclib FindFileBuild\n")) << error_;
    entries = 0;
    while (describe(entries, text) != 4) ++entries;
    EXPECT_EQ(entries, 1) << "cancelled after the first file";
    EXPORT(dl_FindFileFinish)();
  });
}

}  // namespace
