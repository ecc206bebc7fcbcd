// Both libraries in one process, loaded by the stand-in host: each reports
// through its own error catalogue and writes its own log.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/error_codes.h"
#include "host/host.h"
#include "support/product_folder.h"
#include "support/read_file.h"

namespace {

using vorlan::host::Flavour;

// Loads both libraries into one Host and raises the same code in each, so that any sharing of
// symbols, message tables or log files would show up as the wrong text.
TEST(TwoLibraries, EachReportsThroughItsOwnCatalogueAndLog) {
  const std::filesystem::path home = UseProductFolder("host");

  // Created after the product folder is set up, because the libraries' logs are expected there.
  vorlan::host::Host host;
  using InitLogFileNameFn = void (*)();
  using ErrorFn = void (*)(unsigned, ...);
  for (Flavour flavour : {Flavour::kScan, Flavour::kProc}) {
    ASSERT_TRUE(host.Load(flavour)) << host.Error();
    auto init_log = host.GetLibrary(flavour).Bind<InitLogFileNameFn>("dl_InitLogFileName");
    ASSERT_NE(init_log, nullptr);
    // Both log names are set before the first error is raised.
    init_log();
  }
  auto scan_error = host.GetLibrary(Flavour::kScan).Bind<ErrorFn>("dl_Error");
  auto proc_error = host.GetLibrary(Flavour::kProc).Bind<ErrorFn>("dl_Error");
  ASSERT_NE(scan_error, nullptr);
  ASSERT_NE(proc_error, nullptr);
  // Equal addresses would mean that one library's dl_Error had been bound for both, and the later
  // checks would then test a single catalogue.
  ASSERT_NE(reinterpret_cast<void*>(scan_error), reinterpret_cast<void*>(proc_error))
      << "the two libraries' exports stay apart";

  // The same host code means a different thing in each library.
  scan_error(err::kHostLoadFile);
  proc_error(err::kHostLoadFile);

  // The journal keeps the boxes in the order of the two calls above, scanlib first.
  const auto boxes = host.Ui().Journal();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Failed to load macro file.");
  EXPECT_EQ(boxes[1].text, "Failed to load Multi Spectra Display file.");
  EXPECT_EQ(boxes[0].caption, "Vorlan");
  EXPECT_EQ(boxes[1].caption, "Vorlan");

  const std::string scan_log = ReadFile(home / "VorlanScan700.log");
  const std::string proc_log = ReadFile(home / "VorlanProc310.log");
  EXPECT_NE(scan_log.find("ERROR : Failed to load macro file.\r\n"), std::string::npos) << scan_log;
  // A line in the right log is not enough; it must also be absent from the other.
  EXPECT_EQ(scan_log.find("Multi Spectra"), std::string::npos);
  EXPECT_NE(proc_log.find("ERROR : Failed to load Multi Spectra Display file.\r\n"),
            std::string::npos)
      << proc_log;
  EXPECT_EQ(proc_log.find("macro"), std::string::npos);
  std::filesystem::remove_all(home);
}

}  // namespace
