// The soak run: the whole instrument in one process for as long as a working
// day asks of it. The stand-in host starts both libraries, scanlib scans 256
// x 256 topography images on the simulated instrument one after another, each
// saved, opened by proclib and closed again; then both libraries are started
// and finished 50 times. It prints the resident memory and the open file
// descriptors after the first 10 scans and after the last, and around the
// start/finish cycles: neither may grow once the first scans have warmed
// the caches. Exit status 1 when they grow (memory by more than the
// allowance below), 2 when a step fails.
//   soak [SCANS [CYCLES]]   (200 and 50 by default)
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "host/host.h"
#include "host/script_runner.h"

namespace {

namespace fs = std::filesystem;

// Resident memory (kB) from /proc/self/status.
long ResidentKb() {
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

bool Run(vorlan::host::ScriptRunner& runner, const char* name, const std::string& text) {
  if (runner.RunText(name, text)) return true;
  std::fprintf(stderr, "soak: %s\n", runner.Error().c_str());
  return false;
}

const char* const kStartBoth =
    "start scanlib options \"/INTCLK /INTCS /INTLIA /INTTEMP /INTSKPM \" user Soak\n"
    "start proclib\n";
const char* const kFinishBoth =
    "finish scanlib\n"
    "finish proclib\n";

}  // namespace

int main(int argc, char** argv) {
  const int scans = argc > 1 ? std::atoi(argv[1]) : 200;
  const int cycles = argc > 2 ? std::atoi(argv[2]) : 50;
  if (scans < 10 || cycles < 1) {
    std::fprintf(stderr, "usage: soak [SCANS >= 10 [CYCLES >= 1]]\n");
    return 2;
  }
  const fs::path home = fs::temp_directory_path() / ("vorlan-soak-" + std::to_string(::getpid()));
  fs::remove_all(home);
  fs::create_directories(home);
  ::setenv("VORLAN_HOME", home.c_str(), 1);
  int status = 0;
  {
    vorlan::host::Host host;
    vorlan::host::ScriptRunner runner(host, nullptr, home);
    using EraseAllFn = void (*)();
    // The person answers every question with its default and quits when asked.
    if (!Run(runner, "start",
             std::string("answer box ok when \"Exit program\"\n") + kStartBoth +
                 "set scanlib SPMCal xCoeff[12]=0.0005 yCoeff[12]=0.0005 xCoeff[13]=0 "
                 "yCoeff[13]=0 speedCorrection=0 zSensitivity=10\n"
                 "set scanlib SPMScan acqMode=4\n"))
      return 2;
    auto erase_all =
        host.GetLibrary(vorlan::host::Flavour::kProc).Bind<EraseAllFn>("dl_EraseAllData");
    if (!erase_all) {
      std::fprintf(stderr, "soak: proclib does not export dl_EraseAllData\n");
      return 2;
    }
    Mark after10{}, after_all{};
    for (int i = 1; i <= scans; ++i) {
      if (!Run(runner, "scan", "press scanlib SingleScan\ntick until-idle\nopen last-scan\n"))
        return 2;
      erase_all();
      if (i == 10) Print("after 10 scans", after10 = Now());
    }
    after_all = Now();
    Print((std::string("after ") + std::to_string(scans) + " scans").c_str(), after_all);
    if (!Run(runner, "finish", kFinishBoth)) return 2;

    Mark first_cycle{}, last_cycle{};
    for (int i = 1; i <= cycles; ++i) {
      if (!Run(runner, "cycle", std::string(kStartBoth) + kFinishBoth)) return 2;
      if (i == 1) Print("after 1 start/finish cycle", first_cycle = Now());
    }
    last_cycle = Now();
    Print((std::string("after ") + std::to_string(cycles) + " start/finish cycles").c_str(),
          last_cycle);

    const bool scans_grew = after_all.fds > after10.fds || after_all.kb > after10.kb + kAllowanceKb;
    const bool cycles_grew =
        last_cycle.fds > first_cycle.fds || last_cycle.kb > first_cycle.kb + kAllowanceKb;
    std::printf("scans: %s; start/finish cycles: %s\n", scans_grew ? "GROWTH" : "no growth",
                cycles_grew ? "GROWTH" : "no growth");
    if (scans_grew || cycles_grew) status = 1;
  }
  fs::remove_all(home);
  return status;
}
