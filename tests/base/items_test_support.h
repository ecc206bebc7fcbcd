// A fixture for the data-item tests: the log fixture (reports land in the
// command log), a scripted UI of its own, and an empty item list afterwards.
#pragma once
#include <cstring>
#include <string>

#include "base/data_items.h"
#include "base/flavour.h"
#include "base/image_header.h"
#include "base/log_test_support.h"
#include "base/memory.h"

class ItemsTest : public LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    dl_InitLogFileName();
    vorlan::platform::SetUi(&ui_);
  }
  void TearDown() override {
    EraseAllItems();
    vorlan::platform::SetUi(nullptr);
    LogTest::TearDown();
  }

  static void EraseAllItems() {
    while (ImageHeaderType* head = GetDataListHead()) {
      // Where the erase leaves FFT data to their owner, the test is the owner.
      if constexpr (!vorlan::flavour::kErasingFreesFftData) FreeFftData(head);
      EraseCurrentData(head);
    }
    SetCurrentData(nullptr);
  }

  // Number of internal errors logged with this text.
  std::size_t Reports(const std::string& text) const {
    return LinesWith(ReadFile(kLogFile), "ERROR : Program error - " + text).size();
  }
  std::size_t ErrorLines() const { return LinesWith(ReadFile(kLogFile), "ERROR : ").size(); }

  static ImageHeaderType* Image(ImageHeaderType* after, int n = 128) {
    ImageHeaderType* im = NewDataItem(after);
    im->nx = static_cast<i16>(n);
    im->ny = static_cast<i16>(n);
    im->kind = kKindImage;
    EXPECT_TRUE(AllocImageData(im));
    return im;
  }
  static ImageHeaderType* Spectrum(ImageHeaderType* after, int n = 16) {
    ImageHeaderType* im = NewDataItem(after);
    im->nx = static_cast<i16>(n);
    im->ny = 1;
    im->kind = kKindCurve;
    im->specData = AllocateSpecMem(n);
    for (int i = 0; i < 2 * n; ++i) im->specData[i] = static_cast<f32>(i);
    return im;
  }

  vorlan::platform::ScriptedUi ui_;
};

// The fixed part of a mapping data set as far as the items read it: points
// per side at bytes 4 and 6.
struct FakeMappingSet {
  explicit FakeMappingSet(i16 side) {
    std::memcpy(bytes + 4, &side, 2);
    std::memcpy(bytes + 6, &side, 2);
  }
  CITSHeaderType* get() { return reinterpret_cast<CITSHeaderType*>(bytes); }
  u8 bytes[392] = {};
};
