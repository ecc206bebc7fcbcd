/*
 * Checks the library's side of the host callback table: a table goes in through
 * ApCopyCallbackTable, the ap_ wrappers are called, and what arrives in the slots or comes back is
 * compared. Each test starts from FullCallbackTable and replaces only the slots it is about. The
 * wrappers take no table argument and use the installed one, so a test must copy its own table
 * before calling them. The slot functions are lambdas without captures, which is why they leave
 * what they received in the globals below.
 */
#include "scan/hardware/ap_wrappers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "scan/hardware/ap_slots.h"
#include "support/callback_table.h"

namespace ap = vorlan::scan::ap;

namespace {

std::vector<std::string> g_calls;
std::string g_host_text;
std::vector<unsigned char> g_slider;

TEST(ScanApWrappers, CopyRequiresEveryCopiedSlot) {
  auto table = FullCallbackTable();
  EXPECT_TRUE(ApCopyCallbackTable(&table));
  for (int unread : ap::kUnreadOffsets) table.slot[ApSlot(unread)] = nullptr;
  EXPECT_TRUE(ApCopyCallbackTable(&table)) << "slots scanlib never reads may be null";
  // Reserved slots that scanlib never calls are still required.
  for (int offset : {0, 12, 108, 124, 164, 228, 256}) {
    // A fresh full table for each offset leaves exactly one slot null, so a refusal can only come
    // from that slot.
    auto missing = FullCallbackTable();
    missing.slot[ApSlot(offset)] = nullptr;
    EXPECT_FALSE(ApCopyCallbackTable(&missing)) << offset;
  }
  EXPECT_FALSE(ApCopyCallbackTable(nullptr));
  // Offsets advance by 4, so 0 to 256 covers 65 slots; the sum keeps kCopiedSlotCount in step with
  // IsCopied.
  int copied = 0;
  for (int offset = 0; offset <= 256; offset += 4) copied += ap::IsCopied(offset);
  EXPECT_EQ(copied, ap::kCopiedSlotCount);
}

TEST(ScanApWrappers, PassArgumentsToTheirSlots) {
  auto table = FullCallbackTable();
  g_calls.clear();
  SetCallback(
      table, ap::kPutLine, +[](const u8* p, u16 n, u16 x, u16 y) {
        g_calls.push_back("put " + std::to_string(p[0]) + " " + std::to_string(n) + " " +
                          std::to_string(x) + " " + std::to_string(y));
      });
  SetCallback(
      table, ap::kBrowserPutPixel, +[](u16 c, u16 x, u16 y) {
        g_calls.push_back("browser pixel " + std::to_string(c) + " " + std::to_string(x) + " " +
                          std::to_string(y));
      });
  // This slot answers instead of logging, so its call is absent from the expected list; 3 * 10 + 1
  // = 31 shows that both arguments and the result pass through.
  SetCallback(
      table, ap::kShowDisplayWindow, +[](u16 w, i32 flag) -> i32 { return w * 10 + flag; });
  SetCallback(
      table, ap::kNewScanLine, +[](const void*, u16 n, i32 line, f64 v) {
        g_calls.push_back("line " + std::to_string(n) + " " + std::to_string(line) + " " +
                          std::to_string(v));
      });
  SetCallback(
      table, ap::kCreateOffsetSliders,
      +[](void*, void*, void*, void*, i32 value, f32 angle, u16 id) {
        g_calls.push_back("offset " + std::to_string(value) + " " + std::to_string(angle) + " " +
                          std::to_string(id));
      });
  SetCallback(
      table, ap::kInputText,
      +[](void*, const char* prompt, const char* def, char* answer, u16 length) -> i16 {
        g_calls.push_back(std::string(prompt) + "|" + def + "|" + std::to_string(length));
        std::strcpy(answer, "title");
        return 1;
      });
  ASSERT_TRUE(ApCopyCallbackTable(&table));

  const u8 row[3] = {7, 8, 9};
  // 65535 is the largest u16, so a wrapper that treated x as signed would show up here.
  ap_PutLine(row, 3, 65535, 2);
  ap_BrowserPutPixel(5, 6, 7);
  f32 blocks[48] = {};
  ap_CreateOffsetSliders(blocks, blocks + 48, nullptr, nullptr, -3, -12.5f, 400);
  ap_NewScanLine(nullptr, 256, 70000, 0.5);
  // The length passed is 39 for a 40-byte buffer, which keeps one byte for the terminating null.
  char answer[40] = {};
  EXPECT_EQ(ap_InputText(nullptr, "Enter title :", "", answer, 39), 1);
  EXPECT_STREQ(answer, "title");
  EXPECT_EQ(ap_ShowDisplayWindow(3, 1), 31);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"put 7 3 65535 2", "browser pixel 5 6 7",
                                               "offset -3 -12.500000 400",
                                               "line 256 70000 0.500000", "Enter title :||39"}));
}

