// Checks of the files that the launcher keeps in the user's cache for a JVM to map (class-data
// archives; any later kind of such file passes its own magic number). A JVM handed a damaged
// file may crash or print errors, and one that cannot write its file at exit ends the run with a
// failure; so a file is checked before the JVM sees it, and writing is asked for only where the
// cache's file system has room.
#pragma once

#include <cstdint>
#include <string>

namespace lumora {

// Free space that a writer of class data needs on the cache's file system. The dynamic archive of
// a Swing start-up is about 10 MB (JDK 17: 10.2 MB, JDK 25: 9.9 MB), one of a small command-line
// program 0.1 MB: 64 MiB leaves room for an application several times larger, and a file system
// with less is nearly full, where a failing write at exit would cost the run its exit code.
inline constexpr std::uint64_t kClassDataRoom = 64ULL << 20;

// Whether the file at `path` is a whole class-data file of the kind `magic` names (see
// isWholeArchive in jvmconfig/archive_header.h); false when it cannot be read.
bool isWholeClassDataFile(const std::u16string& path, std::uint32_t magic);

// Whether the file system that holds `folder` has at least `bytes` free for the user; false when
// that cannot be asked (in doubt, nothing is written).
bool hasRoomFor(const std::u16string& folder, std::uint64_t bytes);

}  // namespace lumora
