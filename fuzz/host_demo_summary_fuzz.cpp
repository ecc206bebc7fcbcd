// The demo's summary reads two text files the demo's run wrote into its
// output folder: the particle statistics (particles.txt) and the roughness
// (roughness.txt). Both are outside input to the summary: the input is cut
// into the two files' texts (the first two bytes give the particle text's
// length, the rest is the roughness text; a flag byte leaves either file
// out) and the filtered image the particle row measures against (its size
// and scan size from the input, possibly zero or not finite). The summary
// must hold a row for every figure, each either measured or saying why
// not, and its table must format.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/demo_summary.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Folder() {
  static const vorlan::fuzz::PrivateFolder folder("vorlan-fuzz-summary");
  return folder.Path();
}

void WriteOrRemove(const fs::path& file, bool write, const std::uint8_t* data, std::size_t size) {
  if (!write) {
    std::error_code ignored;
    fs::remove(file, ignored);
    return;
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

// The filtered image's size, scan size and heights as the input gives them.
struct ImageHead {
  std::uint8_t nx, ny;
  float size_x, size_y;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorlan::host;
  if (size < 3 + sizeof(ImageHead)) return 0;
  const std::uint8_t flags = data[0];
  std::size_t particles = static_cast<std::size_t>(data[1]) | static_cast<std::size_t>(data[2])
                                                                  << 8;
  ImageHead head;
  std::memcpy(&head, data + 3, sizeof head);
  data += 3 + sizeof head;
  size -= 3 + sizeof head;
  if (particles > size) particles = size;

  WriteOrRemove(Folder() / kParticlesFile, flags & 1, data, particles);
  WriteOrRemove(Folder() / kRoughnessFile, flags & 2, data + particles, size - particles);

  ScriptRecord record;
  if (flags & 4) {
    OpenedImage image;
    image.file = std::string("out/") + kFilteredFile;
    image.nx = head.nx % 9;
    image.ny = head.ny % 9;
    image.size_x = head.size_x;
    image.size_y = head.size_y;
    image.z.assign(static_cast<std::size_t>(image.nx) * static_cast<std::size_t>(image.ny), 0.0);
    for (std::size_t i = 0; i < image.z.size(); ++i) image.z[i] = static_cast<double>(i % 5);
    record.images.push_back(std::move(image));
  }
  SimulatedTruth truth;
  truth.step_nm = 0.3;
  truth.lattice_nm = 2;
  truth.rq_nm = 0.5;
  truth.v0 = 0.4;
  truth.particles = 1;

  const std::vector<SummaryRow> rows = DemoSummary(record, truth, Folder().string());
  if (rows.empty()) Fail("the summary has no rows");
  for (const SummaryRow& row : rows) {
    if (!row.measured && row.missing.empty()) Fail("a row neither measured nor saying why");
    if (row.measured && std::isnan(row.found) && row.Passed()) Fail("a NaN figure passed");
  }
  const std::string table = FormatSummary(rows);
  if (table.find("steps within their tolerance") == std::string::npos) Fail("no table end");
  (void)AllPassed(rows);

  // The two parsers on their own, over the same texts.
  const std::string particle_text(reinterpret_cast<const char*>(data), particles);
  const std::string roughness_text(reinterpret_cast<const char*>(data) + particles,
                                   size - particles);
  const std::size_t lines =
      1 + static_cast<std::size_t>(std::count(particle_text.begin(), particle_text.end(), '\n'));
  if (ParticleBoxes(particle_text).size() > lines) Fail("more particles than lines");
  if (const std::optional<double> rq = LabelledNumber(roughness_text, "Rq[nm]"))
    if (!std::isfinite(*rq)) Fail("a labelled number that is not finite");
  return 0;
}
