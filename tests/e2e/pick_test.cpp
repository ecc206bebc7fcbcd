// Picking as a person does it: the host plays mouse events, Escape and
// slider movements into the libraries through their exports, and the
// operation that asked for the pick runs at its end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/image_header.h"
#include "host/display_window.h"
#include "host/host.h"
#include "host/pick_events.h"
#include "platform/ui.h"
#include "support/host_run.h"
#include "support/pick_host.h"
#include "vorlan/pick_callbacks.h"
#include "vorlan/proclib.h"
#include "vorlan/proclib_files.h"
#include "vorlan/proclib_geometry.h"

namespace {

using vorlan::host::Flavour;
using vorlan::host::Host;
using vorlan::host::PickEvent;
namespace vh = vorlan::host;

constexpr std::uint32_t kWindow = 1;
constexpr int kN = 128;

class Picking : public HostRunTest<Flavour::kProc> {
 protected:
  Picking() : HostRunTest("picking") {}
  void SetUp() override {
    HostRunTest::SetUp();
    std::filesystem::create_directories(home_);
  }

#define EXPORT(name) Export<decltype(&name)>(#name)

  // proclib started with the debug option, a display window as its frame
  // store and a 128 x 128 image shown in it.
  template <typename Body>
  void RunWithImage(Body body) {
    RunInChild([&] {
      host_ = std::make_unique<Host>();
      ASSERT_EQ(host_->Start(Flavour::kProc, "/DBG"), 0) << host_->Error();
      ASSERT_EQ(vh::OpenFrameStore(host_->Proc(), Lib(), kWindow, false), 0);
      EXPORT(dl_OpenSTMData)(4, WriteRaw("scan.bin").c_str());
      ASSERT_NE(Current(), nullptr);
      // A raw import has no scan size; the rotation turns a measured one.
      Current()->scanSizeX = Current()->scanSizeY = 100.0f;
      body();
      vh::CloseFrameStore(host_->Proc(), Lib(), kWindow);
      host_->Ui().QueueAnswer(vorlan::platform::kIdOk);
      EXPORT(dl_EraseAllData)();
      host_.reset();
    });
  }
  const vh::Library& Lib() { return host_->GetLibrary(Flavour::kProc); }
  vh::Session& Proc() { return host_->Proc(); }
  ImageHeaderType* Current() { return EXPORT(dl_GetCurrentImagePtr)(); }

  // A raw dump of an image whose pixel (x, y) varies smoothly both ways.
  std::string WriteRaw(const std::string& name) const {
    std::vector<std::uint16_t> pixels(kN * kN);
    for (int y = 0; y < kN; ++y)
      for (int x = 0; x < kN; ++x) pixels[y * kN + x] = std::uint16_t(x * 300 + y * 190 + 7);
    std::ofstream out(home_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(pixels.data()), std::streamsize(pixels.size() * 2));
    return (home_ / name).string();
  }

  int Event(int x, int y, int buttons, bool shift = false) {
    std::string error;
    const int answer = vh::SendPickEvent(Proc(), Lib(), PickEvent{x, y, buttons, 0, shift}, &error);
    EXPECT_EQ(error, "");
    return answer;
  }
  // A move to the point, then the click there.
  int Click(int x, int y, bool shift = false) {
    Event(x, y, vh::kPickMove);
    return Event(x, y, vh::kPickPrimary, shift);
  }
  static int Items(const ImageHeaderType* im) { return ItemsInList(im); }
  std::vector<std::uint8_t> Frame() { return Proc().Window(kWindow)->Pixels(); }
  std::string InfoText() { return CursorInformation(Proc()); }
  std::string Log() const { return ReadFile(home_ / "VorlanProc310.log"); }
  // Window position to image pixel, as the pick converts it.
  int ImageX(int x) const { return (x - pick_.left) * kN / (pick_.right - pick_.left + 1); }
  int ImageY(int y) const { return (y - pick_.top) * kN / (pick_.bottom - pick_.top + 1); }

