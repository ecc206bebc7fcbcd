// Dispatch of the host's open and save commands by file type.
#include "base/stm_data_files.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/ascii_header.h"
#include "base/data_dump.h"
#include "base/data_items.h"
#include "base/dos_calls.h"
#include "base/errors.h"
#include "base/file_paths.h"
#include "base/image_file.h"
#include "base/image_header.h"
#include "base/message_boxes.h"
#include "base/spectrum_file.h"
#include "platform/files.h"

namespace {

// The choice is made on an upper-cased copy: the path itself is opened as
// given, since folders outside the product folder keep their case.
bool NamesSpectrumFile(const char* path) {
  std::string upper(path);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper.find(".SPC") != std::string::npos;
}

// An image file opened with a raw type: it begins with the image file's
// TIFF prefix. Any other file of a length no raw dump has is imported as a
// raw dump all the same, whose import offers to skip the extra leading bytes.
bool IsTiffImageFile(const char* path) {
  std::FILE* f = vorlan::platform::OpenFile(path, "rb");
  if (!f) return false;
  u8 prefix[4];
  const bool read = std::fread(prefix, 1, sizeof prefix, f) == sizeof prefix;
  std::fclose(f);
  return read && (prefix[0] | prefix[1] << 8) == kTiffByteOrder &&
         (prefix[2] | prefix[3] << 8) == kTiffMagic;
}

i32 SaveCurrent(i32 type, const char* path) {
  ImageHeaderType* cur = GetCurrentData();
  if (cur && cur->kind == kKindImage) {
    switch (type) {
      case kSaveImage16: return saveTiffImage(cur, path, 0);
      case kSaveImage8: return saveTiffImage(cur, path, 1);
      case kSaveRawDump: return SaveImageRawData(path);
      case kSaveRawFftDump:
        if (cur->fftHandle == nullptr) {
          ReportError(err::kNotFftImage);
          return 1;
        }
        return SaveImageRawData(path);
      case kSaveAsciiDump: return SaveAsciiData(path);
      case kSaveAsciiFftDump:
        if (cur->fftHandle == nullptr) {
          ReportError(err::kNotFftImage);
          return 1;
        }
        return SaveAsciiData(path);
      case kSaveAsciiHeader: return SaveAsciiHeader(cur, path);
      default: ReportError(kInternalError, "SaveSTMData Image %d", type); return 1;
    }
  }
  if (cur && cur->specData) {
    switch (type) {
      case kSaveSpectrumFile: return SaveSpectrumFile(cur, path);
      case kSaveSpectrumText: return WriteSpectrumText(cur, path);
      case kSaveAsciiHeader: return SaveAsciiHeader(cur, path);
      default: ReportError(kInternalError, "SaveSTMData Spec %d", type); return 1;
    }
  }
  ReportError(err::kNoImages);
  return 1;
}

}  // namespace

i32 OpenSTMData(i32 type, const char* path, bool imageOnly, bool trace, bool noDisplay) {
  if (!path) path = "";
  // A path the library cannot keep would be opened under one name and
  // remembered under another.
  if (!PathFits(path)) {
    ReportPathTooLong(path);
    return 1;
  }
  if (type == kOpenByExtension) type = NamesSpectrumFile(path) ? kOpenSpectrumFile : kOpenImageFile;
  switch (type) {
    case kOpenImageFile: return loadImage(path, imageOnly, trace, noDisplay);
    case kOpenSpectrumFile: return LoadSpectrumFile(path, trace, noDisplay);
    case kOpenRawImage:
    case kOpenRawFft: {
      const bool fft = type == kOpenRawFft;
      const std::int64_t length = vorlan::platform::FileSize(path);
      if (!(fft ? IsRawFftLength(length) : IsRawImageLength(length)) && IsTiffImageFile(path)) {
        return loadImage(path, imageOnly, trace, noDisplay);
      }
      return ImportRawImage(fft, path, trace, noDisplay);
    }
    case kOpenAsciiImage: return ImportAsciiImage(false, path, trace, noDisplay);
    case kOpenAsciiFft: return ImportAsciiImage(true, path, trace, noDisplay);
    default: ReportError(kInternalError, "OpenSTMData %d", type); return 1;
  }
}

i32 SaveSTMData(i32 type, const char* path, bool askOverwrite) {
  if (!path) path = "";
  if (!PathFits(path)) {
    ReportPathTooLong(path);
    return 1;
  }
  i32 result = 1;
  DosFindType found;
  if (askOverwrite && _dos_findfirst(path, 0, &found) == 0 &&
      !AskYesNo("File exists. Overwrite ?  ", false, true)) {
    result = 1;
  } else {
    result = SaveCurrent(type, path);
  }
  _dos_findclose();
  return result;
}
