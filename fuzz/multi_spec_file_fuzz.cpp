// The multi-spectra display's settings file reader: the input is read as a
// settings file (its Filename lines may name the two spectrum files planted
// in the product folder); what it rebuilds is plotted, its markers read,
// exported and saved again. Every error prompt is answered with its
// default (OK), so reading goes on to the end.
#include "fuzz/fuzz_support.h"
#include "fuzz/multi_spec_support.h"
#include "fuzz/proc_start.h"
#include "vorlan/proclib_multi_spec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& env = vorlan::fuzz::StartedEnv();
  static const bool planted = [&] {
    vorlan::fuzz::PlantMultiSpecSpectra();
    env.Reset();
    return true;
  }();
  (void)planted;
  const std::string path = env.Write("input.msd", data, size);
  CMultiSpecDisp* display = dl_GetMultiSpecDisp();
  if (display->LoadMultiSpecData(path.c_str()) > 0) {
    display->MultiPlot(-1);
    display->UpdateLineMarkerData();
    display->ExportMultiSpecData("C:\\Vorlan\\export.txt");
    display->SaveMultiSpecData("C:\\Vorlan\\output.msd");
  }
  display->Finish(false);
  // The kept settings refer to items of this run only.
  delete[] display->keptItems;
  display->keptItems = nullptr;
  display->keptCount = 0;
  env.Reset();
  return 0;
}
