// proclib's spectroscopy-mapping exports as the host calls them: a stored
// image with a mapping data set of two planes (0 V and 0.5 V, plane i pixel
// k = 1000 i + k) opened, its planes stepped, described, titled, copied,
// inserted, replaced, averaged, duplicated, erased and split; the montage
// record exchanged; spectra extracted by picks (to spectrum files they are
// refused: 2 points); the set saved and opened again; and the
// cross-sections of a force-curve set.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "e2e/proclib_exports_fixture.h"
#include "host/pick_events.h"
#include "platform/file_dialog.h"
#include "proc/interface/ap_slots.h"
#include "vorlan/proclib_display.h"
#include "vorlan/proclib_mapping.h"
#include "vorlan/proclib_scroll_bars.h"
#include "vorlan/scroll_bars.h"

namespace {

namespace ap = vorlan::proc::ap;
namespace ui = vorlan::platform;
namespace fs = std::filesystem;
using vorlan::host::DisplayWindow;

class ProclibMappingExports : public ProclibExports {
 protected:
  ProclibMappingExports() : ProclibExports("proclib-mapping-exports") {}

  // The stored mapping (the image-file seed of the fuzz corpus), copied
  // into the product folder and opened.
  ImageHeaderType* OpenMapping() {
    const fs::path seed =
        fs::path(VORLAN_EXAMPLES_DIR).parent_path() / "fuzz/corpus/image_file/sections.tif";
    fs::copy_file(seed, home_ / "map.tif", fs::copy_options::overwrite_existing);
    EXPECT_EQ(CALL(dl_OpenSTMData, 1, P("map.tif").c_str()), 0);
    return Current();
  }
  std::vector<double> Voltages() {
    std::vector<double> v(64);
    v.resize(static_cast<std::size_t>(CALL(dl_GetCITSCurrentImageVoltages, v.data())));
    return v;
  }
  // The number of the set's current image (from 1), 0 when none.
  int CurrentPlane() {
    HostString text;
    for (std::int16_t n = 1; n <= 64; ++n) {
      const int answer = CALL(dl_CITSGetDesc, n, &text);
      if (answer == 4) return 0;
      if (answer == 1) return n;
    }
    return 0;
  }
  // The window position, relative to the open pick, of the middle of pixel
  // (x, y) of an n x n image.
  int Px(int x, int n) {
    const auto& p = Proc().Pick();
    return (2 * x + 1) * (p.right - p.left + 1) / (2 * n);
  }
  int Py(int y, int n) {
    const auto& p = Proc().Pick();
    return (2 * y + 1) * (p.bottom - p.top + 1) / (2 * n);
  }
  int ClickPixel(int x, int y, int n) {
    PickEvent(Px(x, n), Py(y, n), 0);
    return Click(Px(x, n), Py(y, n));
  }
  // Escape ends the pick (the key held, as the host sends it).
  int Escape() {
    PickEvent(Px(0, 1), Py(0, 1), 0);
    std::string error;
    const int answer =
        vorlan::host::SendEscape(Proc(), host_->GetLibrary(vorlan::host::Flavour::kProc), &error);
    EXPECT_EQ(error, "");
    return answer;
  }
};

TEST_F(ProclibMappingExports, PlanesAreSteppedEditedSavedAndSplit) {
  Run([&] {
    ImageHeaderType* map = OpenMapping();
    ASSERT_NE(map, nullptr);
    ASSERT_NE(map->mappingSetData, nullptr);
    EXPECT_EQ(Voltages(), (std::vector<double>{0.0, 0.5}));
    EXPECT_EQ(CALL(dl_IsFCMappingData), 0) << "an I-V mapping";
    EXPECT_EQ(CALL(dl_IsFVMappingData), 0);

    HostString text;
    const int first = CALL(dl_CITSGetDesc, 1, &text);
    EXPECT_EQ(text.c_str()[0], '1');
    EXPECT_EQ(CALL(dl_CITSGetDesc, 3, &text), 4);
    EXPECT_EQ(text.c_str()[0], '1') << "the text stays";
    EXPECT_NE(first, 4);
    CALL(dl_pb_CITSSetCurrent, 1);
    EXPECT_EQ(CurrentPlane(), 1);
    CALL(dl_pb_CITSNext);
    EXPECT_EQ(CurrentPlane(), 2);
    CALL(dl_pb_CITSPrevious);
    EXPECT_EQ(CurrentPlane(), 1);

    // Plane 2 as an image item of its own, after the mapping.
    CALL(dl_pb_CITSCopyImage, 2);
    EXPECT_EQ(Current(), map);
    ImageHeaderType* copy = map->next;
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->mappingSetData, nullptr);
    EXPECT_EQ(copy->pixelData[5], 1005);
    EXPECT_FLOAT_EQ(copy->biasVoltage, 0.5f);
    const int items = Items();
    CALL(dl_pb_CITSCopyImage, 3);
    EXPECT_EQ(Items(), items) << "no such plane";

    // The title of plane 1, as the user enters it, goes with its copy.
    Answers().QueueAnswer("first plane");
    CALL(dl_pb_CITSEditTitle, 1);
    CALL(dl_pb_CITSCopyImage, 1);
    EXPECT_NE(std::string(map->next->title).find("first plane"), std::string::npos)
        << map->next->title;

    // The copy at 0.5 V, read as a topography of a mapping scan (the only
    // image the host offers), inserted goes before the plane of that
    // voltage; replaced, it takes that plane's place.
    copy->mode = 11;
    Answers().QueueAnswer("0");
    CALL(dl_CITSInsertImage);
    EXPECT_EQ(Voltages(), (std::vector<double>{0.0, 0.5, 0.5}));
    Answers().QueueAnswer("0");
    CALL(dl_CITSReplaceImage);
    EXPECT_EQ(Voltages().size(), 3u);
    Answers().QueueAnswer("cancel");
    CALL(dl_CITSAverageImages);
    EXPECT_EQ(Voltages().size(), 3u) << "cancelled";

    // The set is saved with the item and opens again.
    ImageHeaderType* again = SaveAndReopen("mapped");
    ASSERT_NE(again, map);
    EXPECT_EQ(Voltages(), (std::vector<double>{0.0, 0.5, 0.5}));

    // A duplicate has a set of its own; erasing its planes leaves one.
    CALL(dl_CITSDuplicateDataSet);
    ImageHeaderType* dup = Current();
    ASSERT_NE(dup, again);
    ASSERT_NE(dup->mappingSetData, nullptr);
    EXPECT_NE(dup->mappingSetData, again->mappingSetData);
    CALL(dl_pb_CITSCloseCurrent, 1);
    EXPECT_EQ(Voltages(), (std::vector<double>{0.5, 0.5}));
    CALL(dl_pb_CITSCloseCurrent, 9);
    EXPECT_EQ(Voltages().size(), 2u);
    CALL(dl_SetCurrentImagePtr, again);
    EXPECT_EQ(Voltages().size(), 3u);

    // The topography alone, and split into the topography and its planes.
    CALL(dl_SetCurrentImagePtr, dup);
    const int before = Items();
    CALL(dl_CITSExtractTopoImage);
    EXPECT_EQ(Items(), before + 1);
    EXPECT_EQ(Current()->mappingSetData, nullptr);
    CALL(dl_SetCurrentImagePtr, dup);
    host_->Ui().QueueAnswer(ui::kIdNo);
    CALL(dl_CITSSplitImages);
    EXPECT_EQ(dup->mappingSetData, nullptr);
    EXPECT_EQ(dup->mappingSet, 0u);
    EXPECT_EQ(Items(), before + 1 + 2);

    // Over the topography: a new item.
    CALL(dl_SetCurrentImagePtr, again);
    const int over = Items();
    CALL(dl_CITSImageOverTopog);
    EXPECT_GE(Items(), over);
  });
}

