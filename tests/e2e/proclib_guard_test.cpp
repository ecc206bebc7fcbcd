// proclib's exports refuse until dl_Initialise returned 0: the
// stand-in host calls one export of each family before the start, after a
// start that returned 1, and after dl_Finish let it leave. Each refusal is
// the export's own failure value, the host sees no callback, the product
// folder (the command log among it) is unchanged and the host's records
// keep their contents, also for the exports both libraries declare. The
// start and log exports, the identity exports, the login's user-information
// strings, the settings upgrade and the number texts run before the start.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "platform/ui.h"
#include "support/host_run.h"
#include "vorlan/display_param.h"
#include "vorlan/drag_drop.h"
#include "vorlan/file_checks.h"
#include "vorlan/pick_callbacks.h"
#include "vorlan/plot_param.h"
#include "vorlan/proclib.h"
#include "vorlan/proclib_area.h"
#include "vorlan/proclib_colour.h"
#include "vorlan/proclib_display.h"
#include "vorlan/proclib_elastic_modulus.h"
#include "vorlan/proclib_fft.h"
#include "vorlan/proclib_files.h"
#include "vorlan/proclib_filters.h"
#include "vorlan/proclib_find_file.h"
#include "vorlan/proclib_geometry.h"
#include "vorlan/proclib_levelling.h"
#include "vorlan/proclib_mapping.h"
#include "vorlan/proclib_measure.h"
#include "vorlan/proclib_mesh.h"
#include "vorlan/proclib_multi_spec.h"
#include "vorlan/proclib_particles.h"
#include "vorlan/proclib_print.h"
#include "vorlan/proclib_profiles.h"
#include "vorlan/proclib_report.h"
#include "vorlan/proclib_scroll_bars.h"
#include "vorlan/proclib_select_items.h"
#include "vorlan/proclib_spectra.h"
#include "vorlan/proclib_view3d.h"
#include "vorlan/scroll_bars.h"
#include "vorlan/settings.h"
#include "vorlan/startup.h"
#include "vorlan/wallpaper.h"

namespace {

using vorlan::host::Flavour;
namespace ui = vorlan::platform;

// The export `name` bound from the loaded library and called.
#define CALL(name, ...) Export<decltype(&name)>(#name)(__VA_ARGS__)

// Checks refusal with a table of small probes that Cases builds, each returning true when its
// exports gave their failure values. ExpectEveryCaseRefused runs the table between two looks at
// the callback journal and the product folder, which also covers exports that return nothing.
// Records handed to an export are first filled with this byte and then compared, so a write shows
// up, and as the byte is not zero, so does clearing. The tests run the same table in three states:
// before a start, after a finished session and after a failed start.
constexpr std::uint8_t kPattern = 0x5A;

// Overwrites the object's raw bytes, padding included, so it suits plain records only. The
// profiles case therefore fills just the `settings` part of its record and checks the title with
// Empty() instead.
template <typename T>
void Fill(T& record) {
  std::memset(static_cast<void*>(&record), kPattern, sizeof record);
}
// Compares the bytes from `from` up to `from + size`, which must stay within the record. The
// default size is the whole record, so a caller that passes a `from` above 0 must pass a smaller
// size as well.
template <typename T>
bool Untouched(const T& record, std::size_t from = 0, std::size_t size = sizeof(T)) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
  for (std::size_t i = from; i < from + size; ++i)
    if (bytes[i] != kPattern) return false;
  return true;
}

// Adds to the host run a snapshot of the product folder and the table of probes, so that both
// tests apply exactly the same checks.
class ProclibGuard : public HostRunTest<Flavour::kProc> {
 protected:
  ProclibGuard() : HostRunTest("proclib-guard") {}

  // Every file of the product folder with its bytes.
  std::map<std::string, std::string> Folder() const {
    std::map<std::string, std::string> files;
    // The directory iterator throws on a missing folder; an empty map stands for "no files"
    // instead.
    if (!std::filesystem::exists(home_)) return files;
    // Keys are paths relative to home_ in a sorted map, so two snapshots compare equal whatever
    // order the directory is read in. A file added, removed or changed by one byte makes them
    // differ; directories themselves are not recorded.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home_))
      if (entry.is_regular_file())
        files[entry.path().lexically_relative(home_).string()] = ::ReadFile(entry.path());
    return files;
  }

  struct Case {
    // Printed with the state under test when a probe fails, as the probes share one expectation.
    const char* family;
    std::function<bool()> refused;  // called once; true for the export's failure value
  };