  vh::PickRequest pick_;
};

// The rotation about the first point, by the angle of three image points,
// with the image operation's own fixed-point arithmetic.
std::vector<std::uint16_t> RotatedAbout(const ImageHeaderType* src, const int px[3],
                                        const int py[3]) {
  const double angle = static_cast<float>(
      (std::atan2(py[1] - py[0], px[1] - px[0]) - std::atan2(py[2] - py[0], px[2] - px[0])) *
      57.29577951471995);
  const int c = int(std::cos(angle * 0.017453292519444445) * 16384);
  const int s = int(std::sin(angle * 0.017453292519444445) * 16384);
  const int nx = src->nx, ny = src->ny;
  const std::uint16_t* S = src->pixelData;
  std::vector<std::uint16_t> out(std::size_t(nx) * ny, 0);
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) {
      const int dx = x - px[0], dy = y - py[0];
      const int u = ((dx * c - dy * s) >> 9) + 32 * px[0];
      const int v = ((dx * s + dy * c) >> 9) + 32 * py[0];
      if (unsigned(u) >= unsigned(32 * (nx - 1)) || unsigned(v) >= unsigned(32 * (ny - 1)))
        continue;
      const int i = u >> 5, j = v >> 5, fx = u & 31, fy = v & 31;
      const int top = (S[j * nx + i] * (32 - fx) + S[j * nx + i + 1] * fx) >> 5;
      const int bottom = (S[(j + 1) * nx + i] * (32 - fx) + S[(j + 1) * nx + i + 1] * fx) >> 5;
      out[std::size_t(y) * nx + x] = std::uint16_t((top * (32 - fy) + bottom * fy) >> 5);
    }
  return out;
}

TEST_F(Picking, RotationByThreePickedPointsEqualsRotationByTheirAngle) {
  RunWithImage([&] {
    ImageHeaderType* src = Current();
    const int before = Items(src);
    EXPORT(dl_RotateImageA)();
    ASSERT_TRUE(Proc().Pick().open);
    pick_ = Proc().Pick();
    EXPECT_EQ(pick_.type, 1);
    EXPECT_EQ(Items(src), before + 1) << "the rotation prepared its copy";
    // About 30 degrees: the second point below the line to the third.
    const int wx[3] = {pick_.left + 80, pick_.left + 400, pick_.left + 400};
    const int wy[3] = {pick_.top + 120, pick_.top + 304, pick_.top + 120};
    EXPECT_EQ(Click(wx[0], wy[0]), 0);
    for (int i = 0; i < 8; ++i) Event(wx[0] + i * 40, wy[0] + i * 20, vh::kPickMove);
    EXPECT_EQ(Click(wx[1], wy[1]), 0);
    Event(wx[2], wy[2], vh::kPickMove);
    EXPECT_NE(InfoText().find("Select point 3/3"), std::string::npos) << InfoText();
    EXPECT_NE(InfoText().find("Angle"), std::string::npos);
    EXPECT_EQ(Event(wx[2], wy[2], vh::kPickPrimary), 1);
    EXPECT_FALSE(Proc().Pick().open);

    const int px[3] = {ImageX(wx[0]), ImageX(wx[1]), ImageX(wx[2])};
    const int py[3] = {ImageY(wy[0]), ImageY(wy[1]), ImageY(wy[2])};
    const ImageHeaderType* rotated = Current();
    ASSERT_NE(rotated, src) << Log().substr(Log().size() > 1500 ? Log().size() - 1500 : 0);
    EXPECT_EQ(Items(src), before + 1);
    const std::vector<std::uint16_t> got(rotated->pixelData, rotated->pixelData + kN * kN);
    EXPECT_EQ(got, RotatedAbout(src, px, py));
    char logged[80];
    std::snprintf(logged, sizeof logged, "Rotate (%d %d) (%d %d) (%d %d)", px[0], py[0], px[1],
                  py[1], px[2], py[2]);
    EXPECT_NE(Log().find(logged), std::string::npos) << logged;
    // The host's journal holds the events as they were played.
    EXPECT_EQ(Proc().GetJournal().Count(vh::kJournalPickEvent), 14u);
  });
}