// The range is the pair of i32 words at bytes 184 and 188 of the 192-byte block. Only 0, 0 is
// replaced, by -1, -1; a single zero, as in 0, 5 or 7, 0, must reach the host unchanged.
TEST(ScanApWrappers, SliderRangeWordsNeverBothZero) {
  auto table = FullCallbackTable();
  SetCallback(
      table, ap::kCreateSlider, +[](void* block, u16) {
        auto* b = static_cast<unsigned char*>(block);
        g_slider.assign(b, b + 192);
      });
  ASSERT_TRUE(ApCopyCallbackTable(&table));
  struct Case {
    i32 first, second, want_first, want_second;
  };
  for (Case c : {Case{0, 0, -1, -1}, Case{0, 5, 0, 5}, Case{7, 0, 7, 0}}) {
    unsigned char block[192] = {};
    // The block is a plain byte array with no alignment for i32, so the words go in and out
    // through memcpy.
    std::memcpy(block + 184, &c.first, 4);
    std::memcpy(block + 188, &c.second, 4);
    ap_CreateSlider(block, 113);
    i32 first, second;
    std::memcpy(&first, g_slider.data() + 184, 4);
    std::memcpy(&second, g_slider.data() + 188, 4);
    EXPECT_EQ(first, c.want_first);
    EXPECT_EQ(second, c.want_second);
  }
}

TEST(ScanApWrappers, TextsReachTheHostInItsCodePage) {
  auto table = FullCallbackTable();
  SetCallback(
      table, ap::kMessageText, +[](const char* text) { g_host_text = text; });
  SetCallback(
      table, ap::kDrawText, +[](u16, u16, const char* text) { g_host_text = text; });
  SetCallback(
      table, ap::kInfoWindowText, +[](u32, u16, u16, const char* text) { g_host_text = text; });
  ASSERT_TRUE(ApCopyCallbackTable(&table));

  char text[] = "25\xF8 \xE6m \xE0~";
  const std::string before = text;
  ap_MessageText(text);
  EXPECT_EQ(g_host_text, "25\xB0 \xB5m #~");
  EXPECT_EQ(std::string(text), before) << "the caller's text is left as it was";
  // Clearing the text between calls makes sure that each wrapper delivers its own, not one left by
  // the call before.
  g_host_text.clear();
  ap_DrawText(1, 2, text);
  EXPECT_EQ(g_host_text, "25\xB0 \xB5m #~");
  g_host_text.clear();
  ap_InfoWindowText(1, 2, 3, "\xF1 1");
  EXPECT_EQ(g_host_text, "\xB1 1");
  EXPECT_EQ(std::string(text), before);
}

TEST(ScanApWrappers, NullSlotsAreNotCalled) {
  auto table = FullCallbackTable();
  table.slot[ApSlot(ap::kMessageText)] = nullptr;
  table.slot[ApSlot(ap::kStatusLineInfo)] = nullptr;
  table.slot[ApSlot(ap::kShowDisplayWindow)] = nullptr;
  // The copy reports failure, yet the wrappers must stay callable afterwards: the text call simply
  // returns and the other two give 0.
  EXPECT_FALSE(ApCopyCallbackTable(&table));
  ap_MessageText("no message window");
  EXPECT_EQ(ap_StatusLineInfo(nullptr), 0);
  EXPECT_EQ(ap_ShowDisplayWindow(0, 1), 0);
}

}  // namespace
