// The fixture of the tests that call every proclib export once as the host
// does: a child process whose fresh host loads and starts proclib with the
// debug option (exports trace) and opens its frame store in window 1, then
// stored images and spectra opened from files the test writes, processed,
// saved and opened again.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/display_window.h"
#include "host/host.h"
#include "platform/ui.h"
#include "support/host_run.h"
#include "vorlan/drag_drop.h"
#include "vorlan/image_record.h"
#include "vorlan/pick_callbacks.h"
#include "vorlan/proclib.h"
#include "vorlan/proclib_files.h"

// The export `name` bound from the loaded library and called.
#define CALL(name, ...) Export<decltype(&name)>(#name)(__VA_ARGS__)

class ProclibExports : public HostRunTest<vorlan::host::Flavour::kProc> {
 protected:
  explicit ProclibExports(std::string folder) : HostRunTest(std::move(folder)) {}
  void SetUp() override {
    HostRunTest::SetUp();
    std::filesystem::create_directories(home_);
  }

  template <typename Body>
  void Run(Body body) {
    RunInChild([&] {
      using vorlan::host::Flavour;
      host_ = std::make_unique<vorlan::host::Host>();
      if (host_->Start(Flavour::kProc, "/DBG") != 0) {
        ADD_FAILURE() << "proclib did not start: " << host_->Error();
      } else if (vorlan::host::OpenFrameStore(host_->Proc(), host_->GetLibrary(Flavour::kProc), 1,
                                              false) != 0) {
        ADD_FAILURE() << "no frame store";
      } else {
        body();
        // Items are freed by the library, as when the host closes.
        host_->Ui().SetRule("Close all data ?", vorlan::platform::kIdOk);
        CALL(dl_EraseAllData);
      }
      host_.reset();
    });
  }

