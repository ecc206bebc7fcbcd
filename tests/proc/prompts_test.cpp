/*
 * Checks that the three prompt functions hand their texts and length limits to the host's dialogs
 * unchanged, and bring back the host's answer and return code. The fixture installs a callback
 * table whose prompt slots point at the fakes here. A prompt call passes through that table to a
 * fake, which writes its arguments into g_call and fills the result, so a test reads g_call right
 * after the call.
 */
#include "proc/interface/prompts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "proc/interface/ap_slots.h"
#include "proc/interface/ap_wrappers.h"

namespace ap = vorlan::proc::ap;

namespace {

void Unused() {}

std::string g_call;

// The host's three prompts: each records what it was given and answers.
i16 HostInputText(const char* initial, const char* prompt, const char* title, char* result,
                  u16 length) {
  g_call =
      std::string("text ") + initial + "|" + prompt + "|" + title + "|" + std::to_string(length);
  std::strcpy(result, "2.5");
  return 1;
}

i16 HostInputFloat(const char* initial, const char* prompt, const char* title, char* result,
                   u16 length) {
  g_call =
      std::string("float ") + initial + "|" + prompt + "|" + title + "|" + std::to_string(length);
  std::strcpy(result, "-7.25");
  return 1;
}

i16 HostInputValue(u32 initial, const char* prompt, const char* title, i32* result, u16 digits) {
  g_call = "value " + std::to_string(initial) + "|" + prompt + "|" + title + "|" +
           std::to_string(digits);
  *result = static_cast<i32>(initial + 1);
  return initial == 3 ? 0 : 1;  // 3 stands for a cancelled prompt
}

class PromptsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ApCallbackFunctionTableType table{};
    // This fill has to come before the three assignments below, or it would overwrite them.
    for (auto& slot : table.slot) slot = &Unused;
    table.slot[ApSlot(ap::kInputText)] = reinterpret_cast<ApCallbackSlot>(&HostInputText);
    table.slot[ApSlot(ap::kInputFloat)] = reinterpret_cast<ApCallbackSlot>(&HostInputFloat);
    table.slot[ApSlot(ap::kInputValue)] = reinterpret_cast<ApCallbackSlot>(&HostInputValue);
    ASSERT_TRUE(ApCopyCallbackTable(&table));
  }
};

TEST_F(PromptsTest, EachPromptReachesItsHostDialogUnchanged) {
  char text[40] = "";
  EXPECT_EQ(PromptText("Scan", "Enter title :", "", text, 39), 1);
  EXPECT_EQ(g_call, "text Scan|Enter title :||39");
  EXPECT_STREQ(text, "2.5");

  EXPECT_EQ(PromptValue("1.0", "Enter constant : ", "Math", text, 9), 1);
  EXPECT_EQ(g_call, "float 1.0|Enter constant : |Math|9");
  EXPECT_STREQ(text, "-7.25");

  i32 number = 0;
  // An initial value of 3 makes the fake return 0, which has to come back as it is.
  EXPECT_EQ(PromptNumber(3u, "Enter polynomial degrees : ", "", &number, 2), 0);
  EXPECT_EQ(g_call, "value 3|Enter polynomial degrees : ||2");
  // 0xFFFFFFFE + 1 is 0xFFFFFFFF, which reads as -1 in an i32.
  EXPECT_EQ(PromptNumber(0xFFFFFFFEu, "Enter angle [degrees] : ", "", &number, 4), 1);
  EXPECT_EQ(number, -1);

  u32 unsigned_number = 0;
  // 4000000001 doesn't fit an i32: the host's result holds -294967295, and the same bits read as
  // u32 give 4000000001 again.
  EXPECT_EQ(PromptNumber(4000000000u, "Enter constant (0-65535) : ", "", &unsigned_number, 5), 1);
  EXPECT_EQ(unsigned_number, 4000000001u);
}

}  // namespace
