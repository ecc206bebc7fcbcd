// The host's windows as proclib's frame stores: a spectrum and an image
// dropped into a window are drawn there, and the host's repaint (pixels and
// the replayed display list) is saved as a PNG a person can look at.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/image_header.h"
#include "host/display_window.h"
#include "host/host.h"
#include "platform/device_context.h"
#include "support/product_folder.h"
#include "vorlan/proclib_display.h"
#include "vorlan/proclib_files.h"

namespace {

using vorlan::host::Flavour;
using vorlan::host::Host;

class FrameStoreReplay : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = UseProductFolder("replay");
    ASSERT_TRUE(host_.Load(Flavour::kProc)) << host_.Error();
    ASSERT_EQ(host_.Start(Flavour::kProc, ""), 0);
  }
  // The user closes the windows and the data before leaving: what the
  // library holds is given back before it is unloaded.
  void TearDown() override {
    for (std::uint32_t id : opened_) vorlan::host::CloseFrameStore(Proc(), Lib(), id);
    host_.Ui().SetRule("Close all data ?", vorlan::platform::kIdOk);
    Export<decltype(&dl_EraseAllData)>("dl_EraseAllData")();
    std::filesystem::remove_all(home_);
  }
  void Open(std::uint32_t id) {
    ASSERT_EQ(vorlan::host::OpenFrameStore(Proc(), Lib(), id, false), 0);
    opened_.push_back(id);
  }

  vorlan::host::Session& Proc() { return host_.Proc(); }
  const vorlan::host::Library& Lib() { return host_.GetLibrary(Flavour::kProc); }
  template <typename Fn>
  Fn Export(const char* name) {
    auto fn = Lib().Bind<Fn>(name);
    EXPECT_NE(fn, nullptr) << name;
    return fn;
  }

  // A pick-up record as another window would hand it over.
  struct Dropped {
    ImageHeaderType header{};
    std::vector<float> values;
    std::vector<std::uint16_t> pixels;
    VFSPickUpType pick{};
  };
  static void Header(ImageHeaderType& h, int nx, int ny, std::uint32_t kind, const char* title) {
    h.RevNo = 700;
    h.SubRevNo = 42;
    h.nx = static_cast<i16>(nx);
    h.ny = static_cast<i16>(ny);
    h.kind = kind;
    h.scanSizeX = h.scanSizeY = 100.0f;
    h.dataAtRaw0 = 0.0f;
    h.dataAtRaw65535 = 10.0f;
    std::strcpy(h.title, title);
  }
  static void Spectrum(Dropped& d, int n) {
    Header(d.header, n, 1, kKindCurve, "I-V curve");
    d.header.mode = 12;         // a bias sweep
    d.header.adcSourceBit = 4;  // of the tunnelling current
    d.values.resize(2 * n);
    for (int i = 0; i < n; ++i) {
      const float v = -2.0f + 4.0f * i / (n - 1);
      d.values[n + i] = v;      // X
      d.values[i] = v * v * v;  // Y
    }
    d.pick.sizes[0] = 6090;
    d.pick.pointers[0] = &d.header;
    d.pick.sizes[1] = std::uint32_t(n) * 8;
    d.pick.pointers[1] = d.values.data();
  }
  static void Image(Dropped& d, int n) {
    Header(d.header, n, n, kKindImage, "Terraces");
    d.pixels.resize(std::size_t(n) * n);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) d.pixels[std::size_t(y) * n + x] = std::uint16_t((x + y) * 255);
    d.pick.sizes[0] = 6090;
    d.pick.pointers[0] = &d.header;
    d.pick.sizes[1] = std::uint32_t(n) * n * 2;
    d.pick.pointers[1] = d.pixels.data();
  }

  // Pixels of the surface that differ from its top-left corner.
  static int Drawn(const vorlan::platform::DeviceContext& dc) {
    int n = 0;
    const auto background = dc.GetPixel(0, 0);
    for (int y = 0; y < dc.Height(); ++y)
      for (int x = 0; x < dc.Width(); ++x) n += dc.GetPixel(x, y) != background;
    return n;
  }

  std::vector<std::uint32_t> opened_;
  std::filesystem::path home_;
  Host host_;
};

TEST_F(FrameStoreReplay, SpectrumPlotIsRepaintedWithCurveAxesAndTitles) {
  Open(1);
  Dropped d;
  Spectrum(d, 101);
  ASSERT_EQ(Export<decltype(&dl_VFS_drop_image)>("dl_VFS_drop_image")(&d.pick), 0);

  auto dc = vorlan::host::RepaintWindow(Proc(), Lib(), 1);
  ASSERT_NE(dc, nullptr);
  int lines = 0, texts = 0;
  std::string all_text;
  for (const auto& op : dc->Journal()) {
    lines += op.kind == vorlan::platform::DrawOp::kLine;
    if (op.kind == vorlan::platform::DrawOp::kText) {
      ++texts;
      all_text += op.text + "|";
    }
  }
  EXPECT_GT(lines, 100) << "the curve's 100 segments, the axes and their ticks";
  EXPECT_GE(texts, 4) << all_text;
  EXPECT_NE(all_text.find("Bias Voltage [V]"), std::string::npos) << all_text;
  EXPECT_GT(Drawn(*dc), 1000);

  const std::filesystem::path png = home_ / "spectrum.png";
  ASSERT_TRUE(vorlan::host::SaveRepaintedPng(Proc(), Lib(), 1, png.string()));
  EXPECT_GT(std::filesystem::file_size(png), 512u * 512u * 3u);
}

TEST_F(FrameStoreReplay, ImageDroppedIntoAWindowShowsInItsPixels) {
  Open(2);
  Dropped d;
  Image(d, 128);
  ASSERT_EQ(Export<decltype(&dl_VFS_drop_image)>("dl_VFS_drop_image")(&d.pick), 0);
  auto dc = vorlan::host::RepaintWindow(Proc(), Lib(), 2);
  ASSERT_NE(dc, nullptr);
  EXPECT_GT(Drawn(*dc), 128 * 128 / 2) << "the image's rows reached the window";

  // Picked up again from where it is shown, it is the dropped image.
  VFSPickUpType again{};
  ASSERT_EQ(Export<decltype(&dl_VFS_pickup_image)>("dl_VFS_pickup_image")(-1, -1, &again), 0);
  ASSERT_EQ(again.sizes[1], 128u * 128u * 2u);
  EXPECT_EQ(std::memcmp(again.pointers[1], d.pixels.data(), again.sizes[1]), 0);

  // A window that is not a frame store: the library reports, the host still
  // has its pixels.
  Proc().EnsureWindow(5);
  EXPECT_NE(vorlan::host::RepaintWindow(Proc(), Lib(), 5), nullptr);
  vorlan::host::CloseFrameStore(Proc(), Lib(), 2);
  EXPECT_EQ(Proc().Window(2), nullptr);
}

}  // namespace