  // One export of each family, with its failure value.
  std::vector<Case> Cases() {
    // The lambdas use the fixture through their captures, so the vector must not outlive it. Their
    // records are locals of the lambda bodies and start fresh each time. The expected values
    // differ by export (1, 0, -1, 4, null or an empty string), so a new probe has to use its own
    // export's failure value.
    return {
        {"files: open", [&] { return CALL(dl_OpenSTMData, 1, "C:\\Vorlan\\none.tif") == 1; }},
        {"files: save",
         [&] { return CALL(dl_SaveData, 1, "C:\\Vorlan\\saved.tif", 0, false) == 1; }},
        {"files: save and repeat",
         [&] { return CALL(dl_pb_SaveDataAndRepeat, 1, "again", 0) == 1; }},
        {"files: pick for saving", [&] { return CALL(dl_SelectDataForSaving) == -1; }},
        {"items: current", [&] { return CALL(dl_GetCurrentImagePtr) == nullptr; }},
        {"items: flags", [&] { return CALL(dl_IsCurrentDataTypeImage) == 0; }},
        {"items: erase",
         [&] {
           // Returns nothing to judge, so the probe answers true and an effect would be caught by
           // the journal, box and folder checks around the table.
           CALL(dl_EraseAllData);
           return true;
         }},
        {"items: descriptor",
         [&] {
           // Starts empty and must still be so: 4 comes back without a text.
           HostString text;
           return CALL(dl_GetDataDescriptor, 0, &text, 0, 0) == 4 && text.Empty();
         }},
        {"items: area units", [&] { return std::string(CALL(dl_AreaUnits)).empty(); }},
        {"items: replay", [&] { return CALL(dl_ReplayInitialise, "C:\\Vorlan\\a001.tif") == 0; }},
        {"settings: string",
         [&] {
           // Holds a text of its own so that copying the caller's "default" would be noticed too.
           // A refusal gives -1 and does not fall back to the default.
           char text[16] = "kept";
           return CALL(dl_LoadSettingString, "Revision", text, sizeof text, "default") == -1 &&
                  std::string(text) == "kept";
         }},
        {"settings: struct",
         [&] {
           WindowPlacementType block;
           Fill(block);
           return CALL(dl_LoadSettingStruct, "Block", &block, sizeof block) == 0 &&
                  Untouched(block);
         }},
        {"settings: window",
         [&] {
           WindowPlacementType placement;
           Fill(placement);
           // The load's answer is kept so that the save can run as well before the record is
           // compared. A save that went through would show as a changed file in the folder
           // snapshot.
           const bool refused = CALL(dl_LoadWindowPosition, "Window", &placement, true) == 0;
           CALL(dl_SaveWindowPosition, "Window", &placement);
           return refused && Untouched(placement);
         }},
        {"settings: folders",
         [&] {
           // The setter returns nothing, so the probe looks at the getter, which must give an
           // empty string and not the folder just passed in.
           CALL(dl_SetDataDirectoryName, "C:\\Vorlan\\data", nullptr, 2, true);
           return std::string(CALL(dl_GetDataDirectoryName, 2, true)).empty() &&
                  std::string(CALL(dl_GetColorDataDirectoryName)).empty();
         }},
        {"records: cantilever",
         [&] {
           wint_CantileverParamType record;
           Fill(record);
           return CALL(dl_SetDefaultCantiParam, &record) == 1 && Untouched(record);
         }},
        {"display: frame store",
         [&] {
           VFSBufferPairType buffers{};
           return CALL(dl_VFS_open_vfs, &buffers, 0, 1) == 1;
         }},
        {"display: show",
         [&] {
           CALL(dl_pb_DisplayImage);
           CALL(dl_FullDisplay);
           return true;
         }},
        {"geometry, filters, FFT, area",
         [&] {
           CALL(dl_ImageMirrorX);
           CALL(dl_ImageMedianFilter5);
           CALL(dl_ForwardFFT);
           CALL(dl_ExtractArea);
           return true;
         }},
        {"levelling",
         [&] {
           wint_SubtBckgrndParamType record;
           Fill(record);
           // The getter returns nothing, so the pattern is its only witness; the setter's 0 is
           // checked together with the same record.
           CALL(dl_GetSubtBckgrndParam, &record, 0);
           return CALL(dl_SetSubtBckgrndParam, &record) == 0 && Untouched(record);
         }},
        {"colour tables", [&] { return CALL(dl_pb_ColourNew) == 1; }},
        {"spectra", [&] { return CALL(dl_IsLapSpec) == 0; }},
        {"mapping",
         [&] {
           HostString text;
           return CALL(dl_CITSGetDesc, 1, &text) == 4 && CALL(dl_IsFCMappingData) == 0 &&
                  text.Empty();
         }},
        {"elastic modulus",
         [&] {
           // The first export has one fixed failure value, while for the second anything but 0
           // counts as refusal.
           return CALL(dl_ElasticModulus_Apply1) == -1 && CALL(dl_ElasticModulus_Calculate) != 0;
         }},
        {"profiles",
         [&] {
           auto record = std::make_unique<wint_ProfileType>();
           Fill(record->settings);
           return CALL(dl_GetSingleProfile, record.get(), 1) == 1 &&
                  CALL(dl_cm_SaveSingleProfileData, record.get(), "C:\\Vorlan\\p.txt") == 0 &&
                  Untouched(record->settings) && record->title.Empty();
         }},
        {"particles",
         [&] {
           CALL(dl_GenerateBilevelImage);
           return CALL(dl_GetConnectivity) == 0 &&
                  CALL(dl_WriteObjectStatistics, "C:\\Vorlan\\s.txt") == 0 &&
                  CALL(dl_ParticlePointer_Callback, 18, 1, 1, 1) == 1;
         }},
        {"find file",
         [&] {
           // The two paging exports refuse differently: the forward one with false, the backward
           // one with -1.
           char text[256] = "kept";
           return CALL(dl_FindFileGetDesc, 0, text) == 4 && std::string(text) == "kept" &&
                  !CALL(dl_pb_FindFileNext) && CALL(dl_pb_FindFilePrev) == -1;
         }},
        {"selected items",
         [&] {
           auto record = std::make_unique<wint_SelectItemCol>();
           // A count of 7 would be lost if either call reset or refilled the record, so one
           // comparison covers both.
           record->count = 7;
           return CALL(dl_GetSelectItemCol, record.get(), 1, 0) == 1 &&
                  CALL(dl_pb_SelectItemCol_Remove, record.get()) == 1 && record->count == 7;
         }},
        {"3-D view",
         [&] {
           auto record = std::make_unique<C3DParam>();
           // The same kind of marker for three calls in a row, whose failure values are 0, 1 and
           // -1.
           record->itemId = 9;
           return CALL(dl_Get3DParam, record.get(), 1, 0) == 0 &&
                  CALL(dl_Set3DParam, record.get()) == 1 &&
                  CALL(dl_3D_SelectImage, record.get(), nullptr) == -1 && record->itemId == 9;
         }},
        {"classes",
         [&] {
           return CALL(dl_GetMeasureClass) == nullptr &&
                  CALL(dl_GetMeshClass, kMeshTrim) == nullptr &&
                  CALL(dl_GetMultiSpecDisp) == nullptr;
         }},
        {"scroll bars", [&] { return CALL(dl_Horz_Scroll_Bar3_Callback, 500, 1, 0, 1, 1) == 1; }},
        {"print",
         [&] {
           auto record = std::make_unique<wint_SelectItemCol>();
           return CALL(dl_GetPrintEditItem, record.get(), 0) == 1;
         }},
        {"shared with scanlib: files, picks, drag and drop",
         [&] {
           auto pick = std::make_unique<VFSPickUpType>();
           return CALL(dl_CanOpenFile, "C:\\Vorlan\\probe.txt", 0) == 0 &&
                  CALL(dl_SelectPointInVFS_Callback, 1, 10, 10, 1, 0) == 1 &&
                  CALL(dl_Horz_Scroll_Bar1_Callback, 500, 1, 0.5f) == 1 &&
                  CALL(dl_VFS_pickup_image, -1, -1, pick.get()) == 1;
         }},
        {"shared with scanlib: records and wallpaper",
         [&] {
           wint_DisplayParamType display;
           wint_PlotParamType plot;
           WallpaperParamType wallpaper;
           Fill(display);
           Fill(plot);
           Fill(wallpaper);
           // These getters return nothing, so the three patterns are compared after the last call.
           // The store call among them is covered by the folder snapshot.
           CALL(dl_GetDisplayParam, &display);
           CALL(dl_GetPlotParam, &plot);
           CALL(dl_InitWallpaper, &wallpaper);
           CALL(dl_StoreConfigurationToDisk);
           return CALL(dl_LoadBitmapWallpaper, &wallpaper) == 0 && Untouched(display) &&
                  Untouched(plot) && Untouched(wallpaper);
         }},
    };
  }

