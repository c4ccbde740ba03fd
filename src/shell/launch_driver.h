// The launcher's run from start to end.
#pragma once

#include "platform/os.h"
#include "shell/command_line.h"

namespace lumora {

// Exit codes of a run.
inline constexpr int kExitSuccess = 0;       // the application ran, or the usage box was asked for
inline constexpr int kExitLaunchFailed = 1;  // no JVM, main could not be called, or main threw
inline constexpr int kExitUsage = 2;         // an unrecognised option

// Runs the launcher with the options of its command line and returns the process's exit code.
int runLauncher(const LaunchOptions& options);

}  // namespace lumora
