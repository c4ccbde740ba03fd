// The per-user cache on POSIX (Linux).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/fault_injection.h"
#include "platform/os.h"
#include "platform/os_posix_util.h"

namespace lumora::os {
namespace {

// Makes `folder` unless it is there already as a folder.
bool makeFolder(const std::string& folder) {
  // Mode 0700 keeps the folder to its owner, narrowed further by the umask; when mkdir fails, only
  // an EEXIST that names a folder still counts as success, so a file of that name fails.
  if (mkdir(folder.c_str(), 0700) == 0) return true;
  struct stat status {};
  return errno == EEXIST && stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// stat follows symbolic links; a path that cannot be made native and a failed stat both give
// nothing.
std::optional<struct stat> statusOf(const std::u16string& path) {
  std::optional<std::string> native = posix::nativePath(path);
  struct stat status {};
  if (!native || stat(native->c_str(), &status) != 0) return std::nullopt;
  return status;
}

}  // namespace

std::optional<std::u16string> userCacheFolder() {
  LUMORA_FAULT_POINT("userCacheFolder", std::nullopt);
  // XDG_CACHE_HOME=/var/cache/user gives /var/cache/user/lumora; per the tests, a relative or
  // empty value is passed over, and HOME=/home/someone then gives /home/someone/.cache/lumora.
  std::optional<std::u16string> base = posix::absoluteFolderFromEnvironment("XDG_CACHE_HOME");
  std::u16string ours = u"lumora";
  if (!base) {
    base = posix::absoluteFolderFromEnvironment("HOME");
    ours = u".cache/lumora";
  }
  if (!base) return std::nullopt;
  std::u16string folder = *base;
  // A separator is added only when the base lacks one, so a trailing slash is not doubled.
  if (folder.empty() || folder.back() != kPathSeparator) folder += kPathSeparator;
  folder += ours;
  // A path at or past kMaxPath is refused rather than returned.
  if (folder.size() >= kMaxPath) return std::nullopt;
  return folder;
}

bool makeFolders(const std::u16string& path) {
  LUMORA_FAULT_POINT("makeFolders", false);
  std::optional<std::string> native = posix::nativePath(path);
  if (!native || native->empty()) return false;
  // Starting at index 1 skips the root's slash: for /a/b/c the loop makes /a and /a/b, then the
  // last call makes /a/b/c; each step must succeed, so a file on the way stops it.
  for (std::size_t slash = native->find('/', 1); slash != std::string::npos;
       slash = native->find('/', slash + 1)) {
    if (!makeFolder(native->substr(0, slash))) return false;
  }
  return makeFolder(*native);
}

bool canCreateFileIn(const std::u16string& folder) {
  LUMORA_FAULT_POINT("canCreateFileIn", false);
  std::optional<std::string> native = posix::nativePath(folder);
  if (!native) return false;
  // The pid in the name keeps processes from probing with the same file, and O_EXCL makes a
  // leftover file of that name fail the probe rather than be reused.
  std::string probe = *native + "/.probe-" + std::to_string(getpid());
  const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  // Removed at once, so the probe leaves the folder as it found it.
  unlink(probe.c_str());
  return true;
}

bool isRegularFile(const std::u16string& path) {
  LUMORA_FAULT_POINT("isRegularFile", false);
  std::optional<struct stat> status = statusOf(path);
  return status && S_ISREG(status->st_mode);
}

std::optional<std::int64_t> fileWriteTime(const std::u16string& path) {
  LUMORA_FAULT_POINT("fileWriteTime", std::nullopt);
  std::optional<struct stat> status = statusOf(path);
  if (!status) return std::nullopt;
  // Whole seconds only; the nanoseconds are dropped.
  return static_cast<std::int64_t>(status->st_mtim.tv_sec);
}

bool moveFileReplacing(const std::u16string& from, const std::u16string& to) {
  LUMORA_FAULT_POINT("moveFileReplacing", false);
  std::optional<std::string> source = posix::nativePath(from);
  std::optional<std::string> target = posix::nativePath(to);
  // rename replaces an existing target in one step, even a read-only one, since that rests on the
  // folder's permissions; it fails across file systems.
  return source && target && std::rename(source->c_str(), target->c_str()) == 0;
}

bool removeFile(const std::u16string& path) {
  LUMORA_FAULT_POINT("removeFile", false);
  std::optional<std::string> native = posix::nativePath(path);
  return native && unlink(native->c_str()) == 0;
}

bool flushFileToDisk(const std::u16string& path) {
  LUMORA_FAULT_POINT("flushFileToDisk", false);
  std::optional<std::string> native = posix::nativePath(path);
  if (!native) return false;
  // Linux flushes a file opened for reading as well; the JVM leaves its archive read-only.
  const int fd = open(native->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // The descriptor is closed whether or not fsync succeeds.
  const bool flushed = fsync(fd) == 0;
  ::close(fd);
  return flushed;
}

std::optional<std::uint64_t> freeSpaceFor(const std::u16string& folder) {
  LUMORA_FAULT_POINT("freeSpaceFor", std::nullopt);
  std::optional<std::string> native = posix::nativePath(folder);
  struct statvfs status {};
  if (!native || statvfs(native->c_str(), &status) != 0) return std::nullopt;
  // Blocks free to an unprivileged user times the fragment size: 1000 blocks of 4096 bytes give
  // 4096000.
  return static_cast<std::uint64_t>(status.f_bavail) * status.f_frsize;
}

std::optional<std::string> environmentText(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  // Copied, since the memory getenv points to may change with a later setenv.
  return std::string(value);
}

std::uint32_t currentProcessId() { return static_cast<std::uint32_t>(getpid()); }

}  // namespace lumora::os
