// vorlan-host: the stand-in host application. Loads both libraries, starts
// each that exports its start-up calls, and reports what happened; the
// libraries' texts and boxes are echoed to the terminal.
#include <cstdio>
#include <cstring>
#include <string>

#include "host/host.h"

namespace {

void Usage() {
  std::puts("usage: vorlan-host [--options \"START-UP OPTIONS\"] [--true-colour]");
}

}  // namespace

int main(int argc, char** argv) {
  std::string options;
  bool true_colour = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--options") == 0 && i + 1 < argc) {
      options = argv[++i];
    } else if (std::strcmp(argv[i], "--true-colour") == 0) {
      true_colour = true;
    } else {
      Usage();
      return 2;
    }
  }

  using vorlan::host::Flavour;
  vorlan::host::Host host;
  host.SetEcho(stdout);
  int status = 0;
  for (Flavour flavour : {Flavour::kScan, Flavour::kProc}) {
    const char* name = vorlan::host::LibraryName(flavour);
    if (!host.Load(flavour)) {
      std::printf("%s: not loaded: %s\n", name, host.Error().c_str());
      status = 1;
      continue;
    }
    std::printf("%s: loaded from %s\n", name, vorlan::host::LibraryDirectory().c_str());
    const int started = host.Start(flavour, options, true_colour);
    if (started < 0)
      std::printf("%s: not started: %s\n", name, host.Error().c_str());
    else
      std::printf("%s: dl_Initialise answered %d (%s)\n", name, started,
                  started == 0 ? "started" : "refused");
    std::printf("%s: %zu host calls\n", name, host.For(flavour).GetJournal().Records().size());
    if (started != 0) status = 1;
  }
  return status;
}
