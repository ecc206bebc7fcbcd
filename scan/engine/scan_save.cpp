#include "scan/engine/scan_save.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/acquisition_modes.h"
#include "base/afm_modes.h"
#include "base/data_items.h"
#include "base/data_sources.h"
#include "base/dos_calls.h"
#include "base/errors.h"
#include "base/file_paths.h"
#include "base/image_file.h"
#include "base/image_header.h"
#include "base/log_file.h"
#include "base/memory.h"
#include "base/message_boxes.h"
#include "base/proc_startup.h"
#include "base/spectrum_file.h"
#include "base/strings.h"
#include "platform/files.h"
#include "scan/engine/config_file.h"
#include "scan/engine/data_directory.h"
#include "scan/engine/measurement_log.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/raw_conversion.h"
#include "scan/lockin/lockin_link.h"
#include "scan/lockin/lockin_params.h"
#include "vorlan/scanlib_settings.h"

namespace {

namespace pf = vorlan::platform;

// The measurement being saved: its base name and whether every save of it
// succeeded so far.
char g_base_name[80] = "";
bool g_all_saved = false;

const char* ModeTag(i32 mode) {
  switch (mode) {
    case acq::kTwoInputs:
    case acq::kTwoInputs512: return "_2INPUT_";
    case acq::kFourInputs: return "_4INPUT_";
    case acq::kVeAfm: return "_VEAFM_";
    case acq::kMfm:
    case acq::kMfmLiftLine: return "_MFM_";
    case acq::kLmFfm: return "_LMFFM_";
    case acq::kSkpm: return "_SKPM_";
    case acq::kFfm: return "_FFM_";
    case acq::kScfm: return "_SCFM_";
    default: return "";
  }
}

// Signal tag of a line trace, by the item's data source index.
const char* SignalTag(u32 source, i32 channel) {
  switch (source) {
    case srcid::kTopography: return "_TOPO";
    case srcid::kLinearCurrent: return "_LINI";
    case srcid::kLogCurrent: return "_LOGI";
    case srcid::kAux1: return "_AUX1";
    case srcid::kAux2: return "_AUX2";
    case srcid::kAux3: return "_AUX3";
    case srcid::kForce: return "_FORC";
    case srcid::kFrictionForce: return "_FRIC";
    case srcid::kPhase: return "__PHA";
    case srcid::kAmplitude: return "__RMS";
    case srcid::kFrequency: return "__FMD";
    case srcid::kDissipation: return "_DISP";
    default: return channel == 0 ? "SIG1" : "SIG2";
  }
}

bool IsImageMode(i32 mode) {
  return (mode >= acq::kLine1024 && mode <= acq::kLine128) || mode == acq::kSpsMapping ||
         mode == acq::kMontage128 || mode == acq::kMontage256 || mode == acq::kPrepareForSps ||
         mode == acq::kMirrorImage512 || mode == acq::kImage1024 || mode == acq::kImage64 ||
         mode == acq::kCoarseStageScan;
}

// The channel after which a multi-channel measurement is complete.
i32 LastChannelOf(i32 mode) {
  if (mode == acq::kFourInputs) return 3;
  if (mode == acq::kVeAfm || mode == acq::kLmFfm) return 2;
  return 1;
}

// "<folder><prefix><base><suffix><ext>"; when that file exists one letter
// "A".."Z" (or "a".."z") goes before the extension, so no file is ever
// overwritten. False (0x8008 naming the file reported) when the path does
// not fit or every letter is taken.
bool FreeFileName(const char* folder, const char* prefix, const char* suffix, const char* ext,
                  char first_letter, char* path) {
  const std::string stem = std::string(folder) + prefix + g_base_name + suffix;
  std::string name = stem + ext;
  for (char letter = first_letter; pf::PathExists(name); ++letter) {
    if (letter > first_letter + 25) {
      name.clear();
      break;
    }
    name = stem + letter + ext;
  }
  if (name.empty()) {
    ReportFileError(err::kOpenFile, (stem + "Z" + ext).c_str());
    return false;
  }
  if (!PathFits(name)) {
    ReportPathTooLong(name);
    return false;
  }
  std::memcpy(path, name.c_str(), name.size() + 1);
  return true;
}

// The file carries its own path in its header.
bool SaveImageFile(ImageHeaderType* item, const char* folder, const char* path) {
  PrepareDataDirectory(folder);
  BuildPath(item->path, {path});
  return saveTiffImage(item, path, 0) == 0;
}

// Flag at header offset 2776: the item is the second pass of a two-pass
// acquisition.
u16 SecondPassFlag(const ImageHeaderType* item, i32 mode, i32 channel) {
  if (mode == acq::kFourInputs && item->scanModeWord == spmscan::kMfmPP)
    return channel == 0 || channel == 3;
  if (mode == acq::kFourInputs && item->scanModeWord == spmscan::kMfmLL)
    return item->source != srcid::kTopography;
  if (acq::IsMfmMode(mode)) return channel != 0;
  return 0;
}

// A spectrum linked to an image still in memory: the image is saved again
// under its own path (its file carries the attached spectra), and that path
// becomes the spectrum's. Null when there is no such image.
ImageHeaderType* LinkedImage(const ImageHeaderType* item) {
  if (item->groupId == -1) return nullptr;
  ImageHeaderType* image = GetDataItemFromId(static_cast<u32>(item->groupId));
  return image && image->kind == kKindImage && image->path[0] ? image : nullptr;
}

bool ResaveLinkedImage(ImageHeaderType* image, char* path) {
  BuildPath(path, kMaxPathChars, {image->path});
  return saveTiffImage(image, path, 0) == 0;
}

// Saves a curve (or an LMC spectrum) under "<prefix><base><suffix>.spc"
// unless it belongs to an image in memory.
bool SaveCurve(ImageHeaderType* item, const char* folder, const char* prefix, const char* suffix,
               char* path) {
  if (ImageHeaderType* image = LinkedImage(item)) return ResaveLinkedImage(image, path);
  if (!FreeFileName(folder, prefix, suffix, ".spc", 'A', path)) return false;
  PrepareDataDirectory(folder);
  BuildPath(item->path, {path});
  return SaveSpectrumFile(item, path) == 0;
}

void Notify() {
  ap_NotifyDataChanged();
  AdvanceItemCounter();
}

void NotifyAndShow(u16 window) {
  Notify();
  ap_ShowDisplayWindow(window, 1);
}

void NotifyByMode(ImageHeaderType* item, i32 mode, i32 channel) {
  if (IsImageMode(mode)) {
    if (g_all_saved) NotifyAndShow(0);
  } else if (acq::IsMultiChannelMode(mode)) {
    if (channel == LastChannelOf(mode) && g_all_saved) Notify();
  } else if (acq::IsCurveMode(mode) || mode == acq::kSingleSps) {
    if (g_all_saved) NotifyAndShow(4);
  } else if (mode == acq::kLineTrace || mode == acq::kDpat) {
    if (g_all_saved) {
      Notify();
      const u16 window = static_cast<u16>(channel + 5);
      ap_AnnounceDataItem(item, window);
      ap_ShowDisplayWindow(window, 1);
    }
  } else if (mode == acq::kLmc) {
    switch (LMCModeOfObject()) {
      case 1:
        ap_ShowDisplayWindow(static_cast<u16>(channel + 9), 1);
        if (channel == 2 && g_all_saved) Notify();
        break;
      case 2:
      case 4: NotifyAndShow(9); break;
      case 8:
        if (g_all_saved) NotifyAndShow(0);
        break;
      default: break;
    }
  }
}

// Saves the item by mode; false when any file could not be written. Modes
// without a file report an internal error.
bool SaveByMode(ImageHeaderType* item, i32 mode, i32 channel, const char* folder, char* path) {
  if (IsImageMode(mode)) {
    const char* prefix = mode == acq::kSpsMapping                                 ? "SPSMapping"
                         : (mode == acq::kMontage128 || mode == acq::kMontage256) ? "Mntg"
                                                                                  : "Img";
    return FreeFileName(folder, prefix, "", ".tif", 'A', path) && SaveImageFile(item, folder, path);
  }
  if (acq::IsMultiChannelMode(mode)) {
    const char letter[2] = {static_cast<char>('A' + (channel < 0 ? 0 : channel & 3)), '\0'};
    return FreeFileName(folder, "Img", letter, ".tif", 'A', path) &&
           SaveImageFile(item, folder, path);
  }
  if (acq::IsSavedAsCurve(mode)) return SaveCurve(item, folder, "Spec", "", path);
  if (mode == acq::kLmc) {
    if (LMCModeOfObject() == 8) {
      return FreeFileName(folder, "LMC-Mapping", "", ".tif", 'A', path) &&
             SaveImageFile(item, folder, path);
    }
    const char letter[2] = {static_cast<char>('A' + (channel & 3)), '\0'};
    return SaveCurve(item, folder, "LMC-Spec", channel >= 0 ? letter : "", path);
  }
  if (mode == acq::kDpat) {
    // A line trace: its image is saved again, the trace goes beside it as
    // a text file.
    bool saved = true;
    char image_path[kMaxPathChars] = "";
    if (ImageHeaderType* image = LinkedImage(item)) saved = ResaveLinkedImage(image, image_path);
    if (!FreeFileName(folder, "DPAT", SignalTag(item->source, channel), ".dat", 'A', path))
      return false;
    PrepareDataDirectory(folder);
    return WriteSpectrumText(item, path) == 0 && saved;
  }
  ReportError(kInternalError, "DumpImageToTempDirectory mode=%d", mode);
  return false;
}

// After the writer's own report of what failed: the scan is not lost yet.
void ReportScanNotSaved(const char* file) {
  const std::string text = std::string("The scan was not saved to ") + file +
                           "\nIt was kept in memory, not saved: save it under another name or "
                           "in another folder.";
  dl_Log2Disk("%s", ("ERROR : " + text).c_str());
  MessageOK(text.c_str(), true);
}

void TakeDateTime(DosDateType* date, DosTimeType* time) {
  _dos_getdate(date);
  _dos_gettime(time);
}

}  // namespace

