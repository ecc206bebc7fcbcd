// Reading and writing spectrum files.
#include "base/spectrum_file.h"

#include <cstring>

#include "base/data_items.h"
#include "base/dos_calls.h"
#include "base/errors.h"
#include "base/file_paths.h"
#include "base/image_file.h"
#include "base/image_file_io.h"
#include "base/image_header.h"
#include "base/item_services.h"
#include "base/memory.h"
#include "base/messages.h"
#include "base/physical_values.h"
#include "base/wait_cursor.h"
#include "platform/files.h"

namespace {

// A short count alone does not tell a failing device from a file that ends early; the stream's
// error flag does.
void ReportShortRead(std::FILE* f) {
  ReportError(std::ferror(f) ? err::kDataFileRead : err::kDataFileTooShort);
}

// Frees the data block before the header, since the pointer to the block is in the header.
void FreeSpecRecord(ImageHeaderType* rec) {
  if (rec->specData) FreeSpecMem(rec->specData);
  rec->specData = nullptr;
  FreeHeader(rec);
}

// A spectrum of fewer than 3 or more than 8192 points is refused (0x8009)
// rather than written: its reader takes back only what the validity rule
// of a spectrum record accepts, so the file would not reopen.
bool ReadableSpectrum(const ImageHeaderType* item) {
  if (item->nx >= 3 && item->nx <= 8192) return true;
  ReportError(err::kInvalidHeader);
  return false;
}

}  // namespace

ImageHeaderType* loadSpec(std::FILE* f) {
  if (!f) {
    ReportError(kInternalError, "%s", "loadSpec");
    return nullptr;
  }
  ImageHeaderType* rec = AllocateHeader();
  if (!rec) return nullptr;
  // Asks for the full current header even though an old file may have a shorter one, because the
  // revision that decides this is itself part of what is read.
  const std::size_t got = ReadFileChecked(f, rec, kStoredHeaderBytes);
  // With fewer than two bytes there is no revision; -1 fails both old-header tests below, so the
  // file is reported as too short.
  const i32 rev = got >= 2 ? rec->RevNo : -1;
  if (got < kStoredHeaderBytes) {
    const bool failed = std::ferror(f) != 0;
    // A small old file may end before 6090 bytes and still be whole: revision 300 with 100 points
    // has 902 + 800 = 1702 bytes, which is accepted here.
    const bool enough =
        (rev >= 0 && rev <= 303 && got >= 902) || (rev >= 0 && rev <= 404 && got >= 1872);
    if (failed || !enough) {
      if (DebugFlag)
        TracePrintf("loadSpec %d %d\n", static_cast<int>(got),
                    static_cast<int>(kStoredHeaderBytes));
      ReportError(failed ? err::kDataFileRead : err::kDataFileTooShort);
      FreeHeader(rec);
      return nullptr;
    }
  }
  if (rev >= 0 && rev <= 404) {
    // An older, shorter header: the data follow it directly.
    const std::size_t keep = LegacyHeaderBytes(rev);
    std::clearerr(f);
    // Steps back over the data read as if they were header: with 1702 bytes read and 902 to keep,
    // 800 bytes back is the first Y value.
    if (std::fseek(f, -static_cast<long>(got - keep), SEEK_CUR) != 0) {
      ReportError(err::kDataFileRead);
      FreeHeader(rec);
      return nullptr;
    }
    // Past the old header the record now holds spectrum data, which must not be taken for header
    // fields.
    std::memset(reinterpret_cast<u8*>(rec) + keep, 0, kStoredHeaderBytes - keep);
    // Done after the clearing above, which could otherwise wipe part of the colour tables.
    if (rev > 303) ReadOutputTable0(rec->colourRed, rec->colourGreen, rec->colourBlue);
  }
  if (!CheckValidSpecHeader(rec)) {
    ReportError(err::kInvalidHeader);
    FreeHeader(rec);
    return nullptr;
  }
  // Tests the revision as read from the file, before UpdateOldImageHeader brings the header up to
  // date.
  if (!IsKnownImageRevision(rev)) {
    ReportError(err::kInvalidRevision);
    FreeHeader(rec);
    return nullptr;
  }
  // The factor is kept until the Y values have been read, as they are rescaled last.
  const f32 factor = UpdateOldImageHeader(rec, true);
  if (!IsSpectrumKind(rec->kind)) {
    // An image header (or no known kind) in a spectrum file has no data
    // block this reader knows, and an item of no kind could never be closed.
    ReportError(err::kInvalidHeader);
    FreeHeader(rec);
    return nullptr;
  }
  const int nx = rec->nx;
  rec->specData = AllocateSpecMem(nx);
  if (!rec->specData) {
    FreeHeader(rec);
    return nullptr;
  }
  rec->groupId = -1;
  // Each point takes 8 bytes, a 4-byte Y and a 4-byte X, so 100 points need 800.
  const std::size_t want = static_cast<std::size_t>(nx) * 8;
  const std::size_t data = ReadFileChecked(f, rec->specData, want);
  if (data != want) {
    if (DebugFlag) TracePrintf("loadSpec1 %d %d\n", static_cast<int>(data), static_cast<int>(want));
    ReportShortRead(f);
    // From here on the record has a data block as well, so freeing the header alone would leak it.
    FreeSpecRecord(rec);
    return nullptr;
  }
  // Only the first nx values, the Y half, are divided; X stays as stored. A factor of 0 is skipped
  // because it would divide by zero, and 1 would change nothing.
  if (factor != 0.0f && factor != 1.0f) {
    for (int i = 0; i < nx; ++i) rec->specData[i] /= factor;
  }
  return rec;
}

