// The console reporter of the benchmarks that compare with Gwyddion: it
// keeps each run's processor time per iteration, by benchmark name, so that
// the program can print the ratios after the runs.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class TimeCollector : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration) times[run.benchmark_name()] = run.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

// One line of the ratio table: what is compared, and the names of our
// benchmark and of Gwyddion's.
struct RatioRow {
  std::string label, ours, theirs;
};

// Runs the registered benchmarks, then prints for each row Gwyddion's
// processor time divided by ours (a row whose two runs are not both there
// is left out). No rows: Gwyddion was not there to compare with.
inline void RunWithGwyddionRatios(int argc, char** argv, const std::vector<RatioRow>& rows) {
  benchmark::Initialize(&argc, argv);
  TimeCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();
  if (rows.empty()) {
    std::printf(
        "\nGwyddion's processing library is not installed: no ratios (install "
        "libgwyddion20-dev and reconfigure to compare).\n");
    return;
  }
  std::printf("\nGwyddion's processor time / ours (one thread each; above 1: ours is faster):\n");
  for (const RatioRow& row : rows) {
    const auto ours = collector.times.find(row.ours);
    const auto theirs = collector.times.find(row.theirs);
    if (ours == collector.times.end() || theirs == collector.times.end() || ours->second <= 0)
      continue;
    std::printf("  %-44s %8.2f x\n", row.label.c_str(), theirs->second / ours->second);
  }
}