bool ScanDataFolder(char* out, std::size_t size) {
  if (!dl_GetDataDirectoryName()[0]) dl_InitializeDataDirectoryName(nullptr);
  if (!dl_GetDataDirectoryName()[0]) {
    char folder[kMaxPathChars];
    DefaultDataFolder(folder);
    dl_SetDataDirectoryName(folder);
  }
  std::string dir = dl_GetDataDirectoryName();
  if (dir.empty()) {
    ReportError(err::kOpenFile);
    return false;
  }
  // A POSIX folder passes to the file system unchanged, so it takes "/".
  if (dir.back() != '\\' && dir.back() != '/') dir += dir.front() == '/' ? '/' : '\\';
  return BuildPath(out, size, {dir});
}

std::size_t LongestScanFileName(i32 mode) {
  // The base name: date and time (18 characters) and the mode's tag; every
  // name may get one letter before its extension.
  const std::size_t base = 18 + std::strlen(ModeTag(mode)) + 1;
  if (IsImageMode(mode))
    return (mode == acq::kSpsMapping ? 10 : 4) + base + 4;     // "SPSMapping", "Mntg"/"Img"
  if (acq::IsMultiChannelMode(mode)) return 3 + base + 1 + 4;  // "Img", channel letter
  if (acq::IsSavedAsCurve(mode)) return 4 + base + 4;          // "Spec"
  if (mode == acq::kLmc) return 11 + base + 4;                 // "LMC-Mapping" or "LMC-Spec"+letter
  if (mode == acq::kDpat) return 4 + base + 5 + 4;             // "DPAT", signal tag
  return 11 + base + 5 + 4;
}

