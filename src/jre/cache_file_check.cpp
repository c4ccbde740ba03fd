/*
 * Reads the start of a file and its size so that isWholeArchive can judge it, and asks the
 * platform for free space; each check answers false when the platform cannot tell.
 */
#include "jre/cache_file_check.h"

#include <array>
#include <optional>
#include <span>

#include "jvmconfig/archive_header.h"
#include "platform/os.h"

namespace lumora {

bool isWholeClassDataFile(const std::u16string& path, std::uint32_t magic) {
  const std::optional<os::FileIdentity> identity = os::fileIdentity(path);
  // The file is opened only once its identity, whose size isWholeArchive compares, is known.
  std::optional<os::File> file =
      identity ? os::File::openForReading(path, os::File::Sharing::kReadersAndWriters)
               : std::nullopt;
  if (!file) return false;
  std::array<unsigned char, kArchiveHeaderBytes> start{};
  std::size_t filled = 0;
  // A read may return fewer bytes than asked; a zero read means the file ended, so a shorter
  // header is passed on.
  while (filled < start.size()) {
    const std::optional<std::size_t> got = file->read(start.data() + filled, start.size() - filled);
    if (!got) return false;
    if (*got == 0) break;
    filled += *got;
  }
  return isWholeArchive(std::span<const unsigned char>(start.data(), filled), identity->size,
                        magic);
}

bool hasRoomFor(const std::u16string& folder, std::uint64_t bytes) {
  const std::optional<std::uint64_t> free = os::freeSpaceFor(folder);
  return free && *free >= bytes;
}

}  // namespace lumora
