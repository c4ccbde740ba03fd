// Timing a program's start for the benchmarks (Linux).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace lumora::bench {

struct Run {
  double milliseconds = 0;  // until the first byte on standard output, or until the exit
  long peakKilobytes = 0;   // the child's peak resident memory
  int exitCode = -1;
};

// Starts `argv` in `folder` and measures it. With `untilOutput`, the time runs until the child
// writes its first byte to standard output (the first line of the Java main); otherwise until it
// exits.
Run measure(const std::vector<std::string>& argv, const std::filesystem::path& folder,
            bool untilOutput);

struct Summary {
  double median, low, high;  // low and high: the 10th and 90th percentiles
};

Summary summarize(std::vector<double> values);

}  // namespace lumora::bench