// Reads into a record outside the list first, then moves it into a new item, so a bad file is
// rejected before the list is touched.
i32 LoadSpectrumFile(const char* path, bool trace, bool noDisplay) {
  if (!path) path = "";
  std::FILE* f = vorlan::platform::OpenFile(path, "rb");
  if (!f) {
    ReportFileError(err::kDataFileOpen, path);
    TracePrintf("Error on loading %s\n", path);
    return 1;
  }
  ImageHeaderType* rec = loadSpec(f);
  // A failed close is reported but does not undo the load, as the data are already in memory.
  if (std::fclose(f) != 0) ReportFileError(err::kDataFileClose, path);
  ImageHeaderType* item = nullptr;
  if (rec) {
    item = NewDataItem(GetCurrentData());
    // When the copy fails the new item is dropped, and the branch below then frees the record
    // together with its data.
    if (item && CopyImageHeader(item, rec, false) != 0) {
      FreeDataItem(item);
      item = nullptr;
    }
    if (item) {
      CopyHeaderPointers(item, rec);
      item->groupId = -1;
      BuildPath(item->path, {path});
      // The data block now belongs to the item, so the record gives up its pointer and only its
      // header is freed.
      rec->specData = nullptr;
      FreeHeader(rec);
    } else {
      FreeSpecRecord(rec);
    }
  }
  if (!item) {
    TracePrintf("Error on loading %s\n", path);
    return 1;
  }
  SetCurrentData(item);
  if (trace) TracePrintf("Load %s\n", path);
  if (!noDisplay) ShowSpectrum(item);
  return 0;
}

i32 WriteSpectrumBody(std::FILE* f, const ImageHeaderType* item) {
  if (!f || !item || !item->specData || item->nx < 1) {
    ReportError(kInternalError, "%s", "WriteSpectrumBody");
    return 1;
  }
  // Checked before the first write, so a refused spectrum leaves nothing in the file.
  if (!ReadableSpectrum(item)) return 1;
  if (!WriteAll(f, item, kStoredHeaderBytes)) return 1;
  if (!WriteAll(f, item->specData, static_cast<std::size_t>(item->nx) * 8)) return 1;
  return 0;
}

i32 SaveSpectrumFile(ImageHeaderType* item, const char* path) {
  if (!path) path = "";
  ap_SetHourGlass(1);
  bool ok = false;
  if (!item || item->kind == kKindImage || !item->specData || item->nx < 1) {
    ReportError(err::kNoSpectra);
  } else if (vorlan::platform::SafeFile file(path); !file) {
    ReportFileError(err::kDataFileOpen, path);
  } else {
    // Revision and save time must be set before the body is written, because the header bytes are
    // taken straight from the item. They stay changed even if the save then fails.
    item->RevNo = kCurrentRevNo;
    item->SubRevNo = kCurrentSubRevNo;
    _dos_gettime(&item->savedTime);
    _dos_getdate(&item->savedDate);
    // The file is committed only after the whole body was written.
    ok = WriteSpectrumBody(file.get(), item) == 0 && CommitWrittenFile(file, path);
  }
  TracePrintf(ok ? "Save spectrum %s\n" : "Error on saving spectrum %s\n", path);
  ap_SetHourGlass(0);
  return ok ? 0 : 1;
}

i32 WriteSpectrumText(const ImageHeaderType* item, const char* path) {
  if (!item || !item->specData || item->nx < 1) {
    ReportError(err::kNoSpectra);
    return 1;
  }
  vorlan::platform::SafeFile file(path ? path : "", vorlan::platform::SafeFile::kText);
  std::FILE* f = file.get();
  if (!f) {
    ReportFileError(err::kOpenFile, path);
    return 1;
  }
  // A failed write is kept by the safe file for its commit, which reports it.
  const char sep = kSpectrumTextSeparator;
  std::fprintf(f, "No.%cX%cY\n", sep, sep);
  const int n = item->nx;
  const f32* y = item->specData;
  const f32* x = item->specData + n;
  for (int i = 0; i < n; ++i) {
    // Only Y is converted to physical units; X is printed as stored.
    const f32 value = static_cast<f32>(ConvertPhysicalUnits(item, y[i], 0));
    std::fprintf(f, "%d%c%E%c%E\n", i + 1, sep, static_cast<f64>(x[i]), sep,
                 static_cast<f64>(value));
  }
  if (!CommitWrittenFile(file, path, err::kWriteOutput)) return 1;
  // The precision stops the print at the field's end, since a title may fill its field without a
  // terminator.
  TracePrintf("Write '%.*s' data.\n", static_cast<int>(sizeof item->title), item->title);
  return 0;
}
