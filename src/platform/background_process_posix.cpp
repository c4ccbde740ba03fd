// Background processes on POSIX (Linux).
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/os.h"
#include "platform/os_posix_util.h"

extern char** environ;

namespace lumora::os {
namespace {

// Nice 10 leaves the processor to what the user runs now and still ends in a few seconds.
constexpr int kBackgroundNice = 10;
constexpr int kExecFailed = 127;

bool isDropped(const char* entry, const std::vector<std::string_view>& dropped) {
  const std::string_view text(entry);
  for (std::string_view name : dropped) {
    if (text.size() > name.size() && text.starts_with(name) && text[name.size()] == '=') {
      return true;
    }
  }
  return false;
}

// The program's path and the arguments as the system takes them (UTF-8).
std::optional<std::vector<std::string>> nativeTexts(const std::u16string& program,
                                                    const std::vector<std::u16string>& arguments) {
  std::vector<std::string> texts;
  std::optional<std::string> native = posix::nativePath(program);
  if (!native) return std::nullopt;
  texts.push_back(std::move(*native));
  for (const std::u16string& argument : arguments) {
    native = posix::nativePath(argument);
    if (!native) return std::nullopt;
    texts.push_back(std::move(*native));
  }
  return texts;
}

// In the new process, between fork and exec, where only system calls are safe (the launcher's
// other threads, the JVM's, may hold any lock): standard streams on the null device, no other
// descriptor (the log's lock must not outlive the run), every signal unblocked and at its
// default, low priority; then the program. Never returns.
[[noreturn]] void becomeProgram(char* const* argv, char* const* environment) {
  const int null = open("/dev/null", O_RDWR);
  if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0) _exit(kExecFailed);
  for (int fd = 3, last = static_cast<int>(sysconf(_SC_OPEN_MAX)); fd < last; ++fd) close(fd);
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &defaults, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  setpriority(PRIO_PROCESS, 0, kBackgroundNice);
  execve(argv[0], argv, environment);
  _exit(kExecFailed);
}

}  // namespace

const std::u16string_view kBackgroundJava = u"bin/java";

bool startBackgroundProcess(const std::u16string& program,
                            const std::vector<std::u16string>& arguments,
                            const std::vector<std::string_view>& dropped) {
  LUMORA_FAULT_POINT("startBackgroundProcess", false);
  std::optional<std::vector<std::string>> texts = nativeTexts(program, arguments);
  if (!texts || access((*texts)[0].c_str(), X_OK) != 0) return false;
  std::vector<char*> argv;
  for (std::string& text : *texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  std::vector<char*> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (!isDropped(*entry, dropped)) environment.push_back(*entry);
  }
  environment.push_back(nullptr);

  // Two forks: the middle process leads a new session (no terminal, no signals of the
  // launcher's group) and ends at once, so the program is nobody's child to wait for.
  const pid_t middle = fork();
  if (middle < 0) return false;
  if (middle == 0) {
    if (setsid() < 0) _exit(kExecFailed);
    const pid_t program = fork();
    if (program == 0) becomeProgram(argv.data(), environment.data());
    _exit(program < 0 ? kExecFailed : 0);
  }
  int status = 0;
  while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace lumora::os