void MakeScanBaseName(const DosDateType& date, const DosTimeType& time, i32 mode, char* out,
                      std::size_t size) {
  std::snprintf(out, size, "%04d_%02d%02d_%02d%02d%02d%02d%s", date.year, date.month, date.day,
                time.hour, time.minute, time.second, time.hundredths, ModeTag(mode));
}

void DumpImageToTempDirectory(ImageHeaderType* item, i32 mode, i32 channel) {
  if (channel < 1) {
    DosDateType date{};
    DosTimeType time{};
    TakeDateTime(&date, &time);
    g_all_saved = true;
    MakeScanBaseName(date, time, mode, g_base_name, sizeof g_base_name);
  }
  char folder[kMaxPathChars] = "";
  const bool have_folder = ScanDataFolder(folder, sizeof folder);
  bool saved = false;
  char path[kMaxPathChars] = "";
  if (item) {
    item->scanEngineFlag2776 = SecondPassFlag(item, mode, channel);
    // The lock-in block: the model, then its settings record.
    static_assert(offsetof(ImageHeaderType, tempValid) - offsetof(ImageHeaderType, lockInModel) ==
                  sizeof(u16) + sizeof(LockInSettings));
    lia_GetSettings(&item->lockInModel);
    ap_GetTemperatureInfo(&item->tempValid);
    if (have_folder) saved = SaveByMode(item, mode, channel, folder, path);
    // The item names its file only when the file was written; one that was
    // not stays in the list for the user to save elsewhere.
    if (saved) {
      BuildPath(item->path, {path});
    } else {
      item->path[0] = '\0';
      ReportScanNotSaved(path[0] ? path : folder);
    }
    g_all_saved = g_all_saved && saved;
  }
  dl_pb_SaveConfig(kCrashRecoveryConfig);
  if (item) {
    if (saved && item->groupId == -1) AppendMeasurementLog(path);
    ap_ShowDisplayWindow(static_cast<u16>(channel < 0 ? 0 : channel), 1);
  }
  NotifyByMode(item, mode, channel);
}

void DumpFreqScanDataToTempDirectory(ImageHeaderType* item, i16 notify) {
  if (!item) {
    ReportError(kInternalError, "%s", "DumpFreqScanDataToTempDirectory im=NULL");
  } else {
    DosDateType date{};
    DosTimeType time{};
    TakeDateTime(&date, &time);
    MakeScanBaseName(date, time, 0, g_base_name, sizeof g_base_name);
    char folder[kMaxPathChars] = "";
    char path[kMaxPathChars] = "";
    if (ScanDataFolder(folder, sizeof folder) &&
        FreeFileName(folder, "Freq", "", ".spc", 'a', path)) {
      PrepareDataDirectory(folder);
      if (SaveSpectrumFile(item, path) == 0) BuildPath(item->path, {path});
    }
  }
  if (notify) ap_NotifyDataChanged();
  AdvanceItemCounter();
}
