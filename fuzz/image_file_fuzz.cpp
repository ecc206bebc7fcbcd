// The image file reader with every revision, packing and section it knows;
// an image it accepts is written again, so the writers meet what the reader
// let through.
#include "base/mapping_file_section.h"
#include "base/stm_data_files.h"
#include "fuzz/fuzz_support.h"
#include "proc/imaging/fft_data.h"
#include "proc/spectra/reference_spectra.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& env = vorlan::fuzz::Env();
  // The sections after the pixels, as the library registers them at start.
  static const bool registered = [] {
    RegisterFftFileSection();
    RegisterMappingFileSections();
    RegisterRefSpectraFileSection();
    return true;
  }();
  (void)registered;
  const std::string path = env.Write("input.tif", data, size);
  if (OpenSTMData(kOpenImageFile, path.c_str(), false, false, false) == 0)
    SaveSTMData(kSaveImage16, "C:\\Vorlan\\output.tif", false);
  env.Reset();
  return 0;
}