  vorlan::host::Session& Proc() { return host_->Proc(); }
  vorlan::host::Script& Answers() { return host_->GetScript(); }
  std::string P(const std::string& name) const { return (home_ / name).string(); }
  std::string Log() const { return ReadFile(home_ / "VorlanProc310.log"); }
  bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }
  bool Traced(const std::string& text) const { return Logged(">  " + text + "\r\n"); }
  std::vector<vorlan::platform::MessageBoxRecord> Boxes() { return host_->Ui().Journal(); }
  // True when a message box showed a text starting with `text`.
  bool Boxed(const std::string& text) {
    for (const auto& box : Boxes())
      if (box.text.rfind(text, 0) == 0) return true;
    return false;
  }

  ImageHeaderType* Current() { return CALL(dl_GetCurrentImagePtr); }
  int Items() {
    int n = 0;
    HostString text;
    while (CALL(dl_GetDataDescriptor, static_cast<std::int16_t>(n), &text, 0, 16) != 4) ++n;
    return n;
  }

  // An n x n image of pixel(x, y) titled `stem`, as a stored image: the
  // item is dropped into the library (as from the other library's window),
  // saved as `stem`.tif, closed, and the file opened again. The opened item
  // is current.
  ImageHeaderType* OpenImage(const std::string& stem, int n,
                             const std::function<std::uint16_t(int, int)>& pixel) {
    auto header = std::make_unique<ImageHeaderType>();
    header->RevNo = 700;
    header->SubRevNo = 42;
    header->kind = 1;
    header->source = 1;  // topography
    header->scanParamsValid = 1;
    header->nx = header->ny = static_cast<std::int16_t>(n);
    header->scanSizeX = header->scanSizeY = 100.0f;
    header->dataAtRaw0 = 0.0f;
    header->dataAtRaw65535 = 10.0f;
    for (int i = 0; i < 256; ++i) header->lut[i] = static_cast<std::uint8_t>(i);
    std::strncpy(header->title, stem.c_str(), sizeof header->title - 1);
    std::vector<std::uint16_t> pixels(static_cast<std::size_t>(n) * n);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) pixels[static_cast<std::size_t>(y) * n + x] = pixel(x, y);
    auto pick = std::make_unique<VFSPickUpType>();
    pick->sizes[0] = kStoredHeaderBytes;
    pick->pointers[0] = header.get();
    pick->sizes[1] = static_cast<std::uint32_t>(pixels.size() * 2);
    pick->pointers[1] = pixels.data();
    EXPECT_EQ(CALL(dl_VFS_drop_image, pick.get()), 0) << stem;
    EXPECT_EQ(CALL(dl_SaveData, 1, P(stem).c_str(), 'x', false), 0) << stem;
    host_->Ui().QueueAnswer(vorlan::platform::kIdOk);
    CALL(dl_EraseDataNext);
    EXPECT_EQ(CALL(dl_OpenSTMData, 1, P(stem + ".tif").c_str()), 0) << stem;
    ImageHeaderType* im = Current();
    EXPECT_NE(im, nullptr);
    return im;
  }

  // A spectrum of the given X and Y values (kind 2, a curve) written as a
  // spectrum file with the stored header of the current image, then opened:
  // the current item.
  ImageHeaderType* OpenSpectrum(const std::string& stem, const std::vector<float>& x,
                                const std::vector<float>& y, std::uint32_t kind = 2) {
    if (!Current()) OpenImage(stem + "-image", 16, [](int, int) { return 0; });
    ImageHeaderType header;
    std::memcpy(&header, Current(), kStoredHeaderBytes);
    header.kind = kind;
    header.nx = static_cast<std::int16_t>(x.size());
    header.ny = 1;
    header.fftData = header.mappingSet = header.SPSRefDataPtr = header.LMCThresholdHitDataPtr = 0;
    std::memset(header.title, 0, sizeof header.title);
    std::strncpy(header.title, stem.c_str(), sizeof header.title - 1);
    std::memset(header.history, 0, sizeof header.history);
    std::ofstream out(home_ / (stem + ".spc"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(&header), kStoredHeaderBytes);
    out.write(reinterpret_cast<const char*>(y.data()), static_cast<std::streamsize>(y.size() * 4));
    out.write(reinterpret_cast<const char*>(x.data()), static_cast<std::streamsize>(x.size() * 4));
    out.close();
    EXPECT_EQ(CALL(dl_OpenSTMData, 7, P(stem + ".spc").c_str()), 0) << stem;
    return Current();
  }

  // Saves the current item under `stem` (type 1, an image file; 7 a
  // spectrum file) and opens the file again: the reopened item.
  ImageHeaderType* SaveAndReopen(const std::string& stem, int type = 1) {
    const std::string ext = type == 7 ? ".spc" : ".tif";
    ImageHeaderType* saved = Current();
    EXPECT_EQ(CALL(dl_SaveData, type, P(stem).c_str(), 'x', false), 0) << stem;
    // The open reports its failures to the person and answers 0 all the
    // same: the new current item shows that it opened.
    EXPECT_EQ(CALL(dl_OpenSTMData, type, P(stem + ext).c_str()), 0) << stem;
    EXPECT_NE(Current(), saved) << stem << " did not open";
    return Current();
  }

  // One event of the pick the library asked for, at (x, y) of its
  // rectangle: the library's answer (non-zero: the pick has ended).
  int PickEvent(int x, int y, int buttons) {
    vorlan::host::PickRequest& pick = Proc().Pick();
    EXPECT_TRUE(pick.open) << "no pick is open";
    if (!pick.open) return -1;
    const int serial = pick.serial;
    const int answer = CALL(dl_SelectPointInVFS_Callback, static_cast<std::int16_t>(pick.type),
                            static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                            static_cast<std::int16_t>(buttons), 0);
    if (answer != 0 && Proc().Pick().serial == serial) Proc().Pick().open = false;
    return answer;
  }
  // A click of the first button at (x, y) of the pick's rectangle.
  int Click(int x, int y) { return PickEvent(x, y, 1); }

  static std::vector<std::uint16_t> Pixels(const ImageHeaderType* im) {
    return std::vector<std::uint16_t>(im->pixelData, im->pixelData + im->nx * im->ny);
  }
  static std::vector<float> Ys(const ImageHeaderType* s) {
    return std::vector<float>(s->specData, s->specData + s->nx);
  }
  static std::vector<float> Xs(const ImageHeaderType* s) {
    return std::vector<float>(s->specData + s->nx, s->specData + 2 * s->nx);
  }
  static std::uint8_t LastCode(const ImageHeaderType* im) {
    const std::size_t n = strnlen(reinterpret_cast<const char*>(im->history), sizeof im->history);
    return n ? im->history[n - 1] : 0;
  }
  static std::vector<float> Ramp(int n, float first, float step) {
    std::vector<float> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
      v[static_cast<std::size_t>(i)] = first + step * static_cast<float>(i);
    return v;
  }
};
