// vorlan-host: the stand-in host application. Without a command it loads
// both libraries, starts each and reports what happened, echoing the
// libraries' texts and boxes to the terminal. "demo --out DIR [--force]" runs
// the main job on the simulated instrument (host/demo.h); "run FILE" runs a
// host script (host/script_runner.h); "macro FILE" runs a macro file of
// scanlib on the simulated instrument.
#include <cstdio>
#include <cstring>
#include <string>

#include "host/demo.h"
#include "host/host.h"
#include "host/script_runner.h"

namespace {

void Usage() {
  std::puts(
      "usage: vorlan-host [--options \"START-UP OPTIONS\"] [--true-colour]\n"
      "       vorlan-host demo --out DIR [--force]\n"
      "       vorlan-host run FILE\n"
      "       vorlan-host macro FILE\n"
      "  demo refuses a DIR that is not empty; --force replaces DIR/Vorlan and the\n"
      "  demo's files in DIR. run FILE runs a host script (see examples/demo.vhs);\n"
      "  its relative paths are taken from the working folder. macro FILE starts\n"
      "  scanlib on the simulated instrument, runs the macro file (see\n"
      "  examples/macros/) to its end and names the files its scans saved in the\n"
      "  product folder ($VORLAN_HOME, default ~/.vorlan).");
}

int Demo(const std::string& out, bool force) {
  std::printf(
      "Vorlan demo: a first hour on the simulated instrument, measured with the\n"
      "scanning library and processed with the processing library, each figure\n"
      "set beside the simulated truth. Output folder: %s\n",
      out.c_str());
  const vorlan::host::DemoResult r = vorlan::host::RunDemo(out, stdout, force);
  if (!r.ok) {
    std::printf("demo failed: %s\n", r.failure.c_str());
    return 1;
  }
  std::printf("\nImage: %d x %d pixels, height range %.3f .. %.3f (%.3f) nm\n", r.nx, r.ny,
              r.height_min, r.height_max, r.height_max - r.height_min);
  std::printf("Files written:\n");
  for (const std::string& file : r.written) std::printf("  %s\n", file.c_str());
  std::printf("Scan of %d host ticks; %.1f s in all.\n", r.ticks, r.seconds);
  if (r.summary_passed) return 0;
  std::printf("demo failed: a figure of the summary is outside its tolerance (%s)\n",
              r.summary_file.c_str());
  return 1;
}

// The libraries' texts and boxes are echoed to the terminal; a bad line or a
// failed step is named on stderr and ends the run with status 1. A failed
// run still ends the libraries it started as a finished run does, so that
// they free what they hold.
int Run(const char* file) {
  vorlan::host::Host host;
  host.SetEcho(stdout);
  vorlan::host::ScriptRunner runner(host, stdout);
  if (runner.RunFile(file)) return 0;
  std::fprintf(stderr, "%s\n", runner.Error().c_str());
  if (!runner.FinishStarted()) std::fprintf(stderr, "%s\n", runner.Error().c_str());
  return 1;
}

// The session of `macro FILE`: scanlib started on the simulated
// instrument, the macro loaded, run and waited for, scanlib finished
// (without saving its settings).
constexpr const char* kMacroSession =
    "answer box ok when \"Exit program\"\n"
    "start scanlib options \"/INTCLK /INTCS /INTLIA /INTTEMP /INTSKPM \" user Macro\n"
    // The simulated instrument's scanner head (50 nm/V; 10 nm/V in z: the
    // Z sensitivity times the piezo voltage of 150 V over 10).
    "set scanlib SPMCal xCoeff[12]=0.05 yCoeff[12]=0.05 xCoeff[13]=0 yCoeff[13]=0 "
    "speedCorrection=0 zSensitivity=0.6666666666666666\n"
    // The macro's comments title its scans, and its montage images carry
    // their place in the grid.
    "set scanlib SPMScan scanOptionFlags[3]=0\n"
    "scan-window open\n"
    "macro load \"@FILE@\"\n"
    "macro run\n"
    "macro wait\n"
    "scan-window close\n"
    "finish scanlib\n";

int RunMacro(const std::string& file) {
  // The script's words cannot quote a double quote or a line end.
  if (file.find_first_of("\"\r\n") != std::string::npos) {
    std::fprintf(stderr, "vorlan-host macro: the file name %s cannot be passed on\n", file.c_str());
    return 2;
  }
  std::string session = kMacroSession;
  session.replace(session.find("@FILE@"), 6, file);
  vorlan::host::Host host;
  host.SetEcho(stdout);
  vorlan::host::ScriptRunner runner(host, stdout);
  if (!runner.RunText("macro", session)) {
    std::fprintf(stderr, "%s\n", runner.Error().c_str());
    return 1;
  }
  const auto& written = runner.Record().written;
  std::printf("The macro saved %zu file(s).\n", written.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "demo") == 0) {
    const char* out = nullptr;
    bool force = false;
    for (int i = 2; i < argc; ++i) {
      if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc && out == nullptr) {
        out = argv[++i];
      } else if (std::strcmp(argv[i], "--force") == 0) {
        force = true;
      } else {
        out = nullptr;
        break;
      }
    }
    if (out != nullptr) return Demo(out, force);
    Usage();
    return 2;
  }
  if (argc >= 2 && std::strcmp(argv[1], "run") == 0) {
    if (argc == 3) return Run(argv[2]);
    Usage();
    return 2;
  }
  if (argc >= 2 && std::strcmp(argv[1], "macro") == 0) {
    if (argc == 3) return RunMacro(argv[2]);
    Usage();
    return 2;
  }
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
