/*
 * Starts and watches child processes on POSIX. Process::start makes two close-on-exec pipes for
 * standard output and error, builds argv and an environment from the options, and starts the child
 * in a process group of its own. It uses posix_spawn, or fork with a set-up made by hand when an
 * identity is asked for, and keeps only the pipes' read ends. Process::wait polls the child and
 * drains the pipes until the child is reaped or the deadline passes, when the whole group is
 * killed; the destructor kills and reaps a child that was never reaped. The remaining functions
 * answer platform questions with Linux paths and fixed values.
 */
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <utility>

#include "support/process.h"

extern char** environ;

namespace lumora::testing {
namespace {

// An owned file descriptor.
class Fd {
 public:
  // Owns one descriptor, -1 when empty; a move leaves the source at -1, so each descriptor is
  // closed once.
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    // Without this check a self-move would close the descriptor it is meant to keep.
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read;
  Fd write;
};

std::optional<Pipe> makePipe() {
  int ends[2];
  // Close-on-exec keeps both ends out of other children; the spawn actions dup2 the write ends
  // onto 1 and 2, and a dup2 copy does not carry the flag.
  if (pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
  return Pipe{Fd(ends[0]), Fd(ends[1])};
}

// The conversion from UTF-16 is left to std::filesystem::path.
std::string utf8(const std::u16string& text) { return std::filesystem::path(text).string(); }

// The caller's environment with the changes made, as "NAME=value" texts.
std::vector<std::string> environmentWith(const std::vector<EnvironmentChange>& changes) {
  // Held in a map, so a repeated name keeps its last value and the result comes out sorted by
  // name.
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::size_t equals = text.find('=');
    // An entry without '=' is dropped.
    if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const EnvironmentChange& change : changes) {
    // Changes apply in order: a value sets the variable and nullopt removes it.
    if (change.value) {
      variables[change.name] = *change.value;
    } else {
      variables.erase(change.name);
    }
  }
  std::vector<std::string> result;
  for (const auto& [name, value] : variables) result.push_back(name + "=" + value);
  return result;
}

// The pointers point into `texts`, which must outlive them and stay unchanged; the trailing null
// ends the list as execve and posix_spawn require.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

// Owners of the posix_spawn set-up records.
struct FileActions {
  // Each record is initialised on construction and destroyed when its owner goes out of scope,
  // including on the early returns in start.
  posix_spawn_file_actions_t actions;
  FileActions() { posix_spawn_file_actions_init(&actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};
struct SpawnAttributes {
  posix_spawnattr_t attributes;
  SpawnAttributes() { posix_spawnattr_init(&attributes); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
};

// Reads what is there without blocking; false once the pipe is closed or broken.
bool drainSome(Fd& fd, std::string& into) {
  char buffer[4096];
  for (;;) {
    // The descriptor is non-blocking (set in start), so a read with no data fails with EAGAIN
    // instead of waiting.
    const ssize_t got = read(fd.get(), buffer, sizeof buffer);
    if (got > 0) {
      into.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return true;
    // End of file or a real error closes the descriptor; at -1 it is skipped by poll and by later
    // drains.
    fd.reset();
    return false;
  }
}

// posix_spawn cannot change the user, so a child that runs as another one is forked and set up by
// hand, the way the spawn below sets it up. Between fork and exec only async-signal-safe calls:
// the test program has other threads.
pid_t forkAs(const Identity& identity, const std::string& program, char* const argv[],
             char* const envp[], int output, int error, const char* workingDirectory) {
  const pid_t pid = fork();
  // The parent gets the child's pid, or -1 when fork failed.
  if (pid != 0) return pid;
  setpgid(0, 0);
  const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
  // The order matters: descriptors and folder are set while still privileged, then groups and gid
  // are dropped before uid, since a process that is no longer root could not change its group. Any
  // failure ends the child with 127.
  if (input < 0 || dup2(input, STDIN_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0 ||
      dup2(error, STDERR_FILENO) < 0 || (workingDirectory && chdir(workingDirectory) != 0) ||
      setgroups(0, nullptr) != 0 || setgid(identity.group) != 0 || setuid(identity.user) != 0) {
    _exit(127);
  }
  // execve does no PATH search, so the program must be given as a path; a failed exec also gives
  // 127.
  execve(program.c_str(), argv, envp);
  _exit(127);
}

}  // namespace

// `reaped` keeps the destructor and wait from killing or reaping a pid twice; output and error are
// the pipes' read ends.
struct Process::State {
  pid_t pid = -1;
  bool reaped = false;
  Fd output;
  Fd error;
};

Process::Process(std::unique_ptr<State> state) : state_(std::move(state)) {}
Process::Process(Process&& other) noexcept = default;
Process& Process::operator=(Process&& other) noexcept = default;

Process::~Process() {
  if (state_ && !state_->reaped) {
    // A negative pid sends the signal to the whole group, so anything the child started ends too;
    // the waitpid leaves no zombie.
    kill(-state_->pid, SIGKILL);
    waitpid(state_->pid, nullptr, 0);
  }
}

std::optional<Process> Process::start(const ProcessOptions& options, std::string* error) {
  std::optional<Pipe> output = makePipe();
  std::optional<Pipe> errors = makePipe();
  if (!output || !errors) {
    *error = std::string("pipe: ") + std::strerror(errno);
    return std::nullopt;
  }
  FileActions files;
  posix_spawn_file_actions_addopen(&files.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&files.actions, output->write.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&files.actions, errors->write.get(), STDERR_FILENO);
  if (!options.workingDirectory.empty()) {
    // A non-standard extension; the identity path changes folder with chdir instead.
    posix_spawn_file_actions_addchdir_np(&files.actions, options.workingDirectory.c_str());
  }
  // A group of its own, so that a timeout also ends whatever the program started.
  SpawnAttributes attributes;
  posix_spawnattr_setflags(&attributes.attributes, POSIX_SPAWN_SETPGROUP);
  // A group of 0 makes a new group whose id is the child's pid, which is what kill(-pid) relies
  // on.
  posix_spawnattr_setpgroup(&attributes.attributes, 0);

  // argv[0] is also the path spawned; posix_spawn, unlike posix_spawnp, does not search PATH.
  std::vector<std::string> argv{options.program.string()};
  for (const std::u16string& argument : options.arguments) argv.push_back(utf8(argument));
  std::vector<std::string> envp = environmentWith(options.environment);
  std::vector<char*> argvPointers = pointers(argv);
  std::vector<char*> envpPointers = pointers(envp);

  auto state = std::make_unique<State>();
  if (options.identity) {
    const std::string folder = options.workingDirectory.string();
    state->pid = forkAs(*options.identity, argv[0], argvPointers.data(), envpPointers.data(),
                        output->write.get(), errors->write.get(),
                        folder.empty() ? nullptr : folder.c_str());
    if (state->pid < 0) {
      *error = std::string("fork: ") + std::strerror(errno);
      return std::nullopt;
    }
    setpgid(state->pid, state->pid);  // also here, so that a kill never misses the group
  } else if (const int failed =
                 posix_spawn(&state->pid, argv[0].c_str(), &files.actions, &attributes.attributes,
                             argvPointers.data(), envpPointers.data());
             failed != 0) {
    *error = "posix_spawn " + argv[0] + ": " + std::strerror(failed);
    return std::nullopt;
  }
  // Non-blocking, so drainSome never stalls the wait loop.
  fcntl(output->read.get(), F_SETFL, O_NONBLOCK);
  fcntl(errors->read.get(), F_SETFL, O_NONBLOCK);
  // The write ends are closed when the Pipe objects go out of scope here, so the read ends see end
  // of file once the child and its descendants close theirs.
  state->output = std::move(output->read);
  state->error = std::move(errors->read);
  return Process(std::move(state));
}

std::uint64_t Process::id() const { return static_cast<std::uint64_t>(state_->pid); }

// A zero limit still checks once whether the child has ended, then kills its group.
ProcessOutcome Process::wait(std::chrono::milliseconds limit) {
  ProcessOutcome outcome;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (!state_->reaped) {
    // WNOHANG returns at once while the child is still running.
    if (waitpid(state_->pid, &status, WNOHANG) == state_->pid) {
      state_->reaped = true;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(-state_->pid, SIGKILL);
      waitpid(state_->pid, &status, 0);
      state_->reaped = true;
      outcome.timedOut = true;
      break;
    }
    pollfd fds[2] = {{state_->output.get(), POLLIN, 0}, {state_->error.get(), POLLIN, 0}};
    // The poll also paces the loop: at most 20 ms between checks of the child.
    poll(fds, 2, 20);  // a closed pipe (-1) is passed over
    if (state_->output.get() >= 0) drainSome(state_->output, outcome.standardOutput);
    if (state_->error.get() >= 0) drainSome(state_->error, outcome.standardError);
  }
  // What the process wrote before it ended; a child it left behind may keep the pipes open, so
  // this does not wait for their end.
  if (state_->output.get() >= 0) drainSome(state_->output, outcome.standardOutput);
  if (state_->error.get() >= 0) drainSome(state_->error, outcome.standardError);
  if (!outcome.timedOut) {
    outcome.exited = true;
    // A child ended by a signal gets 128 plus the signal's number: SIGKILL, 9, gives 137.
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return outcome;
}

std::filesystem::path ownExecutableFolder() {
  std::error_code ignored;
  // Read from Linux's /proc; on failure the path is empty and so is its parent.
  return std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path();
}

// POSIX executables carry no file-name suffix.
std::u16string executableFileName(std::u16string_view base) { return std::u16string(base); }

std::filesystem::path jvmLibraryInJre(JvmFlavour flavour) {
  return std::filesystem::path("lib") / (flavour == JvmFlavour::kClient ? "client" : "server") /
         "libjvm.so";
}

// Always nullopt on POSIX: no exclusive hold is taken.
std::optional<ExclusiveHold> ExclusiveHold::take(const std::filesystem::path&) {
  return std::nullopt;
}

ExclusiveHold::ExclusiveHold(ExclusiveHold&& other) noexcept
    : handle_(std::exchange(other.handle_, 0)) {}

ExclusiveHold::~ExclusiveHold() = default;

// Only a process running as root (effective uid 0) gets another identity: the "nobody" account, or
// 65534 for both ids when none is found.
std::optional<Identity> unprivilegedIdentity() {
  if (geteuid() != 0) return std::nullopt;
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) return Identity{65534, 65534};
  return Identity{nobody->pw_uid, nobody->pw_gid};
}

// POSIX boxes go to standard error, so no windows are ever read.
bool messageBoxesAreWindows() { return false; }

bool windowsCanBeShown() { return false; }

// Removes the display variables and JAVA_HOME, and points PATH, the home folder and the XDG config
// and cache folders into the sandbox.
std::vector<EnvironmentChange> isolatedEnvironment(const std::filesystem::path& sandbox) {
  return {
      {"DISPLAY", std::nullopt},
      {"WAYLAND_DISPLAY", std::nullopt},
      {"JAVA_HOME", std::nullopt},
      {"PATH", (sandbox / "bin").string()},
      {"HOME", (sandbox / "home").string()},
      {"XDG_CONFIG_HOME", (sandbox / "user-config").string()},
      {"XDG_CONFIG_DIRS", (sandbox / "machine-config").string()},
      {"XDG_CACHE_HOME", (sandbox / "user-cache").string()},
  };
}

}  // namespace lumora::testing
