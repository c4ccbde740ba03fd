// The program's entry point: wWinMain on Windows, main elsewhere. Both read the command line into
// the launch options, hand them to the launch driver and return its exit code.
#include <string>
#include <vector>

#include "shell/command_line.h"
#include "shell/launch_driver.h"

#ifdef _WIN32
#include <windows.h>

// The tail is taken from the full command line by the launcher's own rule rather than from the
// start-up code's argument, so that every build splits off the program name alike.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  const std::u16string_view commandLine(reinterpret_cast<const char16_t*>(GetCommandLineW()));
  return lumora::runLauncher(lumora::parseCommandLine(lumora::commandLineTail(commandLine)));
}

#else
#include "platform/os.h"

// The arguments arrive split, each already whole: they are taken one by one, never joined into a
// tail and split again.
int main(int argc, char** argv) {
  std::vector<std::u16string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(lumora::os::fromNarrow(argv[i]));
  return lumora::runLauncher(lumora::parseArguments(arguments));
}
#endif
