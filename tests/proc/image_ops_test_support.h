// A fixture for the image operations driven through proclib's exports: the
// data-item fixture with a host callback table whose prompts answer from
// queues the test fills (a cancelled prompt when the queue is empty), and
// helpers to make the current image and read the results.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "base/items_test_support.h"
#include "proc/interface/ap_slots.h"
#include "proc/interface/ap_wrappers.h"

struct ImageOpsHost {
  std::deque<i32> numbers;         // ap_InputValue
  std::deque<std::string> floats;  // ap_InputFloat (answered as text)
  std::deque<std::string> texts;   // ap_InputText
  std::deque<i32> choices;         // ap_SelectDataItem: index among the offered items
  std::vector<std::string> prompts;

  static ImageOpsHost& Get() {
    static ImageOpsHost host;
    return host;
  }
  static i16 InputValue(u32, const char* prompt, const char*, i32* result, u16) {
    ImageOpsHost& h = Get();
    h.prompts.push_back(prompt);
    if (h.numbers.empty()) return 0;
    *result = h.numbers.front();
    h.numbers.pop_front();
    return 1;
  }
  static i16 InputFloat(const char*, const char* prompt, const char*, char* result, u16 length) {
    ImageOpsHost& h = Get();
    h.prompts.push_back(prompt);
    if (h.floats.empty()) return 0;
    std::strncpy(result, h.floats.front().c_str(), length);
    h.floats.pop_front();
    return 1;
  }
  static i16 InputText(const char*, const char* prompt, const char*, char* result, u16 length) {
    ImageOpsHost& h = Get();
    h.prompts.push_back(prompt);
    if (h.texts.empty()) return 0;
    std::strncpy(result, h.texts.front().c_str(), length);
    h.texts.pop_front();
    return 1;
  }
  static i32 SelectDataItem(u16, u16) {
    ImageOpsHost& h = Get();
    if (h.choices.empty()) return -1;
    const i32 choice = h.choices.front();
    h.choices.pop_front();
    return choice;
  }
};

class ImageOpsTest : public ItemsTest {
 protected:
  void SetUp() override {
    ItemsTest::SetUp();
    ImageOpsHost::Get() = ImageOpsHost{};
    namespace ap = vorlan::proc::ap;
    ApCallbackFunctionTableType table{};
    table.slot[ApSlot(ap::kInputValue)] =
        reinterpret_cast<ApCallbackSlot>(&ImageOpsHost::InputValue);
    table.slot[ApSlot(ap::kInputFloat)] =
        reinterpret_cast<ApCallbackSlot>(&ImageOpsHost::InputFloat);
    table.slot[ApSlot(ap::kInputText)] = reinterpret_cast<ApCallbackSlot>(&ImageOpsHost::InputText);
    table.slot[ApSlot(ap::kSelectDataItem)] =
        reinterpret_cast<ApCallbackSlot>(&ImageOpsHost::SelectDataItem);
    (void)ApCopyCallbackTable(&table);
  }
  void TearDown() override {
    const ApCallbackFunctionTableType empty{};
    (void)ApCopyCallbackTable(&empty);
    ItemsTest::TearDown();
  }
  static ImageOpsHost& HostAnswers() { return ImageOpsHost::Get(); }

  // A new current nx x ny image titled "scan 7" with the given pixels.
  ImageHeaderType* Source(int nx, int ny, const std::vector<u16>& pixels) {
    ImageHeaderType* im = NewDataItem(GetLastDataItem());
    InitImageHeader(im, nx, ny);
    im->kind = kKindImage;
    EXPECT_TRUE(AllocImageData(im));
    std::memcpy(im->pixelData, pixels.data(), pixels.size() * sizeof(u16));
    std::strcpy(im->title, "scan 7");
    SetCurrentData(im);
    return im;
  }
  // Random pixels below `limit` (a small limit makes many equal values).
  static std::vector<u16> Random(int nx, int ny, unsigned seed, u32 limit = 65536) {
    std::mt19937 rng(seed);
    std::vector<u16> v(static_cast<size_t>(nx) * ny);
    for (u16& p : v) p = static_cast<u16>(rng() % limit);
    return v;
  }
  static std::vector<u16> Pixels(const ImageHeaderType* im) {
    return std::vector<u16>(im->pixelData, im->pixelData + im->nx * im->ny);
  }
  static u8 LastCode(const ImageHeaderType* im) {
    const size_t n = strnlen(reinterpret_cast<const char*>(im->history), sizeof im->history);
    return n ? im->history[n - 1] : 0;
  }
  static int ListLength() {
    int n = 0;
    for (ImageHeaderType* im = GetDataListHead(); im != nullptr; im = im->next) ++n;
    return n;
  }
  std::string Log() const { return ReadFile(kLogFile); }
  std::size_t Logged(const std::string& text) const { return LinesWith(Log(), text).size(); }
};
