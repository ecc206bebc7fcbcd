// Writing the ASCII header of an item.
#include "base/ascii_header.h"

#include <cstdio>

#include "base/afm_modes.h"
#include "base/errors.h"
#include "base/flavour.h"
#include "base/image_file_io.h"
#include "base/image_header.h"
#include "base/item_services.h"
#include "platform/files.h"

namespace {

// The measurement line by SPM type and AFM mode; null (reported) for an
// unknown mode.
const char* MeasurementName(const ImageHeaderType* im) {
  // This type is settled before afmMode is looked at, so its items cannot end in the unknown-mode
  // report.
  if (im->spmType == 2) return vorlan::flavour::kAsciiCurrentLine;
  switch (im->afmMode) {
    case afm::kContact: return "Contact";
    case afm::kAc: return "AC";
    case afm::kNcAfm: return "FM";
    case afm::kFms: return "FMS";
    case afm::kPhase: return "Phase";
    default:
      ReportError(kInternalError, "SaveAsciiHeader mode = %d %d", static_cast<int>(im->spmType),
                  static_cast<int>(im->afmMode));
      return nullptr;
  }
}

}  // namespace

i32 SaveAsciiHeader(ImageHeaderType* item, const char* path) {
  if (!item) {
    ReportError(err::kNoImages);
    return 1;
  }
  // A null path becomes an empty name here, so the failure takes the same route as any other file
  // that does not open.
  vorlan::platform::SafeFile file(path ? path : "", vorlan::platform::SafeFile::kText);
  std::FILE* f = file.get();
  if (!f) {
    ReportFileError(err::kDataFileOpen, path);
    return 1;
  }
  // Has to run before the loop, which reads the item's information lines back by index.
  DisplayImageInformation(item);
  for (i16 i = 0; i < InfoLineCount(); ++i) std::fprintf(f, "%s\n", InfoLineText(i));
  if (vorlan::flavour::kAsciiDataRangeOfEveryItem || item->kind == kKindImage) {
    std::fprintf(f, "Data 0x0000: %.3f\n", static_cast<double>(item->dataAtRaw0));
    std::fprintf(f, "Data 0xffff: %.3f\n", static_cast<double>(item->dataAtRaw65535));
  }
  // An unknown mode costs only this line: the error is reported, but the file is still committed
  // and the result can be 0.
  if (const char* name = MeasurementName(item)) std::fprintf(f, "%s\n", name);
  return CommitWrittenFile(file, path) ? 0 : 1;
}
