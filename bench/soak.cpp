// The soak run: the whole instrument in one process for as long as a working
// day asks of it. The stand-in host starts both libraries, scanlib scans 256
// x 256 topography images on the simulated instrument one after another, each
// saved, opened by proclib and closed again; then the host loads, starts,
// finishes and unloads both libraries 50 times. The simulated board runs
// eight times as fast as its clock (the scan tick keeps well inside its
// budget), so the whole run takes minutes. It prints the resident memory and
// the open file descriptors after the first 10 scans and after the last, and
// after the first and the last start/finish cycle: neither may grow once the
// first scans have warmed the caches, but for the images scanlib keeps for
// the person until it finishes. Exit status 1 when they grow (memory by more
// than the allowance below), 2 when a step fails.
//   soak [SCANS [CYCLES [TIME-SCALE]]]   (200, 50 and 8 by default)
#include <dirent.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "host/host.h"
#include "host/script_runner.h"
#include "platform/daq_board.h"

namespace {

namespace fs = std::filesystem;

// Resident memory (kB) from /proc/self/status, once the allocator has given
// back to the system what the program freed (else a freed block counts
// until the allocator happens to reuse it).
long ResidentKb() {
  ::malloc_trim(0);
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::strtol(line + 6, nullptr, 10);
  std::fclose(f);
  return kb;
}

// Open file descriptors of the process (the listing's own not counted).
int OpenDescriptors() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return -1;
  int n = 0;
  while (const dirent* entry = ::readdir(dir))
    if (entry->d_name[0] != '.') ++n;
  ::closedir(dir);
  return n - 1;
}

struct Mark {
  long kb;
  int fds;
};
Mark Now() { return {ResidentKb(), OpenDescriptors()}; }

void Print(const char* when, const Mark& m) {
  std::printf("%-34s resident %7ld kB   open descriptors %3d\n", when, m.kb, m.fds);
  std::fflush(stdout);
}

// Growth allowed for the allocator's own bookkeeping between two marks of
// the same work.
constexpr long kAllowanceKb = 2048;
// An image scanlib keeps: 256 x 256 pixels of 16 bits in each of the scan's
// four planes.
constexpr long kKeptImageKb = 512;

// The simulated board converts this many times as fast as its clock: a 256 x
// 256 scan at the fastest clock a topography allows (5 us) takes 5 s in real
// time.
constexpr double kTimeScale = 8;

bool Run(vorlan::host::ScriptRunner& runner, const char* name, const std::string& text) {
  if (runner.RunText(name, text)) return true;
  std::fprintf(stderr, "soak: %s\n", runner.Error().c_str());
  return false;
}

const char* const kStartBoth =
    // The person answers every question with its default, closes proclib's
    // data and quits when asked.
    "answer box ok when \"Exit program\"\n"
    "answer box ok when \"Close all data\"\n"
    "start scanlib options \"/INTCLK /INTCS /INTLIA /INTTEMP /INTSKPM \" user Soak\n"
    "start proclib\n";
// The scanner head of the simulated instrument, as the demo calibrates it
// (0.5 nm/V; in z 10 nm/V: the Z sensitivity times the piezo voltage over 10).
const char* const kCalibrate =
    "set scanlib SPMCal xCoeff[12]=0.0005 yCoeff[12]=0.0005 xCoeff[13]=0 yCoeff[13]=0 "
    "speedCorrection=0 piezoVoltage=150 zSensitivity=0.66666666666666667\n";
const char* const kFinishBoth =
    "finish scanlib\n"
    "finish proclib\n";

// Empties the journals the stand-ins keep for tests to read: the host's of
// library calls (when a host is given), the simulated controller's of
// register writes and the simulated board's of D/A and digital writes.
void ForgetJournals(vorlan::host::Host* host) {
  if (host) {
    host->Scan().GetJournal().Clear();
    host->Proc().GetJournal().Clear();
  }
  vorlan::platform::SimControllerInstance().ClearJournal();
  vorlan::platform::DaqSimClearWrites();
}

