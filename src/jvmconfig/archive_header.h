// Whether a class-data file that HotSpot wrote (a dynamic archive, or any other file of its
// class-data format) is whole, judged from the bytes at its start and its size. A JVM that is
// handed a file cut short crashes while mapping it (JDK 17: SIGBUS), and one with a zeroed or
// foreign header prints errors and runs with class data sharing off; such a file is removed
// before the JVM sees it. Used for every kind of file the launcher keeps for a JVM, so that a
// check of another kind passes its own magic number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace lumora {

// The first four bytes (little-endian) of a dynamic archive (-XX:ArchiveClassesAtExit,
// -XX:+AutoCreateSharedArchive) and of a static one (the JRE's classes.jsa).
inline constexpr std::uint32_t kDynamicArchiveMagic = 0xf00baba8;
inline constexpr std::uint32_t kStaticArchiveMagic = 0xf00baba2;

// How many bytes from the file's start the check looks at: the whole header and its region
// table lie in the first page.
inline constexpr std::size_t kArchiveHeaderBytes = 4096;

// Whether a file of `fileSize` bytes whose first bytes are `start` (up to kArchiveHeaderBytes of
// them) begins with `magic` and holds every region its header describes. For a layout version
// whose region table is not known here, the magic number and the header's size are what can be
// checked.
bool isWholeArchive(std::span<const unsigned char> start, std::uint64_t fileSize,
                    std::uint32_t magic);

}  // namespace lumora
