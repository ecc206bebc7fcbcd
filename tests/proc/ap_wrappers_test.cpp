/*
 * Checks the path from the ap_ wrappers to the host's callbacks. Each test fills a callback table,
 * replaces the slots it watches with recording lambdas, hands the table to ApCopyCallbackTable and
 * then calls the wrappers. The wrappers take no table argument and work on the one handed over
 * last, so slots have to be set before that call. Results come back through return values, output
 * pointers or static variables.
 */
#include "proc/interface/ap_wrappers.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/log_file.h"
#include "base/messages.h"
#include "proc/interface/ap_slots.h"
#include "support/callback_table.h"
#include "support/product_folder.h"

namespace ap = vorlan::proc::ap;

namespace {

// At namespace scope because the callbacks are plain function pointers and cannot capture a local
// vector.
std::vector<std::string> g_calls;

TEST(ProcApWrappers, CopyRequiresEveryCopiedSlotButOffset24) {
  auto table = FullCallbackTable();
  EXPECT_TRUE(ApCopyCallbackTable(&table));
  table.slot[ApSlot(24)] = nullptr;
  // A slot takes 4 bytes of offset, so these two loops clear six slots (164 to 184) and ten slots
  // (220 to 256).
  for (int offset = 164; offset <= 184; offset += 4) table.slot[ApSlot(offset)] = nullptr;
  for (int offset = 220; offset <= 256; offset += 4) table.slot[ApSlot(offset)] = nullptr;
  EXPECT_TRUE(ApCopyCallbackTable(&table)) << "slot 24 and the unread slots may be null";
  // A full table is built for each offset, so exactly one slot is missing when the copy is
  // refused.
  for (int offset : {0, 16, 28, 136, 148, 156, 160, 188, 200, 216}) {
    auto missing = FullCallbackTable();
    missing.slot[ApSlot(offset)] = nullptr;
    EXPECT_FALSE(ApCopyCallbackTable(&missing)) << offset;
  }
  int copied = 0;
  // IsCopied adds 0 or 1 for each of the 65 offsets, which ties the predicate to the constant.
  // Changing one without the other fails here.
  for (int offset = 0; offset <= 256; offset += 4) copied += ap::IsCopied(offset);
  EXPECT_EQ(copied, ap::kCopiedSlotCount);
}

TEST(ProcApWrappers, PassArgumentsToTheirSlots) {
  auto table = FullCallbackTable();
  g_calls.clear();
  // The unary plus turns the capture-less lambda into a function pointer, from which SetCallback
  // can take the slot's signature.
  SetCallback(
      table, ap::kPutPixel, +[](i16 v, u8 blend, i16 x, i16 y) {
        g_calls.push_back("pixel " + std::to_string(v) + " " + std::to_string(blend) + " " +
                          std::to_string(x) + " " + std::to_string(y));
      });
  SetCallback(
      table, ap::kFillLine, +[](i16 v, i16 n, i16 x, i16 y) {
        g_calls.push_back("fill " + std::to_string(v) + " " + std::to_string(n) + " " +
                          std::to_string(x) + " " + std::to_string(y));
      });
  SetCallback(
      table, ap::kSelectPointInVFS,
      +[](i16 x1, i16 y1, i16 x2, i16 y2, i16 handle, u16 kind) -> i16 {
        g_calls.push_back("pick " + std::to_string(x1) + " " + std::to_string(y1) + " " +
                          std::to_string(x2) + " " + std::to_string(y2) + " " +
                          std::to_string(handle) + " " + std::to_string(kind));
        return -2;
      });
  SetCallback(
      table, ap::kInputTwoDoubles,
      +[](f64 max, f64 min, const char* pmax, const char* pmin, const char* title, f64* rmax,
          f64* rmin, u16 width) -> i16 {
        g_calls.push_back(std::string(pmax) + "|" + pmin + "|" + title + "|" +
                          std::to_string(width));
        *rmax = max * 2;
        *rmin = min * 2;
        return 1;
      });
  // Both arguments are packed into the result: (1, 3) gives 103, whereas swapped arguments would
  // give 301.
  SetCallback(
      table, ap::kSelectDataItem, +[](u16 same, u16 kind) -> i32 { return same * 100 + kind; });
  ASSERT_TRUE(ApCopyCallbackTable(&table));

  // The -1 shows that coordinates stay signed on the way; passed as unsigned 16-bit values it
  // would be recorded as 65535.
  ap_PutPixel(33, 1, -1, 511);
  ap_FillLine(0, 512, 0, 511);
  EXPECT_EQ(ap_SelectPointInVFS(0, 0, 511, 511, 23, 2), -2);
  f64 max = 0, min = 0;
  // The callback doubles its inputs, so 2.5 and -1.0 must return as 5.0 and -2.0. A mix-up of
  // maximum and minimum, in the values or in the pointers, would show.
  EXPECT_EQ(ap_InputTwoDoubles(2.5, -1.0, "Max", "Min", "Max Z value", &max, &min, 40), 1);
  EXPECT_EQ(max, 5.0);
  EXPECT_EQ(min, -2.0);
  EXPECT_EQ(ap_SelectDataItem(1, 3), 103);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"pixel 33 1 -1 511", "fill 0 512 0 511",
                                               "pick 0 0 511 511 23 2", "Max|Min|Max Z value|40"}));
}

