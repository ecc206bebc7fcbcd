// The main job on the simulated instrument, as a user would run it from the
// host: scanlib scans a default topography image on the simulated board and
// saves it; proclib opens the saved file, levels it with a plane fit,
// rotates it and saves the result; the display windows are saved as PNG
// snapshots. The steps are the host script examples/demo.vhs, built into
// the host; it answers every question.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "host/script_steps.h"

namespace vorlan::host {

struct DemoResult {
  bool ok = false;
  std::string failure;                    // what stopped the run
  std::string scan_file;                  // the saved scan (native path)
  std::vector<std::string> scan_files;    // every scan saved, in order (native paths)
  std::vector<OpenedCurve> curves;        // the spectra proclib opened, in order
  std::string processed_file;             // the levelled and rotated image
  std::vector<std::string> written;       // every file the run wrote, native paths
  int nx = 0, ny = 0;                     // the scanned image's size
  double height_min = 0, height_max = 0;  // its physical height range
  std::string height_unit;
  int ticks = 0;
  double seconds = 0;
};

// Runs the demo with a fresh product folder `out_dir`/Vorlan ($VORLAN_HOME is
// set to it). Progress goes to `terminal` (nullptr: silent). A folder
// `out_dir` that already holds anything is refused, and nothing in it
// touched, unless `force` is set: then its product folder is replaced and
// the demo's files beside it overwritten.
DemoResult RunDemo(const std::string& out_dir, std::FILE* terminal, bool force);

}  // namespace vorlan::host