TEST_F(ProclibMappingExports, MontageReplayAndDialogModes) {
  Run([&] {
    ImageHeaderType* map = OpenMapping();
    ASSERT_NE(map, nullptr);
    wint_CITSDispParamType d{};
    CALL(dl_GetCITSDispParam, &d);
    EXPECT_EQ(d.source, 1u);
    d.labels = 1;
    d.count = 9;  // more tiles than planes: kept to 2
    d.montageMode = 4;
    d.topographyFirst = 1;
    d.voltages[0] = 0.5f;
    d.voltages[1] = 0.1f;  // the nearest: 0 V
    CALL(dl_SetCITSDispParam, &d);
    wint_CITSDispParamType got{};
    CALL(dl_GetCITSDispParam, &got);
    EXPECT_EQ(got.labels, 1u);
    EXPECT_EQ(got.count, 2u);
    EXPECT_EQ(got.montageMode, 4u);
    EXPECT_EQ(got.topographyFirst, 1);
    EXPECT_EQ(got.voltages[0], 0.5f);
    EXPECT_EQ(got.voltages[1], 0.0f);

    // Slot 3 of the list takes the set's current image (plane 2).
    CALL(dl_pb_CITSSetCurrent, 2);
    CALL(dl_pb_CITSDispParamSetV, 3);
    CALL(dl_GetCITSDispParam, &got);
    EXPECT_EQ(got.voltages[2], 0.5f);
    const auto modes = Proc().GetJournal().Calls(ap::kSetCITSMode);
    ASSERT_FALSE(modes.empty());
    EXPECT_EQ(modes.back(), "3");
    CALL(dl_CITSEdit);
    EXPECT_EQ(Proc().GetJournal().Calls(ap::kSetCITSMode).back(), "1");
    CALL(dl_CITSSelect);
    EXPECT_EQ(Proc().GetJournal().Calls(ap::kSetCITSMode).back(), "3");

    // The montage and the paged display draw into the window.
    DisplayWindow& window = *Proc().Window(1);
    window.Clear();
    CALL(dl_pb_CITSDisplay);
    EXPECT_GT(std::set<std::uint8_t>(window.Pixels().begin(), window.Pixels().end()).size(), 4u);
    CALL(dl_CITSDisplayXxY, 64);
    EXPECT_TRUE(Logged(">  dl_CITSDisplayXxY"));
    EXPECT_EQ(Current(), map);

    // A click on the mapping display without a button bit is reported.
    CALL(dl_pb_CITSDisplay);
    CALL(dl_SelectImageFromFS, 5, 5, 0);
    EXPECT_TRUE(Logged("SelectFromFS but=0"));
    CALL(dl_SelectImageFromFS, 5, 5, 1);
    EXPECT_EQ(Current(), map);

    // The replay slider (id 117); a movement to plane 2 shows it.
    CALL(dl_CITSRapidReplay);
    const auto sliders = Proc().GetJournal().Calls(ap::kCreateSlider);
    ASSERT_FALSE(sliders.empty());
    EXPECT_NE(sliders.back().find("117"), std::string::npos);
    CALL(dl_Horz_Scroll_Bar1_Callback, 117, 0, 0.5f);
    EXPECT_EQ(Current(), map);
  });
}