TEST(ProcApWrappers, OptionalSlotsAnswerZeroWhenAbsent) {
  auto table = FullCallbackTable();
  // With these slots empty the wrappers have to answer 0 themselves instead of calling through a
  // null pointer.
  table.slot[ApSlot(ap::kAnnounceDataItem)] = nullptr;
  table.slot[ApSlot(ap::kNotifyDataErased)] = nullptr;
  ApCopyCallbackTable(&table);
  EXPECT_EQ(ap_AnnounceDataItem(nullptr, 1), 0);
  EXPECT_EQ(ap_NotifyDataErased(17), 0);
}

TEST(ProcApWrappers, DrawnTextsAreConvertedForTheHostOnly) {
  // Static, so that the capture-less callback may write to it.
  static std::string host_text;
  auto table = FullCallbackTable();
  SetCallback(
      table, ap::kDrawText, +[](u16, u16, const char* text) { host_text = text; });
  ASSERT_TRUE(ApCopyCallbackTable(&table));
  char text[] = "\x8F \xAB \xAC \xFD";
  ap_DrawText(0, 0, text);
  EXPECT_EQ(host_text, "\xC5 \xBD \xBC \xB2");
  // The caller's buffer must keep its bytes: converting in place would convert the text again when
  // it is drawn a second time.
  EXPECT_STREQ(text, "\x8F \xAB \xAC \xFD");
}

TEST(ProcApWrappers, PickRequestsAreTracedUnderTheDebugOption) {
  const auto home = UseProductFolder("ap-pick");
  vorlan::InitLogFile("C:\\Vorlan\\pick.log");
  auto table = FullCallbackTable();
  SetCallback(
      table, ap::kSelectPointInVFS, +[](i16, i16, i16, i16, i16, u16) -> i16 { return 0; });
  ASSERT_TRUE(ApCopyCallbackTable(&table));

  ap_SelectPointInVFS(1, 2, 3, 4, 5, 0);  // without the debug option: nothing
  // DebugFlag is global and is read at the time of the call, so it is raised for this one request
  // and lowered again for later tests.
  DebugFlag = 1;
  ap_SelectPointInVFS(0, 0, 511, 511, 23, 2);
  DebugFlag = 0;
  std::ifstream in(home / "pick.log", std::ios::binary);
  std::stringstream log;
  log << in.rdbuf();
  EXPECT_NE(log.str().find("ap_SelectPointInVFS xy1 (0 0) xy2 (511 511) hndl 23)"),
            std::string::npos)
      << log.str();
  // The coordinates 1 2 occur only in the request made with the flag off, so finding them would
  // mean that it was traced.
  EXPECT_EQ(log.str().find("xy1 (1 2)"), std::string::npos);
  std::filesystem::remove_all(home);
}

}  // namespace
