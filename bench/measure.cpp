/*
 * Spawns a program with its standard output on a pipe, standard input and error on /dev/null and
 * its working folder set, then times it either to its first output byte or to its exit. wait4
 * supplies the exit status and peak resident memory, and summarize reduces repeated timings to a
 * median and 10th-90th percentiles.
 */
#include "measure.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

extern char** environ;

namespace lumora::bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

Run measure(const std::vector<std::string>& argv, const fs::path& folder, bool untilOutput) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) std::abort();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

  Run run;
  const Clock::time_point start = Clock::now();
  pid_t child = 0;
  if (posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ) != 0) std::abort();
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must close, or read never sees end-of-file after the child exits.
  close(out[1]);
  char buffer[4096];
  bool first = true;
  ssize_t count;
  // Draining to end-of-file keeps a chatty child from blocking on a full pipe.
  while ((count = read(out[0], buffer, sizeof buffer)) != 0) {
    if (count < 0) break;
    if (first && untilOutput) {
      run.milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    first = false;
  }
  close(out[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  if (!untilOutput) {
    run.milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
  run.peakKilobytes = usage.ru_maxrss;
  // A child ended by a signal reports -1.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

Summary summarize(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  // The index truncates q*(n-1): with 21 values, 0.5, 0.1 and 0.9 pick sorted positions 10, 2 and
  // 18.
  auto at = [&](double q) { return values[static_cast<std::size_t>(q * (values.size() - 1))]; };
  return {at(0.5), at(0.1), at(0.9)};
}

}  // namespace lumora::bench