// The scans: both libraries started in one host; each scan saved by
// scanlib, opened by proclib and closed there again. scanlib keeps every
// image of the session in its list (the scan window's images, freed when it
// finishes), so that much growth is the person's data: the images it holds
// are counted. The script's record and the stand-ins' journals are emptied
// after each scan: they keep a whole run for a test to read.
// False when a step fails.
bool SoakScans(const fs::path& home, int scans, double scale, Mark& after10, Mark& after_all,
               int& kept10, int& kept_all) {
  using vorlan::host::Flavour;
  vorlan::host::Host host;
  vorlan::host::ScriptRunner runner(host, nullptr, home);
  if (!Run(runner, "start",
           std::string(kStartBoth) + kCalibrate +
               // The fastest clock a topography image takes on the board (5 us).
               "set scanlib SPMScan acqMode=4 clockTable.nCurrent=2\n"
               "scan-window open\n"))
    return false;
  using EraseAllFn = void (*)();
  using CountFn = std::int32_t (*)();
  auto erase_all = host.GetLibrary(Flavour::kProc).Bind<EraseAllFn>("dl_EraseAllData");
  auto count_kept = host.GetLibrary(Flavour::kScan).Bind<CountFn>("dl_pb_BuildMemDataList");
  auto free_count = host.GetLibrary(Flavour::kScan).Bind<EraseAllFn>("dl_pb_FreeMemDataList");
  if (!erase_all || !count_kept || !free_count) {
    std::fprintf(stderr, "soak: a library lacks dl_EraseAllData or its memory data list\n");
    return false;
  }
  auto kept = [&] {
    const int n = count_kept();
    free_count();
    return n;
  };
  double longest_tick = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 1; i <= scans; ++i) {
    if (!Run(runner, "scan", "press scanlib SingleScan\ntick until-idle\nopen last-scan\n"))
      return false;
    longest_tick = std::max(longest_tick, runner.Record().longest_tick_ms);
    runner.ClearRecord();
    erase_all();
    ForgetJournals(&host);
    if (i == 10) {
      kept10 = kept();
      Print("after 10 scans", after10 = Now());
    }
  }
  kept_all = kept();
  after_all = Now();
  Print(("after " + std::to_string(scans) + " scans").c_str(), after_all);
  std::printf(
      "%d scans in %.0f s on the board's time x %g; the longest tick taking in lines used %.1f ms "
      "of processor time\n",
      scans, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), scale,
      longest_tick);
  return Run(runner, "finish", std::string("scan-window close\n") + kFinishBoth);
}

// One session of the host as a person runs it: both libraries loaded,
// started, finished and unloaded (proclib starts once in a load).
bool StartFinishCycle(const fs::path& home) {
  vorlan::host::Host host;
  vorlan::host::ScriptRunner runner(host, nullptr, home);
  const bool done = Run(runner, "cycle", std::string(kStartBoth) + kFinishBoth);
  ForgetJournals(nullptr);
  return done;
}

}  // namespace

int main(int argc, char** argv) {
  const int scans = argc > 1 ? std::atoi(argv[1]) : 200;
  const int cycles = argc > 2 ? std::atoi(argv[2]) : 50;
  const double scale = argc > 3 ? std::atof(argv[3]) : kTimeScale;
  if (scans < 10 || cycles < 1 || !(scale >= 1)) {
    std::fprintf(stderr, "usage: soak [SCANS >= 10 [CYCLES >= 1 [TIME-SCALE >= 1]]]\n");
    return 2;
  }
  vorlan::platform::DaqSimSetTimeScale(scale);
  const fs::path home = fs::temp_directory_path() / ("vorlan-soak-" + std::to_string(::getpid()));
  fs::remove_all(home);
  fs::create_directories(home);
  ::setenv("VORLAN_HOME", home.c_str(), 1);
  Mark after10{}, after_all{}, first_cycle{}, last_cycle{};
  int kept10 = 0, kept_all = 0;
  bool done = SoakScans(home, scans, scale, after10, after_all, kept10, kept_all);
  for (int i = 1; done && i <= cycles; ++i) {
    done = StartFinishCycle(home);
    if (i == 1) Print("after 1 start/finish cycle", first_cycle = Now());
  }
  fs::remove_all(home);
  if (!done) return 2;
  last_cycle = Now();
  Print(("after " + std::to_string(cycles) + " start/finish cycles").c_str(), last_cycle);

  const long kept_kb = static_cast<long>(kept_all - kept10) * kKeptImageKb;
  std::printf("scanlib keeps %d images after 10 scans, %d after %d (%ld kB more)\n", kept10,
              kept_all, scans, kept_kb);
  const bool scans_grew =
      after_all.fds > after10.fds || after_all.kb > after10.kb + kept_kb + kAllowanceKb;
  const bool cycles_grew =
      last_cycle.fds > first_cycle.fds || last_cycle.kb > first_cycle.kb + kAllowanceKb;
  std::printf("scans: %s; start/finish cycles: %s\n", scans_grew ? "GROWTH" : "no growth",
              cycles_grew ? "GROWTH" : "no growth");
  return scans_grew || cycles_grew ? 1 : 0;
}