  // Every case refused, nothing shown, no callback, no file changed.
  void ExpectEveryCaseRefused(const char* when) {
    // Taken here and not at the start of the test, so files written by the login or by an earlier
    // start belong to the starting state and do not count as changes.
    const auto before = Folder();
    // A count and not a check for emptiness, because a start before this may already have made
    // callbacks.
    const std::size_t calls = host_->Proc().GetJournal().Records().size();
    // EXPECT rather than ASSERT lets the remaining families run after one fails, so a single run
    // lists them all.
    for (const Case& c : Cases()) EXPECT_TRUE(c.refused()) << when << ": " << c.family;
    EXPECT_EQ(host_->Proc().GetJournal().Records().size(), calls) << when;
    // Boxes must be absent altogether, not just unchanged in number, so a test that has caused
    // some clears the journal first.
    EXPECT_TRUE(host_->Ui().Journal().empty()) << when;
    EXPECT_EQ(Folder(), before) << when;
  }
};

TEST_F(ProclibGuard, ExportsRefuseBeforeTheStart) {
  Run([&] {
    // As the host logs in: the log named, the user named, the upgrade asked.
    CALL(dl_InitLogFileName);
    // Naming the user works without a start, and so do the upgrade question, the login name and
    // the revision number below.
    CALL(dl_UserID, "Lab1");
    // Gives 0 with no box, as the empty journal checked below confirms; the frame test gets 1
    // where an older file exists and the answer is yes.
    EXPECT_EQ(CALL(dl_UpgradeINIfilesFromOldSoftwareVersion), 0);
    char name[32] = "";
    // Nothing has stored a login name here, so the caller's default "Admin" comes back, unlike the
    // settings string in the table, which refuses its default.
    CALL(dl_LoadSystemString, 1, "LastLoginName_Processing", name, sizeof name, "Admin");
    EXPECT_STREQ(name, "Admin");
    EXPECT_EQ(CALL(dl_GetRevisionNumber), 700);
    ExpectEveryCaseRefused("before dl_Initialise");

    // Started: the same exports run.
    ASSERT_EQ(host_->Start(Flavour::kProc, ""), 0);
    // The same calls as in the table now give other results: "^2" for the empty string, 3 for -1
    // and, for the removal, 0 for 1. This shows that the failure values came from the missing
    // start and not from the arguments.
    EXPECT_STREQ(CALL(dl_AreaUnits), "^2");
    char text[16] = "";
    EXPECT_EQ(CALL(dl_LoadSettingString, "Revision", text, sizeof text, ""), 3);
    auto record = std::make_unique<wint_SelectItemCol>();
    EXPECT_EQ(CALL(dl_pb_SelectItemCol_Remove, record.get()), 0);

    // dl_Finish answered "stay": still running; answered "leave": refused.
    host_->Ui().QueueAnswer(ui::kIdCancel);
    // Cancelling must leave the exports open, so the area units are asked again right after.
    EXPECT_EQ(CALL(dl_Finish), 0);
    EXPECT_STREQ(CALL(dl_AreaUnits), "^2");
    // OK leaves the program and No declines saving, which gives 1.
    host_->Ui().QueueAnswer(ui::kIdOk);
    host_->Ui().QueueAnswer(ui::kIdNo);
    EXPECT_EQ(CALL(dl_Finish), 1);
    // Drops the boxes of the two dl_Finish calls, since the check below wants an empty journal.
    host_->Ui().ClearJournal();
    ExpectEveryCaseRefused("after dl_Finish");
  });
}

TEST_F(ProclibGuard, ExportsRefuseAfterAFailedStart) {
  Run([&] {
    CALL(dl_InitLogFileName);
    // A copy, so the slot nulled next stays set in the host's own table.
    ApCallbackFunctionTableType table = host_->Proc().Table();
    table.slot[0] = nullptr;  // a needed slot: the start-up runs, the answer is 1
    wint_DLLInitialiseType& record = host_->StartUpRecord(Flavour::kProc);
    vorlan::host::FillStartUpRecord(record, "", vorlan::host::kHostWindowId, false);
    // Asserted, because after a successful start the refusals below would mean nothing.
    ASSERT_EQ(CALL(dl_Initialise, &table, &record), 1);
    host_->Ui().ClearJournal();
    // The start-up work was done although the answer was 1, so it is the answer 0 that opens the
    // exports and not the mere call.
    ExpectEveryCaseRefused("after dl_Initialise returned 1");
  });
}

}  // namespace