TEST_F(ProclibMappingExports, SpectraExtractedByPicksAndToFiles) {
  Run([&] {
    ImageHeaderType* map = OpenMapping();
    ASSERT_NE(map, nullptr);
    wint_CITSExtractSpecParamType e{};
    CALL(dl_GetCITSExtractSpecParam, &e);
    EXPECT_EQ(e.bilevel, 2u) << "not a bilevel image";
    EXPECT_EQ(e.enabled4, 1u);
    e.after = 1;
    e.mask = 0;
    CALL(dl_SetCITSExtractSpecParam, &e);
    wint_CITSExtractSpecParamType got{};
    CALL(dl_GetCITSExtractSpecParam, &got);
    EXPECT_EQ(got.after, 1u);

    // One pixel (3, 2): its spectrum rises by plane 2's 1000 counts.
    CALL(dl_pb_CITSExtractSelect, 2);
    ASSERT_TRUE(Proc().Pick().open);
    EXPECT_EQ(ClickPixel(3, 2, 16), 0);
    EXPECT_EQ(ClickPixel(3, 2, 16), 0);
    host_->Ui().QueueAnswer(ui::kIdYes);  // keep the spectrum
    EXPECT_EQ(Escape(), 1);
    EXPECT_EQ(Current(), map);
    CALL(dl_Display_CITSExtractSpectrum);
    ImageHeaderType* pixel = Current();
    ASSERT_NE(pixel, map);
    ASSERT_EQ(pixel->nx, 2);
    EXPECT_EQ(Xs(pixel), (std::vector<float>{0.0f, 0.5f}));
    EXPECT_GT(Ys(pixel)[1], Ys(pixel)[0]);
    EXPECT_EQ(pixel->selX[0], 4) << "counted from 1";
    EXPECT_EQ(pixel->selY[0], 3);

    // Once cleared, nothing is kept to show.
    CALL(dl_Clear_CITSExtractSpectrum);
    CALL(dl_SetCurrentImagePtr, map);
    CALL(dl_Display_CITSExtractSpectrum);
    EXPECT_EQ(Current(), map);

    // The spectra of a picked rectangle of 2 x 1 pixels to files: of the
    // set's 2 planes, each a spectrum of 2 points, which a spectrum file
    // cannot hold (its reader takes 3 points and more): the first is
    // refused, which ends the run, and no file is left.
    wint_ExtractSpectraToFilesType mode{2};
    CALL(dl_SetExtractSpectraToFilesParam, &mode);
    wint_ExtractSpectraToFilesType kept{};
    CALL(dl_GetExtractSpectraToFilesParam, &kept);
    EXPECT_EQ(kept.mode, 2u);
    CALL(dl_pb_ExtractSpectraToFiles);
    ASSERT_TRUE(Proc().Pick().open);
    const fs::path folder = home_ / "spectra";
    fs::create_directories(folder);
    host_->Ui().QueueAnswer(ui::kIdOk);
    ui::DefaultFileDialogs().QueuePath((folder / "map.spc").string());
    EXPECT_EQ(ClickPixel(5, 6, 16), 0);
    EXPECT_EQ(ClickPixel(6, 6, 16), 1);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{});
    EXPECT_TRUE(Boxed("Invalid header"));

    // The surface potential fitted over the set: a copy of the topography,
    // the potential image and the curvature image (current).
    CALL(dl_SetCurrentImagePtr, map);
    const int items = Items();
    CALL(dl_CITSExtractSKPM);
    EXPECT_EQ(Items(), items + 3);
    EXPECT_NE(Current(), map);
    EXPECT_EQ(Current()->mappingSetData, nullptr);
  });
}

