// The host's entry points to lattice averaging and area extraction.
#include "proc/imaging/area_extraction.h"
#include "proc/imaging/lattice_average.h"
#include "proc/interface/proc_frame.h"
#include "vorlan/proclib_area.h"

using vorlan::proc::TraceExport;

void dl_LatticeAverage() {
  // Tested before the trace, so a call made while the library is not ready leaves neither a trace
  // line nor a pick.
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("DLL_LatticeAverage ");
  PickLatticeCell();
}

void dl_ExtractArea() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("DLL_ExtractArea ");
  PickExtractArea();
}

void dl_ReplaceArea() {
  if (!vorlan::proc::LibraryReady()) return;
  // Traced first, so the log names the call even if the replacement stops early.
  TraceExport("DLL_ReplaceArea ");
  ReplaceArea();
}
