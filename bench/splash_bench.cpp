// The splash benchmark (Linux, on an X display such as Xvfb's). Prints a Markdown table: the time
// from process start until the splash window is mapped on the display, through LumoraHost with a
// `-splash:` line against the JDK's own `java -splash:` on the same image, jar and JDK, in
// interleaved runs. The display tells: this program watches the root window for a child being
// mapped (the splash is an override-redirect window straight under the root).
//
// usage: lumora_splash_bench <LumoraHost> <lumora-swingbench.jar> <java home> [runs]
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "measure.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using lumora::bench::summarize;
using lumora::bench::Summary;

// A 64 x 32 PNG, one colour.
const std::string kPng(
    "\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\x00\x40\x00\x00"
    "\x00\x20\x08\x02\x00\x00\x00\x2D\xFF\xE9\xD3\x00\x00\x00\x37\x49\x44\x41\x54\x78\xDA\xED"
    "\xCF\x41\x09\x00\x00\x08\x04\xB0\x8B\x73\xFD\x53\x18\xCB\x0C\x3E\x85\xC1\x0A\x2C\xD3\xBE"
    "\x16\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01"
    "\x01\x81\xAB\x05\x47\xF9\xC0\x79\xAE\x5C\xCD\x1B\x00\x00\x00\x00\x49\x45\x4E\x44\xAE\x42"
    "\x60\x82",
    112);

// Waits up to `limit` for the next child of the root to be mapped; the time it came, if it came.
std::optional<Clock::time_point> nextMap(Display* display, std::chrono::milliseconds limit) {
  const Clock::time_point end = Clock::now() + limit;
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify) return Clock::now();
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    poll(&connection, 1, static_cast<int>(left.count()));
  }
}

// Starts `argv` in `folder` and returns the milliseconds until its first window was mapped (a
// negative number when none was within ten seconds); waits for the process to end.
double timeToMap(Display* display, const std::vector<std::string>& argv, const fs::path& folder) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  XSync(display, True);  // what earlier runs left is not this run's
  const Clock::time_point start = Clock::now();
  pid_t child = 0;
  if (posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ) != 0) std::abort();
  posix_spawn_file_actions_destroy(&actions);
  const std::optional<Clock::time_point> mapped = nextMap(display, std::chrono::seconds(10));
  int status = 0;
  waitpid(child, &status, 0);
  if (!mapped || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double, std::milli>(*mapped - start).count();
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
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "no display: run it under xvfb-run\n");
    return 2;
  }
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  const fs::path launcher = fs::absolute(argv[1]), jar = fs::absolute(argv[2]);
  const fs::path javaHome = argv[3];
  const int runs = argc > 4 ? std::atoi(argv[4]) : 15;
  const fs::path root =
      fs::temp_directory_path() / ("lumora-splash-bench-" + std::to_string(getpid()));
  const fs::path folder = root / "app";
  fs::create_directories(folder / "lib");
  setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  unsetenv("JAVA_TOOL_OPTIONS");
  fs::copy_file(launcher, folder / "LumoraHost");
  fs::copy_file(jar, folder / "lib" / jar.filename());
  fs::create_directory_symlink(javaHome, folder / "jre");
  std::ofstream(folder / "splash.png", std::ios::binary) << kPng;
  std::ofstream(folder / "jvmoptions.cfg") << "-splash:splash.png\n";

  const std::string token = "{00000000-0000-4000-8000-000000000000}";
  const std::vector<std::string> host = {(folder / "LumoraHost").string()};
  const std::vector<std::string> java = {(javaHome / "bin/java").string(),
                                         "-splash:" + (folder / "splash.png").string(),
                                         "-cp",
                                         (folder / "lib" / jar.filename()).string(),
                                         "-Dkorvex.singleUser.token=" + token,
                                         "com.veltra.orbique.singleuser.Main",
                                         token};
  // One run of each warms the page cache.
  timeToMap(display, host, folder);
  timeToMap(display, java, folder);
  std::vector<double> hostTimes, javaTimes, ratios;
  for (int i = 0; i < runs; ++i) {
    const double a = timeToMap(display, host, folder);
    const double b = timeToMap(display, java, folder);
    if (a < 0 || b < 0) {
      std::fprintf(stderr, "a run showed no splash or failed: %.1f %.1f\n", a, b);
      return 1;
    }
    hostTimes.push_back(a);
    javaTimes.push_back(b);
    ratios.push_back(a / b);
  }
  std::printf(
      "| start-up until the splash window is mapped, under Xvfb (%d interleaved runs each) | "
      "median | 10th-90th percentile |\n|---|---|---|\n",
      runs);
  printRow("LumoraHost with `-splash:`", hostTimes);
  printRow("java -splash:", javaTimes);
  const Summary r = summarize(ratios);
  std::printf("| ratio LumoraHost / java (per pair) | %.3f | %.3f-%.3f |\n", r.median, r.low,
              r.high);
  fs::remove_all(root);
  XCloseDisplay(display);
  return 0;
}
