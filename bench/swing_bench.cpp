// The Swing-sized start-up benchmark (Linux, on a display such as Xvfb's). Prints a Markdown
// table: the time from process start until a frame with a menu bar, a table, a tree, a text
// pane and a file chooser first paints itself, through LumoraHost with the class-data line
// (after the first runs have kept the archive, or with JDK 25 the AOT cache) and without it, against the JDK's own `java -cp` on
// the same jar, in interleaved runs.
//
// usage: lumora_swing_bench <LumoraHost> <lumora-swingbench.jar> <java home> [runs] [JDK name]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "measure.h"

namespace {

namespace fs = std::filesystem;
using lumora::bench::measure;
using lumora::bench::Run;
using lumora::bench::summarize;
using lumora::bench::Summary;

// An installation of the launcher with the Swing jar, the JDK as its jre and these options.
fs::path makeInstallation(const fs::path& root, const std::string& name, const fs::path& launcher,
                          const fs::path& jar, const fs::path& javaHome,
                          const std::string& options) {
  const fs::path folder = root / name;
  fs::create_directories(folder / "lib");
  fs::copy_file(launcher, folder / "LumoraHost");
  fs::copy_file(jar, folder / "lib" / jar.filename());
  fs::create_directory_symlink(javaHome, folder / "jre");
  std::ofstream(folder / "jvmoptions.cfg") << options;
  return folder;
}

// Kept class data: a dynamic archive, or (JDK 25 and later) an AOT cache.
int archivesIn(const fs::path& folder) {
  int count = 0;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    count += entry.path().extension() == ".jsa" || entry.path().extension() == ".aot" ? 1 : 0;
  }
  return count;
}

// Runs with the line until one run finds its class data kept: at once for an archive; for an AOT
// cache once the background assembly after the first run has finished (a run then takes it).
bool keepClassData(const std::vector<std::string>& host, const fs::path& folder,
                   const fs::path& cache) {
  for (int attempt = 0; attempt < 120; ++attempt) {
    if (measure(host, folder, true).exitCode != 0) return false;
    if (archivesIn(cache) == 1) return true;
    sleep(1);
  }
  return false;
}

void printRow(const char* name, const std::vector<double>& times) {
  const Summary s = summarize(times);
  std::printf("| %s | %.1f ms | %.1f-%.1f ms |\n", name, s.median, s.low, s.high);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <LumoraHost> <lumora-swingbench.jar> <java home> [runs]\n",
                 argv[0]);
    return 2;
  }
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "no display: run it under xvfb-run\n");
    return 2;
  }
  const fs::path launcher = fs::absolute(argv[1]), jar = fs::absolute(argv[2]);
  const fs::path javaHome = argv[3];
  const int runs = argc > 4 ? std::atoi(argv[4]) : 10;
  const std::string jdkName = argc > 5 ? argv[5] : "JDK";
  const fs::path root =
      fs::temp_directory_path() / ("lumora-swing-bench-" + std::to_string(getpid()));
  fs::create_directories(root);
  setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  unsetenv("JAVA_TOOL_OPTIONS");

  const fs::path with =
      makeInstallation(root, "with", launcher, jar, javaHome, "-XX:+AutoCreateSharedArchive\n");
  const fs::path without = makeInstallation(root, "without", launcher, jar, javaHome, "");
  const std::string token = "{00000000-0000-4000-8000-000000000000}";
  const std::vector<std::string> hostWith = {(with / "LumoraHost").string()};
  const std::vector<std::string> hostWithout = {(without / "LumoraHost").string()};
  const std::vector<std::string> java = {
      (javaHome / "bin/java").string(),         "-cp",
      (with / "lib" / jar.filename()).string(), "-Dkorvex.singleUser.token=" + token,
      "com.veltra.orbique.singleuser.Main",     token};

  // The first runs keep the class data; they and one run of each warm the page cache.
  if (!keepClassData(hostWith, with, root / "cache" / "lumora")) {
    std::fprintf(stderr, "the first runs kept no class data\n");
    return 1;
  }
  measure(java, with, true);
  measure(hostWithout, without, true);

  std::vector<double> withTimes, javaTimes, withoutTimes, ratios;
  for (int i = 0; i < runs; ++i) {
    const Run a = measure(hostWith, with, true);
    const Run b = measure(java, with, true);
    const Run c = measure(hostWithout, without, true);
    if (a.exitCode != 0 || b.exitCode != 0 || c.exitCode != 0) {
      std::fprintf(stderr, "a run failed: %d %d %d\n", a.exitCode, b.exitCode, c.exitCode);
      return 1;
    }
    withTimes.push_back(a.milliseconds);
    javaTimes.push_back(b.milliseconds);
    withoutTimes.push_back(c.milliseconds);
    ratios.push_back(a.milliseconds / b.milliseconds);
  }
  std::printf(
      "| Swing start-up until the frame first paints, under Xvfb, %s (%d interleaved runs each) | "
      "median | 10th-90th percentile |\n|---|---|---|\n",
      jdkName.c_str(), runs);
  printRow("LumoraHost with `-XX:+AutoCreateSharedArchive`, class data kept", withTimes);
  printRow("java -cp", javaTimes);
  printRow("LumoraHost without the line", withoutTimes);
  const Summary r = summarize(ratios);
  std::printf("| ratio LumoraHost with the line / java (per pair) | %.3f | %.3f-%.3f |\n", r.median,
              r.low, r.high);
  fs::remove_all(root);
  return 0;
}
