// Frame capture as the host drives it: what the host's window shows is read
// back through dl_LoadFrame into a new image, the part the user numbered,
// with or without its colours.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/image_header.h"
#include "host/display_window.h"
#include "host/host.h"
#include "platform/ui.h"
#include "support/host_run.h"
#include "vorlan/proclib_display.h"
#include "vorlan/proclib_files.h"

namespace {

using vorlan::host::Flavour;
using vorlan::host::Host;
namespace ui = vorlan::platform;

constexpr std::uint32_t kWindow = 1;

// The palette index the window shows at (x, y): every 256 x 256 part of the
// frame differs from the others at every point.
std::uint8_t Shown(int x, int y) { return std::uint8_t((x * 7 + y * 13) % 251); }

// Each test runs in a child whose host has started proclib with window 1
// as its frame store, showing Shown(x, y); the window and the data are
// given back before the library is unloaded.
class FrameCapture : public HostRunTest<Flavour::kProc> {
 protected:
  FrameCapture() : HostRunTest("capture") {}

  template <typename Body>
  void RunShowing(Body body) {
    Run([&] {
      ASSERT_EQ(host_->Start(Flavour::kProc, ""), 0);
      ASSERT_EQ(vorlan::host::OpenFrameStore(host_->Proc(), Lib(), kWindow, false), 0);
      std::uint8_t row[512];
      for (int y = 0; y < 512; ++y) {
        for (int x = 0; x < 512; ++x) row[x] = Shown(x, y);
        Window().PutLine(row, 512, 0, y);
      }
      body();
      vorlan::host::CloseFrameStore(host_->Proc(), Lib(), kWindow);
      host_->Ui().SetRule("Close all data ?", ui::kIdOk);
      Export<decltype(&dl_EraseAllData)>("dl_EraseAllData")();
    });
  }

  const vorlan::host::Library& Lib() { return host_->GetLibrary(Flavour::kProc); }
  vorlan::host::DisplayWindow& Window() { return *host_->Proc().Window(kWindow); }
  ImageHeaderType* Current() {
    return Export<decltype(&dl_GetCurrentImagePtr)>("dl_GetCurrentImagePtr")();
  }
  // dl_LoadFrame with the answer to "Keep colours ?" and the title typed
  // (or "cancel").
  ImageHeaderType* Load(std::uint16_t number, int keep, const std::string& title) {
    host_->Ui().QueueAnswer(keep);
    host_->Proc().GetScript().QueueAnswer(title);
    Export<decltype(&dl_LoadFrame)>("dl_LoadFrame")(number);
    return Current();
  }
  int Items() {
    ImageHeaderType* head = Current();
    while (head != nullptr && head->prev != nullptr) head = head->prev;
    int n = 0;
    for (; head != nullptr; head = head->next) ++n;
    return n;
  }
};

TEST_F(FrameCapture, EachNumberReadsItsPartOfTheFrameKeepingTheColours) {
  RunShowing([&] {
    struct Case {
      std::uint16_t number;
      int left, top, size;
    };
    const Case cases[] = {{1, 0, 0, 512},   {2, 0, 0, 256},     {3, 256, 0, 256},
                          {4, 0, 256, 256}, {5, 256, 256, 256}, {6, 128, 128, 256}};
    for (const Case& c : cases) {
      const std::string title = "Part " + std::to_string(c.number);
      ImageHeaderType* im = Load(c.number, ui::kIdYes, title);
      ASSERT_NE(im, nullptr) << title;
      EXPECT_EQ(im->title, title);
      EXPECT_STREQ(im->path, "Frame Store");
      EXPECT_EQ(im->kind, kKindImage);
      EXPECT_EQ(im->displayOption, 1) << "the pixels are palette indices";
      ASSERT_EQ(im->nx, c.size) << title;
      ASSERT_EQ(im->ny, c.size) << title;
      int wrong = 0;
      for (int y = 0; y < c.size; ++y)
        for (int x = 0; x < c.size; ++x)
          wrong += im->pixelData[y * c.size + x] != Shown(c.left + x, c.top + y) * 256;
      EXPECT_EQ(wrong, 0) << title;
    }
    EXPECT_EQ(Items(), 6);
    const std::string log = ReadFile(home_ / "VorlanProc310.log");
    EXPECT_NE(log.find("Load 'Part 6' from frame store."), std::string::npos) << log;
  });
}

TEST_F(FrameCapture, GreyLevelsSpreadOverTheDataRangeAndHigherIndicesWrap) {
  RunShowing([&] {
    const std::uint8_t shown[] = {0, 34, 35, 36, 162, 163, 200, 255};
    Window().PutLine(shown, sizeof shown, 0, 0);
    ImageHeaderType* im = Load(2, ui::kIdNo, "Grey");
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(im->displayOption, 0);
    const std::vector<int> expected = {
        0, 0, 0, 512, 65024, 0, (400 - 70) * 256 % 65536, (510 - 70) * 256 % 65536};
    std::vector<int> got(im->pixelData, im->pixelData + expected.size());
    EXPECT_EQ(got, expected);
  });
}

TEST_F(FrameCapture, CancelOrAnUnknownNumberMakesNoItem) {
  RunShowing([&] {
    auto boxes = [&] { return host_->Ui().Journal().size(); };
    EXPECT_EQ(Load(1, ui::kIdCancel, "Never asked"), nullptr) << "Cancel ends before the capture";
    EXPECT_EQ(host_->Proc().GetScript().Pending(), 1u) << "no title was asked";
    host_->Proc().GetScript().Clear();

    EXPECT_EQ(Load(7, ui::kIdYes, "Never asked"), nullptr);
    EXPECT_EQ(boxes(), 2u) << "number 7 still asks first";
    EXPECT_EQ(host_->Ui().Journal().back().text, "Keep colours ?  ");
    host_->Proc().GetScript().Clear();

    EXPECT_EQ(Load(2, ui::kIdYes, vorlan::host::kCancelAnswer), nullptr)
        << "a refused title leaves no item";
    EXPECT_EQ(Items(), 0);
  });
}

}  // namespace
