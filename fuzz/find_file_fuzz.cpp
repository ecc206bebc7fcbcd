// proclib's file finder as the host drives it: the host's search settings
// (dl_SetFindFileParam), a search over a folder whose files the input
// writes, the list read back and paged, the report of a page item, and the
// settings saved as the "Find File" block and read by a later run.
// The first byte sets the record's flags and caption choice, the next the
// length of a search pattern that follows it, the rest of the record's bytes
// come from the input as they are (texts need not end); what is left is the
// found files' content. The search stays in the fuzz program's folder.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_support.h"
#include "fuzz/proc_start.h"
#include "vorlan/proclib_find_file.h"
#include "vorlan/proclib_report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& env = vorlan::fuzz::StartedEnv();
  if (size < 2) return 0;
  const std::uint8_t flags = data[0];
  const std::size_t pattern_size = std::min<std::size_t>(data[1], size - 2);
  std::string pattern(reinterpret_cast<const char*>(data + 2), pattern_size);
  data += 2 + pattern_size;
  size -= 2 + pattern_size;
  // A pattern names files in the search folder, never another folder.
  pattern.erase(std::remove_if(pattern.begin(), pattern.end(),
                               [](char c) { return c == '/' || c == '\\' || c == '\0'; }),
                pattern.end());

  wint_FindFileParamType p{};
  dl_GetFindFileParam(&p);
  const std::size_t raw = std::min(size, sizeof p);
  std::memcpy(&p, data, raw);
  const std::filesystem::path folder = env.Home() / "found";
  std::filesystem::create_directories(folder / "sub");
  const std::string mask = folder.string() + "/" + (pattern.empty() ? "*.*" : pattern);
  std::memset(p.searchMask, 0, sizeof p.searchMask);
  std::memcpy(p.searchMask, mask.data(), std::min(mask.size(), sizeof p.searchMask - 1));
  p.includeSubfolders = flags & 1;
  p.images = (flags >> 1) & 1;
  p.dateFilter = (flags >> 2) & 1;
  if (!(flags & 0x80)) p.captionSelector &= 7;
  dl_SetFindFileParam(&p);

  // The same content as an image, a spectrum and a file in a subfolder.
  const std::uint8_t* content = data + raw;
  const std::size_t content_size = size - raw;
  env.Write("found/a.tif", content, content_size);
  env.Write("found/b.spc", content, content_size);
  env.Write("found/sub/c.tif", content, content_size);

  dl_pb_FindFileBuild();
  char text[256];
  for (int n = 0; n < 64 && dl_FindFileGetDesc(n, text) != 4; ++n) {
  }
  wint_ReportSPMParam report{};
  for (std::int16_t cell = 0; cell < 16; ++cell)
    if (ImageHeaderType* item = dl_GetFindFileImagePtr(cell)) dl_GetFindFileReport(item, &report);
  (void)dl_pb_FindFileNext();
  (void)dl_pb_FindFilePrev();
  (void)dl_FindFile_VFS(10, 10, 0);
  dl_GetFindFileParam(&p);
  dl_FindFileFinish();
  env.Reset();
  return 0;
}
