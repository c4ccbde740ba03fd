// A stand-in for a runtime's background `java` (bin/java on Linux, bin\javaw.exe on Windows,
// where it is built as a console program, as java.exe is, so that a console given to it shows).
// It writes what it was started with to standin-report.txt beside itself: one line per argument
// ("arg <text>", UTF-8), whether it has a console or a terminal ("console 0|1"), its session and
// whether it can get a terminal ("session <id>", "terminal 0|1", POSIX), its priority
// ("priority <n>": the niceness on POSIX, the priority class on Windows), the descriptors it
// holds beyond the standard ones ("inherited <n>", POSIX), and "end". The report appears whole, renamed into place.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
std::vector<std::string> arguments() {
  std::vector<std::string> texts;
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int i = 1; argv != nullptr && i < count; ++i) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string text(size > 0 ? size - 1 : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, text.data(), size, nullptr, nullptr);
    texts.push_back(text);
  }
  LocalFree(argv);
  return texts;
}

fs::path ownFolder() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return fs::path(path).parent_path();
}

void describe(std::ofstream& out) {
  // A console, hidden or not, answers with its code page; a detached process has none.
  out << "console " << (GetConsoleWindow() != nullptr || GetConsoleCP() != 0 ? 1 : 0) << "\n";
  out << "priority " << GetPriorityClass(GetCurrentProcess()) << "\n";
}
#else
std::vector<std::string> arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

fs::path ownFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

void describe(std::ofstream& out) {
  out << "console " << (isatty(0) || isatty(1) || isatty(2) ? 1 : 0) << "\n";
  // A process in a session of its own that does not lead it can never get a terminal.
  const int tty = open("/dev/tty", O_RDONLY);
  out << "terminal " << (tty >= 0 ? 1 : 0) << "\n";
  out << "session " << getsid(0) << "\n";
  out << "priority " << getpriority(PRIO_PROCESS, 0) << "\n";
  int inherited = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd")) {
    const std::string name = entry.path().filename().string();
    inherited += name != "0" && name != "1" && name != "2" ? 1 : 0;
  }
  out << "inherited " << inherited - 2 << "\n";  // less the listing and the report
}
#endif

}  // namespace

int main([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
#ifdef _WIN32
  const std::vector<std::string> texts = arguments();
#else
  const std::vector<std::string> texts = arguments(argc, argv);
#endif
  const fs::path folder = ownFolder();
  const fs::path partial = folder / "standin-report.txt.part";
  {
    std::ofstream out(partial, std::ios::binary);
    for (const std::string& text : texts) out << "arg " << text << "\n";
    describe(out);
    out << "end\n";
  }
  std::error_code error;
  fs::rename(partial, folder / "standin-report.txt", error);
  return error ? 1 : 0;
}
