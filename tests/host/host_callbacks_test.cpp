/*
 * Calls the callbacks a host hands to the two libraries through their tables, with no library
 * loaded, and checks what the host keeps of each call. Slot fetches a callback from a session's
 * table; the call then acts on that session's windows, texts or journal, and the test reads the
 * result through the session's accessors. Drawing calls name no window, so an earlier select, open
 * or show decides where they land. Prompts take their answers from one script queue that both
 * sessions share, in the order queued, and fall back to their default when it is empty.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/host.h"
#include "platform/ui.h"
#include "proc/interface/ap_slots.h"
#include "scan/hardware/ap_slots.h"

#if defined(VORLAN_HAVE_PNG)
#include <png.h>
#endif

namespace {

using vorlan::host::Flavour;
using vorlan::host::Host;
using vorlan::host::Session;
namespace sa = vorlan::scan::ap;
namespace pa = vorlan::proc::ap;

// The slot at `offset` of a session's table, as the library would call it.
template <typename Fn>
Fn Slot(Session& session, int offset) {
  // The table holds untyped callbacks, so the cast is unchecked: Fn must have the signature of the
  // slot at this offset, or the call is undefined.
  return reinterpret_cast<Fn>(session.Table().slot[ApSlot(offset)]);
}

TEST(HostTables, EverySlotIsSetAndRecordsItsCalls) {
  Host host;
  for (Flavour flavour : {Flavour::kScan, Flavour::kProc}) {
    Session& session = host.For(flavour);
    for (ApCallbackSlot slot : session.Table().slot) EXPECT_NE(slot, nullptr);
  }
  // Slots a library never reads still answer, and say that they were called.
  Slot<void (*)()>(host.Scan(), 76)();
  // The journal is keyed by the same offset that fetched the slot, here 220, and not by a position
  // in the array.
  Slot<void (*)()>(host.Proc(), 220)();
  EXPECT_EQ(host.Scan().GetJournal().Count(76), 1u);
  EXPECT_EQ(host.Proc().GetJournal().Count(220), 1u);
  EXPECT_EQ(host.Scan().GetJournal().Count(220), 0u) << "each library has its own journal";
  Slot<sa::Reserved228Fn>(host.Scan(), sa::kReserved228)(1, 2, 3, 4);
  EXPECT_EQ(host.Scan().GetJournal().Calls(228), std::vector<std::string>{"1 2 3 4"});
}

// Window 2 is made by selecting it, 512 pixels wide, and the calls that follow draw into it
// without naming it.
TEST(HostWindows, ScanPixelOutputActsOnTheSelectedWindow) {
  Host host;
  Session& scan = host.Scan();
  Slot<sa::SelectDisplayWindowFn>(scan, sa::kSelectDisplayWindow)(2);
  const u8 row[4] = {10, 11, 12, 13};
  // Four pixels from x = 510 reach x = 513, so only 10 and 11 land, at 510 and 511. The journal
  // still records the count as passed, 4, and leaves out the row pointer.
  Slot<sa::PutLineFn>(scan, sa::kPutLine)(row, 4, 510, 0);  // clipped at the right edge
  // The arguments are colour, count, x and y: pixels 0 to 2 of the last row are filled and pixel 3
  // stays 0. The journal keeps the colour uncut, as 511.
  Slot<sa::FillLineFn>(scan, sa::kFillLine)(0x1FF, 3, 0, 511);
  Slot<sa::PutPixelFn>(scan, sa::kPutPixel)(7, 5, 5);
  Slot<sa::PutPixelFn>(scan, sa::kPutPixel)(7, 600, 5);  // outside: ignored
  Slot<sa::UpdateRectFn>(scan, sa::kUpdateRect)(0, 0, 511, 511);
  // This one goes to the browser frame whichever window is selected, so pixel (1, 1) of window 2
  // must stay 0.
  Slot<sa::PutPixelFn>(scan, sa::kBrowserPutPixel)(9, 1, 1);

  auto* window = scan.Window(2);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(scan.Current(), window) << "the thumbnail strip does not take the drawing";
  EXPECT_EQ(window->Width(), 512);
  EXPECT_EQ(window->Pixel(510, 0), 10);
  EXPECT_EQ(window->Pixel(511, 0), 11);
  EXPECT_EQ(window->Pixel(2, 511), 0xFF) << "the colour's low byte";
  EXPECT_EQ(window->Pixel(3, 511), 0);
  EXPECT_EQ(window->Pixel(5, 5), 7);
  EXPECT_EQ(window->Pixel(1, 1), 0);
  // Several drawing calls came before the one update, so drawing alone does not count as a
  // refresh.
  EXPECT_EQ(window->Refreshes(), 1);
  EXPECT_EQ(scan.Window(Session::kBrowserFrame)->Pixel(1, 1), 9);
  EXPECT_EQ(scan.GetJournal().Calls(sa::kPutLine), std::vector<std::string>{"4 510 0"});
  EXPECT_EQ(scan.GetJournal().Calls(sa::kFillLine), std::vector<std::string>{"511 3 0 511"});

  // A refused show must also leave the selection alone, which is why window 2 is still current
  // afterwards.
  EXPECT_EQ(Slot<sa::ShowDisplayWindowFn>(scan, sa::kShowDisplayWindow)(3, 1), 0)
      << "a window never opened is not available";
  EXPECT_EQ(scan.Current()->Id(), 2u);
  EXPECT_EQ(Slot<sa::ShowDisplayWindowFn>(scan, sa::kShowDisplayWindow)(0, 1), 1);
  EXPECT_EQ(scan.Current()->Id(), 0u) << "the main scan window is always there";
  // Opening a window also selects it: the size asked for next is 256, the width of window 5.
  Slot<sa::OpenDisplayWindowFn>(scan, sa::kOpenDisplayWindow)(5, 256, 128, "Adjust");
  EXPECT_EQ(Slot<sa::ResultFn>(scan, sa::kGetDisplayWindowSize)(), 256);
  Slot<sa::CloseDisplayWindowFn>(scan, sa::kCloseDisplayWindow)(5);
  EXPECT_EQ(scan.Window(5), nullptr);
  // The id 65535 closes every window at once, the browser frame included, so no id is left.
  Slot<sa::CloseDisplayWindowFn>(scan, sa::kCloseDisplayWindow)(65535);
  EXPECT_TRUE(scan.WindowIds().empty());
  Slot<sa::PutPixelFn>(scan, sa::kPutPixel)(1, 0, 0);  // no window: only recorded
}

#if defined(VORLAN_HAVE_PNG)
// Reads a PNG back as RGB rows.
std::vector<u8> ReadPng(const std::string& path, int& width, int& height) {
  // libpng's simplified reader needs the structure zeroed and its version set before the first
  // call.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // On failure the width and height are left untouched, so a caller that set them to 0 sees the
  // failure in its size check.
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  // The format is set between the two calls: the first one fills in the file's own format, and
  // PNG_IMAGE_SIZE and the second go by the one set here.
  image.format = PNG_FORMAT_RGB;
  std::vector<u8> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  width = image.width;
  height = image.height;
  return rgb;
}
#endif

TEST(HostWindows, ProcWindowsReadBackAndSaveInColour) {
  Host host;
  Session& proc = host.Proc();
  Slot<pa::TextFn>(proc, pa::kOpenVFS)("Topography");
  // The graph window becomes current when it opens, so the first window has to be selected again
  // before it is drawn on.
  Slot<pa::OpenGraphWindowFn>(proc, pa::kOpenGraphWindow)(768, 512, "Group Plot");
  ASSERT_EQ(proc.Current()->Width(), 768);
  Slot<pa::SelectVFSFn>(proc, pa::kSelectVFS)(0, 0);
  ASSERT_EQ(proc.Current()->Title(), "Topography");

  Slot<pa::FillLineFn>(proc, pa::kFillLine)(200, 512, 0, 10);
  Slot<pa::PutPixelFn>(proc, pa::kPutPixel)(3, 1, 4, 10);
  u8 row[6] = {};
  Slot<pa::GetLineFn>(proc, pa::kGetLine)(row, 6, 0, 10);
  // The line of 200s was drawn first and the single pixel at x = 4 over it, so only the fifth
  // value read back is 3.
  EXPECT_EQ(std::vector<u8>(row, row + 6), (std::vector<u8>{200, 200, 200, 200, 3, 200}));

  u16 red[256], green[256], blue[256];
  // Each channel gets a different ramp, so swapped channels would show: index 3 gives 3, 252, 17
  // and index 0 gives 0, 255, 17.
  for (int i = 0; i < 256; ++i) {
    red[i] = static_cast<u16>(i);
    green[i] = static_cast<u16>(255 - i);
    blue[i] = 17;
  }
  Slot<pa::SetPaletteFn>(proc, pa::kSetPalette)(red, green, blue);
#if defined(VORLAN_HAVE_PNG)
  // The process id keeps test runs that share the temporary folder from overwriting each other's
  // file.
  const std::string path =
      std::string(::testing::TempDir()) + "host_window_" + std::to_string(::getpid()) + ".png";
  ASSERT_TRUE(proc.SaveWindowPng(0, path));
  int width = 0, height = 0;
  std::vector<u8> rgb = ReadPng(path, width, height);
  // Removed before the size checks, since a failed ASSERT would return and leave the file behind.
  std::remove(path.c_str());
  ASSERT_EQ(width, 512);
  ASSERT_EQ(height, 512);
  // Row 10, column 4, at three bytes a pixel: byte 15372, the pixel set to 3 above.
  const u8* pixel = &rgb[(10 * 512 + 4) * 3];
  EXPECT_EQ(std::vector<u8>(pixel, pixel + 3), (std::vector<u8>{3, 252, 17}));
  pixel = &rgb[0];
  EXPECT_EQ(std::vector<u8>(pixel, pixel + 3), (std::vector<u8>{0, 255, 17}));
#endif
  EXPECT_FALSE(proc.SaveWindowPng(9, "/nonexistent/x.png"));
}

TEST(HostTexts, MessagesStatusInfoWindowsAndProgressAreKept) {
  Host host;
  Session& scan = host.Scan();
  Session& proc = host.Proc();
  Slot<sa::TextFn>(scan, sa::kMessageText)("Scan started");
  Slot<sa::TextFn>(scan, sa::kShowStatusMessage)("Probe moving");
  EXPECT_EQ(scan.Status(), "Probe moving");
  Slot<sa::VoidFn>(scan, sa::kCloseStatusMessage)();
  EXPECT_EQ(scan.Status(), "");
  EXPECT_EQ(scan.Messages(), std::vector<std::string>{"Scan started"});

  const u32 handle = Slot<pa::OpenInfoWindowFn>(proc, pa::kOpenInfoWindow)(7, 60, 65535, 65535,
                                                                           "Cursor Information");
  ASSERT_NE(handle, 0u);
  Slot<pa::InfoWindowTextFn>(proc, pa::kInfoWindowText)(handle, 1, 4, "X = 12");
  Slot<pa::InfoWindowTextFn>(proc, pa::kInfoWindowText)(handle, 1, 0, "ab");
  ASSERT_NE(proc.Info(handle), nullptr);
  EXPECT_EQ(proc.Info(handle)->lines.at(1), "ab  X = 12");
  EXPECT_EQ(proc.Info(handle)->title, "Cursor Information");
  Slot<pa::InfoWindowFn>(proc, pa::kCloseInfoWindow)(handle);
  EXPECT_EQ(proc.Info(handle), nullptr);

  Slot<pa::ShowProgressFn>(proc, pa::kShowProgress)("Filtering", 40);
  EXPECT_TRUE(proc.GetProgress().open);
  EXPECT_EQ(proc.GetProgress().percent, 40);
  Slot<pa::VoidFn>(proc, pa::kCloseProgress)();
  EXPECT_FALSE(proc.GetProgress().open);
  EXPECT_EQ(proc.GetJournal().Calls(pa::kShowProgress),
            std::vector<std::string>{"\"Filtering\" 40"});
}

TEST(HostPrompts, AnsweredFromTheScriptOrWithTheDefault) {
  Host host;
  Session& scan = host.Scan();
  Session& proc = host.Proc();
  auto scan_text = Slot<sa::PromptFn>(scan, sa::kInputText);
  // The size of 8 includes the terminating zero, so seven characters of an answer fit: "a long
  // title" becomes "a long " with its trailing space.
  char answer[8] = "old";
  EXPECT_EQ(scan_text(nullptr, "Enter title :", "default", answer, 8), 1);
  EXPECT_STREQ(answer, "default");
  host.GetScript().QueueAnswer("a long title");
  host.GetScript().QueueAnswer("cancel");
  EXPECT_EQ(scan_text(nullptr, "Enter title :", "", answer, 8), 1);
  EXPECT_STREQ(answer, "a long ") << "cut to the buffer";
  EXPECT_EQ(scan_text(nullptr, "Enter title :", "", answer, 8), 0);
  EXPECT_STREQ(answer, "a long ") << "a cancelled prompt leaves the buffer";

  auto number = Slot<pa::InputValueFn>(proc, pa::kInputValue);
  i32 value = 0;
  EXPECT_EQ(number(3, "Enter polynomial degrees : ", "", &value, 2), 1);
  EXPECT_EQ(value, 3);
  host.GetScript().QueueAnswer("-12");
  // An answer that is not a number is used up all the same; the prompt then returns 0, as for a
  // cancel, and leaves the value at -12.
  host.GetScript().QueueAnswer("twelve");
  EXPECT_EQ(number(3, "Enter angle [degrees] : ", "", &value, 4), 1);
  EXPECT_EQ(value, -12);
  EXPECT_EQ(number(3, "Enter angle [degrees] : ", "", &value, 4), 0) << "not a number";
  EXPECT_EQ(value, -12);

  auto float_text = Slot<pa::InputTextFn>(proc, pa::kInputFloat);
  char constant[10] = {};
  EXPECT_EQ(float_text("1.0", "Enter constant : ", "", constant, 9), 1);
  EXPECT_STREQ(constant, "1.0");

  auto two = Slot<pa::InputTwoDoublesFn>(proc, pa::kInputTwoDoubles);
  double max = 0, min = 0;
  // Each of the two values takes an answer of its own. With one queued, the maximum gets 12.5 and
  // the minimum falls back to its default, -3.
  host.GetScript().QueueAnswer("12.5");
  EXPECT_EQ(two(20.0, -3.0, "Max", "Min", "Max Z value", &max, &min, 40), 1);
  EXPECT_EQ(max, 12.5);
  EXPECT_EQ(min, -3.0);

  auto select = Slot<pa::SelectDataItemFn>(proc, pa::kSelectDataItem);
  EXPECT_EQ(select(1, 0), 0);
  host.GetScript().QueueAnswer("2");
  host.GetScript().QueueAnswer("cancel");
  EXPECT_EQ(select(1, 0), 2);
  // A cancel is -1 here and not 0, because 0 is an item that can be selected.
  EXPECT_EQ(select(1, 0), -1);

  auto check_abort = Slot<pa::ResultFn>(proc, pa::kCheckAbort);
  EXPECT_EQ(check_abort(), 0);
  host.GetScript().RequestAbort();
  EXPECT_EQ(check_abort(), 1);
  EXPECT_EQ(check_abort(), 0) << "one request cancels once";
  // Nothing may be left in the queue: a leftover would mean that some prompt did not take its
  // answer.
  EXPECT_EQ(host.GetScript().Pending(), 0u);
}

TEST(HostBoxes, TheHostAnswersTheLibrariesMessageBoxes) {
  // The host puts its own message box service in place while it lives and restores the earlier one
  // when destroyed, hence the inner scope.
  vorlan::platform::UiService* before = &vorlan::platform::GetUi();
  {
    Host host;
    EXPECT_EQ(&vorlan::platform::GetUi(), &host.Ui());
    host.Ui().QueueAnswer(vorlan::platform::kIdNo);
    EXPECT_EQ(vorlan::platform::GetUi().MessageBox("Exit program ?  ", "Vorlan",
                                                   vorlan::platform::kMbYesNo),
              vorlan::platform::kIdNo);
    ASSERT_EQ(host.Ui().Journal().size(), 1u);
    EXPECT_EQ(host.Ui().Journal()[0].text, "Exit program ?  ");
  }
  EXPECT_EQ(&vorlan::platform::GetUi(), before);
}

TEST(HostStartUp, RecordCarriesTheOptionsWindowAndColourFlag) {
  wint_DLLInitialiseType record;
  // Filling the record with a nonzero pattern first makes any byte that FillStartUpRecord leaves
  // unset show up in the checks for zero.
  std::memset(&record, 0xAB, sizeof record);
  vorlan::host::FillStartUpRecord(record, std::string(2000, 'x'), 0x12345678, true);
  const auto* bytes = reinterpret_cast<const u8*>(&record);
  // Of the 2000 characters 1023 are kept, and byte 1023 ends the text. The window follows at byte
  // 1024 and the colour flag at 1028, so these checks fix the layout as well as the values.
  EXPECT_EQ(std::strlen(record.startUpString), 1023u);
  EXPECT_EQ(bytes[1023], 0);
  u32 window;
  std::memcpy(&window, bytes + 1024, 4);
  EXPECT_EQ(window, 0x12345678u);
  EXPECT_EQ(bytes[1028], 1);
  EXPECT_EQ(bytes[1029], 0);
  for (int i = 1030; i < 1044; ++i) EXPECT_EQ(bytes[i], 0) << i;

  // The same record is filled again, so the shorter text must be ended anew and the colour flag of
  // the first fill cleared.
  vorlan::host::FillStartUpRecord(record, "/INTCLK /DBG", 1, false);
  EXPECT_STREQ(record.startUpString, "/INTCLK /DBG");
  EXPECT_EQ(record.trueColour, 0);
}

}  // namespace