TEST_F(ProclibMappingExports, CrossSectionsOfAForceCurveSet) {
  Run([&] {
    ImageHeaderType* map = OpenMapping();
    ASSERT_NE(map, nullptr);
    map->mappingMode = 15;  // the set read as force curves
    EXPECT_EQ(CALL(dl_IsFCMappingData), 1);
    EXPECT_EQ(CALL(dl_IsFVMappingData), 0);

    CALL(dl_CrossSectionDisplay_X);
    auto sliders = Proc().GetJournal().Calls(ap::kCreateSlider);
    ASSERT_FALSE(sliders.empty());
    EXPECT_NE(sliders.back().find("121"), std::string::npos);
    EXPECT_EQ(CALL(dl_Horz_Scroll_Bar1_Callback, 121, 0, 8.0f), 0);
    CALL(dl_CrossSectionDisplay_Y);
    sliders = Proc().GetJournal().Calls(ap::kCreateSlider);
    EXPECT_NE(sliders.back().find("122"), std::string::npos);
    CALL(dl_CrossSectionDisplay_AB);
    EXPECT_TRUE(Proc().Pick().open) << "the line A-B is picked";

    // The lowest value of each curve's second half: plane 2, beside a copy
    // of the topography.
    Escape();
    CALL(dl_SetCurrentImagePtr, map);
    const int items = Items();
    CALL(dl_CITSExtractVFM);
    EXPECT_GE(Items(), items);
  });
}

}  // namespace
