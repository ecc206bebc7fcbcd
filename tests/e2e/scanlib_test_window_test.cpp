// scanlib's developer test window as the host meets it: opened by the
// start-up only with "/TESTSTUFF ", shown through the host's UI, its "Set
// Register" button pressed, closed by dl_Finish.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/dialog.h"
#include "platform/ui.h"
#include "support/host_run.h"

namespace {

using vorlan::host::Flavour;
namespace ui = vorlan::platform;

constexpr int kTestWindow = 1005;
constexpr int kRegisterWord = 1011;
constexpr int kSetRegister = 1017;
constexpr const char* kOffline = "/INTCLK /INTCS /INTLIA /INTTEMP /INTSKPM ";

class ScanTestWindow : public HostRunTest<Flavour::kScan> {
 protected:
  ScanTestWindow() : HostRunTest("scan-test-window") {}

  // The open dialogs of the test window's template.
  int TestWindows() {
    int n = 0;
    for (const ui::Dialog* dialog : host_->Ui().OpenDialogs())
      n += dialog->TemplateId() == kTestWindow;
    return n;
  }
  ui::Dialog* TestWindow() {
    for (ui::Dialog* dialog : host_->Ui().OpenDialogs())
      if (dialog->TemplateId() == kTestWindow) return dialog;
    return nullptr;
  }
  template <typename Body>
  void RunStarted(const std::string& options, Body body) {
    RunInChild([&] {
      host_ = std::make_unique<vorlan::host::Host>();
      ASSERT_EQ(host_->Start(Flavour::kScan, options), 0) << host_->Error();
      body();
      host_->Ui().SetRule("Exit program", ui::kIdOk);
      EXPECT_NE(Export<std::int16_t (*)()>("dl_Finish")(), 0);
      EXPECT_EQ(TestWindows(), 0);
      host_.reset();
    });
  }
};

TEST_F(ScanTestWindow, OnlyTheOptionOpensIt) {
  RunStarted(kOffline, [&] { EXPECT_EQ(TestWindows(), 0); });
}

TEST_F(ScanTestWindow, SetRegisterThroughTheHostTracesTheRawWord) {
  RunStarted(std::string("/TESTSTUFF ") + kOffline, [&] {
    ASSERT_EQ(TestWindows(), 1);
    ui::Dialog* window = TestWindow();
    ASSERT_TRUE(window->Type(kRegisterWord, "3a10"));
    window->Input(kSetRegister);
    const std::string log = ReadFile(home_ / "VorlanScan700.log");
    EXPECT_NE(log.find("Set Register 0x3a10"), std::string::npos) << log;
  });
}

}  // namespace
