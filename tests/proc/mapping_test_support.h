// A fixture for the mapping-set operations: the display fixture with frame
// store 1 open, a scripted UI for the library's questions, proclib's
// callback table answering number and text prompts from queues, and a
// helper that makes a current image carrying a set of known planes.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "base/cits_data_set.h"
#include "base/data_items.h"
#include "base/image_header.h"
#include "display/display_test_support.h"
#include "platform/ui.h"
#include "proc/interface/ap_slots.h"
#include "proc/interface/ap_wrappers.h"
#include "proc/spectra/mapping_replay.h"

struct MappingHost {
  std::deque<i32> numbers;
  std::deque<std::string> texts;
  std::deque<i32> choices;
  std::vector<std::string> prompts;
  std::vector<int> sliders;  // ids of the sliders opened
  static MappingHost& Get() {
    static MappingHost host;
    return host;
  }
};

class MappingTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    vorlan::platform::SetUi(&ui_);
    MappingHost::Get() = MappingHost{};
    ResetMappingReplay();
    InstallMappingDisplayPick();
    namespace ap = vorlan::proc::ap;
    ApCallbackFunctionTableType table{};
    table.slot[ApSlot(ap::kInputValue)] = reinterpret_cast<ApCallbackSlot>(
        +[](u32, const char* prompt, const char*, i32* result, u16) -> i16 {
          MappingHost& h = MappingHost::Get();
          h.prompts.push_back(prompt);
          if (h.numbers.empty()) return 0;
          *result = h.numbers.front();
          h.numbers.pop_front();
          return 1;
        });
    table.slot[ApSlot(ap::kSelectDataItem)] =
        reinterpret_cast<ApCallbackSlot>(+[](u16, u16) -> i32 {
          MappingHost& h = MappingHost::Get();
          if (h.choices.empty()) return -1;
          const i32 c = h.choices.front();
          h.choices.pop_front();
          return c;
        });
    table.slot[ApSlot(ap::kCreateSlider)] =
        reinterpret_cast<ApCallbackSlot>(+[](void*, u16 id) -> i32 {
          MappingHost::Get().sliders.push_back(id);
          return 0;
        });
    (void)ApCopyCallbackTable(&table);
    InstallMappingHost();
    OpenWindow();
  }
  void TearDown() override {
    while (ImageHeaderType* head = GetDataListHead()) EraseCurrentData(head);
    SetCurrentData(nullptr);
    const ApCallbackFunctionTableType empty{};
    (void)ApCopyCallbackTable(&empty);
    ResetMappingReplay();
    vorlan::platform::SetUi(nullptr);
    DisplayTest::TearDown();
  }

  // The display fixture's recording host, with the item chooser and the
  // text prompt answering from the queues.
  static void InstallMappingHost() {
    HostServices host{};
    host.InfoWindowText = [](u32 handle, int row, int column, const char* text) {
      Host().infoTexts[{handle, row, column}] = text;
    };
    host.OpenInfoWindow = [](int, int, int, int, const char*) -> u32 { return 7; };
    host.SelectPointInVFS = [](int l, int t, int r, int b, int type, int code) -> i16 {
      Host().picks.push_back(std::to_string(l) + " " + std::to_string(t) + " " + std::to_string(r) +
                             " " + std::to_string(b) + " " + std::to_string(type) + " " +
                             std::to_string(code));
      return Host().pickAnswer;
    };
    host.SelectDataItem = [](bool, int) -> i32 {
      MappingHost& h = MappingHost::Get();
      if (h.choices.empty()) return -1;
      const i32 c = h.choices.front();
      h.choices.pop_front();
      return c;
    };
    host.PromptText = [](const char* prompt, const char*, char* text, u16 length, void*) -> i16 {
      MappingHost& h = MappingHost::Get();
      h.prompts.push_back(prompt);
      if (h.texts.empty()) return 0;
      std::snprintf(text, length + 1u, "%s", h.texts.front().c_str());
      h.texts.pop_front();
      return 1;
    };
    InstallHostServices(&host);
  }

  // A current n x n image (mapping mode 12, titled "map") with a set of
  // `images` planes; plane i holds the value value(i, x, y), stands for
  // DataMin 0 to DataMax 1 (linear current) at voltage voltage(i).
  template <typename Value, typename Voltage>
  ImageHeaderType* MappedImage(int n, int images, Value value, Voltage voltage) {
    ImageHeaderType* im = NewDataItem(GetLastDataItem());
    InitImageHeader(im, n, n);
    im->kind = kKindImage;
    EXPECT_TRUE(AllocImageData(im));
    for (int k = 0; k < n * n; ++k) im->pixelData[k] = static_cast<u16>(k * 97);
    std::strcpy(im->title, "map");
    std::strcpy(im->path, "C:\\Vorlan\\DATA\\map0001.tif");
    im->mappingMode = 12;
    im->mode = 11;
    CITSHeaderType* set = AllocateCITSDataSet(images, n, n);
    EXPECT_NE(set, nullptr);
    for (int i = 0; i < images; ++i) {
      CITSImageRecordType* r = CITSRecord(set, i);
      r->AdcGain = 1;
      r->AmpGain = 1;
      r->DataSource = 4;
      r->DataMin = 0.0f;
      r->DataMax = 1.0f;
      r->AdcLow = 0;
      r->AdcHigh = 32767;
      r->Voltage = static_cast<f32>(voltage(i));
      u16* plane = GetCITSImagePtr(set, i, 0);
      for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) plane[y * n + x] = static_cast<u16>(value(i, x, y));
    }
    SetMappingSet(im, set);
    SetCurrentData(im);
    return im;
  }
  ImageHeaderType* FlatSet(int n, int images) {
    return MappedImage(
        n, images, [](int i, int, int) { return 1024 * (i + 1); },
        [](int i) { return 0.1 * (i + 1); });
  }
  // Number of internal errors reported with this text; every error line.
  std::size_t Reports(const std::string& text) const {
    std::size_t n = 0;
    for (const std::string& e : Errors()) n += e == "Program error - " + text;
    return n;
  }
  std::size_t ErrorLines() const { return Errors().size(); }
  static CITSHeaderType* Set() { return GetCurrentData()->mappingSetData; }
  static MappingHost& Answers() { return MappingHost::Get(); }
  static int ListLength() {
    int n = 0;
    for (ImageHeaderType* im = GetDataListHead(); im != nullptr; im = im->next) ++n;
    return n;
  }
  // The texts the display list holds, in drawing order.
  static std::vector<std::string> Texts() {
    std::vector<std::string> out;
    for (const DrawItem& item : CurrentVFS()->displayList->Items())
      if (item.kind == kItemText) out.push_back(item.text);
    return out;
  }

  vorlan::platform::ScriptedUi ui_;
};
