// Helpers for the image-file tests: files in the test's product folder,
// little-endian byte access and a fixture that counts the items.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/file_sections.h"
#include "base/image_file.h"
#include "base/items_test_support.h"
#include "display/display_reset.h"

using Bytes = std::vector<u8>;

template <typename T>
T LeAt(const Bytes& b, std::size_t off) {
  T v{};
  if (off + sizeof v <= b.size()) std::memcpy(&v, b.data() + off, sizeof v);
  return v;
}
template <typename T>
void PutLeAt(Bytes& b, std::size_t off, T v) {
  if (b.size() < off + sizeof v) b.resize(off + sizeof v);
  std::memcpy(b.data() + off, &v, sizeof v);
}

class ImageFileTest : public ItemsTest {
 protected:
  void TearDown() override {
    // Erased while the sections that free their attachments are still there.
    EraseAllItems();
    for (int i = 0; i < kImageFileSectionCount; ++i) {
      RegisterImageFileSection(static_cast<ImageFileSection>(i), nullptr);
    }
    // An opened image becomes the displayed one: the next test starts from
    // the display's first state, not this image's size and zoom.
    ResetDisplay();
    ItemsTest::TearDown();
  }

  std::string Path(const std::string& name) const { return (home_ / name).string(); }

  Bytes Read(const std::string& name) const {
    std::ifstream in(home_ / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  void Write(const std::string& name, const Bytes& b) const {
    std::filesystem::create_directories(home_);
    std::ofstream out(home_ / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }

  // An image item with a recognisable pattern, current.
  ImageHeaderType* PatternImage(int n) {
    ImageHeaderType* im = Image(GetCurrentData(), n);
    for (int i = 0; i < n * n; ++i) im->pixelData[i] = static_cast<u16>(i * 40503u + 7);
    std::snprintf(im->title, sizeof im->title, "%s", "Terraces");
    SetCurrentData(im);
    return im;
  }

  static std::size_t CountItems() {
    std::size_t n = 0;
    for (ImageHeaderType* p = GetDataListHead(); p; p = p->next) ++n;
    return n;
  }

  // Lines of the log that report an error with this text.
  std::size_t Errors(const std::string& text) const {
    return LinesWith(ReadFile(kLogFile), "ERROR : " + text).size();
  }

  // A load that must fail with `error` and leave the list as it was.
  void ExpectRejected(const std::string& name, const std::string& error) {
    ImageHeaderType* head = GetDataListHead();
    ImageHeaderType* current = GetCurrentData();
    const std::size_t items = CountItems();
    const std::size_t before = Errors(error);
    EXPECT_EQ(loadImage(Path(name).c_str(), false, false, true), 1) << name;
    EXPECT_EQ(Errors(error), before + 1) << name << ": " << error;
    EXPECT_EQ(GetDataListHead(), head);
    EXPECT_EQ(GetCurrentData(), current);
    EXPECT_EQ(CountItems(), items);
  }
};
