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
#include "proc/interface/ap_slots.h"
#include "support/host_run.h"
#include "support/pick_host.h"
#include "vorlan/pick_callbacks.h"
#include "vorlan/proclib.h"
#include "vorlan/proclib_area.h"
#include "vorlan/proclib_display.h"
#include "vorlan/proclib_files.h"
#include "vorlan/proclib_geometry.h"
#include "vorlan/proclib_lut.h"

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

    // Clockwise, and past a quarter turn: the third point below the line to
    // the second (about -30 degrees), then the second up and behind the
    // first (about -153 degrees). The frame's extent keeps its square.
    const int across[2][3] = {{80, 400, 400}, {240, 80, 400}};
    const int down[2][3] = {{120, 120, 304}, {200, 120, 200}};
    for (int t = 0; t < 2; ++t) {
      EXPORT(dl_SetCurrentImagePtr)(src);
      EXPORT(dl_RotateImageA)();
      pick_ = Proc().Pick();
      for (int i = 0; i < 3; ++i) Click(pick_.left + across[t][i], pick_.top + down[t][i]);
      EXPECT_FALSE(Proc().Pick().open) << "turn " << t;
      int qx[3], qy[3];
      for (int i = 0; i < 3; ++i) {
        qx[i] = ImageX(pick_.left + across[t][i]);
        qy[i] = ImageY(pick_.top + down[t][i]);
      }
      const ImageHeaderType* turned = Current();
      ASSERT_NE(turned, src) << "turn " << t;
      EXPECT_EQ(std::vector<std::uint16_t>(turned->pixelData, turned->pixelData + kN * kN),
                RotatedAbout(src, qx, qy))
          << "turn " << t;
      EXPECT_GT(turned->scanSizeX, 100.0f) << "turn " << t;
      EXPECT_FLOAT_EQ(turned->scanSizeX, turned->scanSizeY) << "turn " << t;
    }
    EXPECT_EQ(Log().find("Invalid data entry"), std::string::npos);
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

TEST_F(Picking, SlidersReachTheirOperations) {
  RunWithImage([&] {
    std::string error;
    EXPECT_EQ(vh::MoveSlider(Proc(), Lib(), 121, 0, {10.9f}), 0);
    EXPECT_EQ(vh::MoveSlider(Proc(), Lib(), 499, 0, {1.0f, 2.0f, 1.0f}), 1);
    EXPECT_EQ(vh::MoveSlider(Proc(), Lib(), 499, 0, {1.0f, 2.0f}), 1);
    EXPECT_EQ(vh::MoveSlider(Proc(), Lib(), 300, 0, {1.0f, 2.0f, 3.0f, 4.0f}), 1);
    EXPECT_EQ(vh::MoveSlider(Proc(), Lib(), 300, 0, {}, &error), -1);
    EXPECT_EQ(error, "a slider has one to five values");
    const std::string log = Log();
    EXPECT_NE(log.find("Image is not SPS Mapping type"), std::string::npos);
    EXPECT_NE(log.find("dl_Horz_Scroll_Bar3_Callback (499,0,1.000000,2.000000 1.000000)"),
              std::string::npos);
    EXPECT_EQ(Proc().GetJournal().Count(vh::kJournalSliderMove), 4u);
  });
}

// The unit cell of lattice averaging picked as three points; a cell too
// small keeps the pick open for three new points.
TEST_F(Picking, LatticeCellByThreePickedPoints) {
  RunWithImage([&] {
    ImageHeaderType* src = Current();
    EXPORT(dl_LatticeAverage)();
    pick_ = Proc().Pick();
    EXPECT_EQ(pick_.type, 15);
    // A click in the middle of image pixel (ix, iy).
    auto at = [&](int ix, int iy) {
      const int w = pick_.right - pick_.left + 1, h = pick_.bottom - pick_.top + 1;
      return Click(pick_.left + (2 * ix + 1) * w / (2 * kN),
                   pick_.top + (2 * iy + 1) * h / (2 * kN));
    };
    EXPECT_EQ(at(20, 20), 0);
    EXPECT_EQ(at(21, 20), 0);
    EXPECT_EQ(at(20, 40), 0) << "a cell 2 pixels wide: pick again";
    EXPECT_NE(Log().find("Unit cell vectors too small - try again"), std::string::npos);
    EXPECT_TRUE(Proc().Pick().open);
    host_->Ui().QueueAnswer(vorlan::platform::kIdYes);
    at(20, 20);
    at(36, 24);
    EXPECT_EQ(at(24, 36), 1);
    ImageHeaderType* im = Current();
    ASSERT_NE(im, src);
    EXPECT_EQ(Items(src), 2);
    EXPECT_NE(Log().find("Average over lattice of"), std::string::npos);
  });
}