// Escape ends the pick, frees the copy the rotation prepared and leaves the
// frame as it was.
TEST_F(Picking, EscapeCancelsAndFreesWhatThePickPrepared) {
  RunWithImage([&] {
    ImageHeaderType* src = Current();
    const int before = Items(src);
    const std::vector<std::uint8_t> frame = Frame();
    EXPORT(dl_RotateImageA)();
    pick_ = Proc().Pick();
    Click(pick_.left + 10, pick_.top + 10);
    Event(pick_.left + 90, pick_.top + 20, vh::kPickMove);
    Click(pick_.left + 90, pick_.top + 20);
    Event(pick_.left + 40, pick_.top + 100, vh::kPickMove);
    EXPECT_NE(Frame(), frame) << "the outline is shown";
    EXPECT_EQ(vh::SendEscape(Proc(), Lib()), 1);
    EXPECT_EQ(Frame(), frame);
    EXPECT_EQ(Items(src), before);
    EXPECT_EQ(Current(), src);
    EXPECT_EQ(InfoText(), "") << "the window is closed";
    std::string error;
    EXPECT_EQ(vh::SendEscape(Proc(), Lib(), &error), -1);
    EXPECT_EQ(error, "no pick is open");
  });
}

// A held button reports once, the cursor is pinned to the pick area, and
// Shift turns the click into the secondary button, which the translation
// ignores.
TEST_F(Picking, HeldButtonShiftAndTheEdgeOfThePickArea) {
  RunWithImage([&] {
    ImageHeaderType* src = Current();
    const int before = Items(src);
    EXPORT(dl_ImageTranslate)();
    pick_ = Proc().Pick();
    EXPECT_EQ(pick_.type, 7);
    Click(pick_.left + 10, pick_.top + 10);
    EXPECT_EQ(Event(pick_.left + 50, pick_.top + 50, vh::kPickPrimary), 0);  // still held
    EXPECT_EQ(InfoText().find("Select point 2/2"), std::string::npos)
        << "the held button fixed no point";
    Event(pick_.left + 900, pick_.top + 900, vh::kPickMove);
    const std::string edge = "Cursor position (" + std::to_string(ImageX(pick_.right)) + "," +
                             std::to_string(ImageY(pick_.bottom)) + ")";
    EXPECT_NE(InfoText().find(edge), std::string::npos) << InfoText();
    EXPECT_NE(InfoText().find("Select point 2/2"), std::string::npos);
    EXPECT_EQ(Event(pick_.left + 30, pick_.top + 20, vh::kPickPrimary, true), 1);
    EXPECT_EQ(Current(), src) << "the secondary button translates nothing";
    EXPECT_EQ(Items(src), before);

    // The same pick with the primary button translates by the vector.
    EXPORT(dl_ImageTranslate)();
    Click(pick_.left + 10, pick_.top + 10);
    EXPECT_EQ(Click(pick_.left + 30, pick_.top + 20), 1);
    EXPECT_NE(Current(), src);
    const std::string sentence =
        "Translate image '" + std::string(src->title) + "' by (" +
        std::to_string(ImageX(pick_.left + 30) - ImageX(pick_.left + 10)) + "," +
        std::to_string(ImageY(pick_.top + 20) - ImageY(pick_.top + 10)) + ")";
    EXPECT_NE(Log().find(sentence), std::string::npos) << sentence;
  });
}

TEST_F(Picking, SlidersOfModulesNotBuiltRefuseByName) {
  RunWithImage([&] {
    std::string error;
    EXPECT_EQ(vh::MoveSlider(Proc(), Lib(), 121, 0, {10.9f}), 0);
    EXPECT_EQ(vh::MoveSlider(Proc(), Lib(), 500, 0, {1.0f, 2.0f, 1.0f}), 1);
    EXPECT_EQ(vh::MoveSlider(Proc(), Lib(), 499, 0, {1.0f, 2.0f, 1.0f}), 1);
    EXPECT_EQ(vh::MoveSlider(Proc(), Lib(), 499, 0, {1.0f, 2.0f}), 1);
    EXPECT_EQ(vh::MoveSlider(Proc(), Lib(), 300, 0, {1.0f, 2.0f, 3.0f, 4.0f}), 1);
    EXPECT_EQ(vh::MoveSlider(Proc(), Lib(), 300, 0, {}, &error), -1);
    EXPECT_EQ(error, "a slider has one to five values");
    const std::string log = Log();
    EXPECT_NE(log.find("Missing feature: Cross-sections"), std::string::npos);
    EXPECT_NE(log.find("Missing feature: Contrast, brightness and threshold window"),
              std::string::npos);
    EXPECT_NE(log.find("dl_Horz_Scroll_Bar3_Callback (499,0,1.000000,2.000000 1.000000)"),
              std::string::npos);
    EXPECT_EQ(Proc().GetJournal().Count(vh::kJournalSliderMove), 5u);
  });
}

}  // namespace
