// A user's first hour on the simulated instrument, as run from the host:
// scanlib measures and saves, proclib processes and saves, the display
// windows are saved as PNG snapshots, and the figures of the saved results
// are set beside the simulated truth in a summary table. The steps are the
// host script examples/demo.vhs, built into the host; it answers every
// question.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "host/demo_summary.h"
#include "host/script_steps.h"

namespace vorlan::host {

struct DemoResult {
  bool ok = false;
  std::string failure;                    // what stopped the run
  std::string scan_file;                  // the saved topography scan (native path)
  std::vector<std::string> scan_files;    // every scan saved, in order (native paths)
  std::vector<OpenedCurve> curves;        // the spectra proclib opened, in order
  std::string processed_file;             // processed.tif: levelled, filtered and rotated
  std::vector<std::string> written;       // every file the run wrote, native paths
  int nx = 0, ny = 0;                     // the scanned image's size
  double height_min = 0, height_max = 0;  // its physical height range
  std::string height_unit;
  int ticks = 0;
  double seconds = 0;
  // The figures of the saved results beside the simulated truth, also
  // written to summary.txt in the output folder.
  std::vector<SummaryRow> summary;
  std::string summary_file;
  bool summary_passed = false;
};

// Runs the demo with a fresh product folder `out_dir`/Vorlan ($VORLAN_HOME is
// set to it). Progress goes to `terminal` (nullptr: silent). A folder
// `out_dir` that already holds anything is refused, and nothing in it
// touched, unless `force` is set: then its product folder is replaced and
// the demo's files beside it overwritten.
DemoResult RunDemo(const std::string& out_dir, std::FILE* terminal, bool force);

}  // namespace vorlan::host