TEST_F(Picking, ExtractionOfAPickedRectangle) {
  RunWithImage([&] {
    ImageHeaderType* src = Current();
    EXPORT(dl_ExtractArea)();
    pick_ = Proc().Pick();
    EXPECT_EQ(pick_.type, 9);
    Click(pick_.left + 300, pick_.top + 40);
    EXPECT_EQ(Click(pick_.left + 100, pick_.top + 200), 1);
    ImageHeaderType* cut = Current();
    ASSERT_NE(cut, src);
    const int x0 = ImageX(pick_.left + 100), x1 = ImageX(pick_.left + 300);
    const int y0 = ImageY(pick_.top + 40), y1 = ImageY(pick_.top + 200);
    EXPECT_EQ(cut->areaX0, x0);
    EXPECT_EQ(cut->areaX1, x1);
    EXPECT_EQ(cut->areaY0, y0);
    EXPECT_EQ(cut->areaY1, y1);
    EXPECT_EQ(cut->pixelData[y0 * kN + x0], src->pixelData[y0 * kN + x0]);
    EXPECT_EQ(cut->pixelData[y0 * kN + x0 - 1], 0);
    EXPECT_NE(Log().find("Extract area from"), std::string::npos);
  });
}

// The brightness, contrast and gamma sliders and the threshold sliders as a
// person moves them: previews, then the final answer applies.
TEST_F(Picking, ContrastAndThresholdBySliders) {
  RunWithImage([&] {
    ImageHeaderType* src = Current();
    // A raw import has no value range; the threshold sliders read one.
    src->scanParamsValid = 1;
    src->source = 1;
    src->dataAtRaw0 = 0.0f;
    src->dataAtRaw65535 = 1000.0f;
    EXPORT(dl_AdjustLUT)();
    EXPECT_EQ(Proc().GetJournal().Count(vorlan::proc::ap::kCreateSliderTriple), 1u);
    EXPECT_EQ(vh::MoveSlider(Proc(), Lib(), 500, 0, {10.0f, 128.0f, 1.0f}), 0);
    EXPECT_EQ(vh::MoveSlider(Proc(), Lib(), 500, 0, {0.0f, 200.0f, 1.0f}), 0);
    EXPECT_EQ(vh::MoveSlider(Proc(), Lib(), 500, 1, {0.0f, 200.0f, 1.0f}), 0);
    ImageHeaderType* adjusted = Current();
    ASSERT_NE(adjusted, src);
    EXPECT_EQ(adjusted->history[strnlen(reinterpret_cast<const char*>(adjusted->history), 50) - 1],
              81);
    EXPECT_EQ(adjusted->lut[0], 0);
    EXPECT_EQ(adjusted->lut[255], 255);
    EXPECT_EQ(adjusted->brightness, 200.0f) << "the contrast at 2730";

    EXPORT(dl_SetWindow)();
    EXPECT_EQ(Proc().GetJournal().Count(vorlan::proc::ap::kCreateSliderPair), 1u);
    const float z0 = adjusted->dataAtRaw0, z1 = adjusted->dataAtRaw65535;
    auto value = [&](float level) { return z0 + level * 256.0f / 65535.0f * (z1 - z0); };
    EXPECT_EQ(vh::MoveSlider(Proc(), Lib(), 201, 0, {value(100.5f), value(60.5f)}), 0);
    host_->Ui().QueueAnswer(vorlan::platform::kIdOk);
    EXPECT_EQ(vh::MoveSlider(Proc(), Lib(), 201, 1, {value(100.5f), value(60.5f)}), 0);
    ImageHeaderType* window = Current();
    ASSERT_NE(window, adjusted);
    // Pixels below raw 60 x 256 are 0, above 100 x 256 are 65535.
    EXPECT_EQ(window->pixelData[0], 0);
    EXPECT_EQ(window->pixelData[kN * kN - 1], 65535);
    const std::uint16_t mid = window->pixelData[64 * kN + 20];  // 20 x 300 + 64 x 190 + 7
    EXPECT_GT(mid, 0);
    EXPECT_LT(mid, 65535);
  });
}

}  // namespace
