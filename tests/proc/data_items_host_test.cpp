// The data items reach proclib's host through its callback table: the title
// prompt and the erase notice.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/data_items.h"
#include "base/items_test_support.h"
#include "proc/interface/ap_slots.h"
#include "proc/interface/ap_wrappers.h"

namespace {

// proclib's host with the two services the items use: the text prompt and
// the erase notification.
struct HostCalls {
  // The callback table takes plain function pointers, so the calls are recorded in static members.
  // These outlive a test; SetUp clears only the list of erased ids.
  static inline std::string prompt, caption, answer;
  static inline u16 length = 0;
  static inline std::vector<u32> erased;
  // Writes into the caller's buffer without looking at n, so answers set by a test must fit the
  // length asked for, 39 for a title. An empty answer returns 0.
  static i16 InputText(const char*, const char* p, const char* title, char* result, u16 n) {
    prompt = p;
    caption = title;
    length = n;
    std::strcpy(result, answer.c_str());
    return answer.empty() ? 0 : 1;
  }
  static i32 NotifyDataErased(u32 id) {
    erased.push_back(id);
    return 0;
  }
};

class DataItemsWithHost : public ItemsTest {
 protected:
  void SetUp() override {
    ItemsTest::SetUp();
    // Zeroed, so the services not set below have null slots.
    ApCallbackFunctionTableType table{};
    table.slot[ApSlot(vorlan::proc::ap::kInputText)] =
        reinterpret_cast<ApCallbackSlot>(&HostCalls::InputText);
    table.slot[ApSlot(vorlan::proc::ap::kNotifyDataErased)] =
        reinterpret_cast<ApCallbackSlot>(&HostCalls::NotifyDataErased);
    ApCopyCallbackTable(&table);
    HostCalls::erased.clear();
  }
  void TearDown() override {
    // The base class goes first, so an item it erases can still be reported to the host.
    ItemsTest::TearDown();
    ApCopyCallbackTable(nullptr);
  }
};

TEST_F(DataItemsWithHost, TitlesComeFromTheHostPromptWithoutTrailingBlanks) {
  ImageHeaderType* im = Image(nullptr, 16);
  HostCalls::answer = "Gold on mica   ";
  EXPECT_EQ(EnterTitle(im, "Title", nullptr), 1);
  // Only the blanks at the end go; those between the words stay.
  EXPECT_STREQ(im->title, "Gold on mica");
  EXPECT_EQ(HostCalls::prompt, "Enter title :");
  EXPECT_EQ(HostCalls::caption, "Title");
  EXPECT_EQ(HostCalls::length, 39);
  // Counting from here ties the one new error to the call without an item.
  const std::size_t errors = ErrorLines();
  EXPECT_EQ(EnterTitle(nullptr, "Title", nullptr), 0);
  EXPECT_EQ(ErrorLines(), errors + 1);
}

TEST_F(DataItemsWithHost, TheHostHearsOfErasedImagesOnly) {
  ImageHeaderType* im = Image(nullptr, 16);
  ImageHeaderType* s = Spectrum(im);
  // Read now, because im must not be used once it is erased.
  const u32 id = im->itemId;
  EraseCurrentData(s);
  EraseCurrentData(im);
  // Two items were erased but one id arrives: the spectrum goes without a notice.
  EXPECT_EQ(HostCalls::erased, std::vector<u32>{id});
}

}  // namespace
