/*
 * Builds archive starts byte by byte, as JDK 17 and JDK 25 lay them out, and checks isWholeArchive
 * against whole, cut-short, zeroed, foreign and malformed files.
 */
#include "jvmconfig/archive_header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace lumora {
namespace {

void put(std::vector<unsigned char>& bytes, std::size_t offset, std::uint64_t value,
         std::size_t size) {
  // Little-endian: the lowest byte of value goes first.
  for (std::size_t i = 0; i < size; ++i)
    bytes[offset + i] = static_cast<unsigned char>(value >> (8 * i));
}

// The start of a dynamic archive as JDK 17 (layout 11) or JDK 25 (layout 19) writes it, with the
// region table of the files they wrote for a small program: three regions, the last ending at
// `end`.
std::vector<unsigned char> header(std::uint32_t version, std::uint64_t end) {
  std::vector<unsigned char> bytes(kArchiveHeaderBytes, 0);
  put(bytes, 0, kDynamicArchiveMagic, 4);
  put(bytes, 8, version, 4);
  const bool sized = version >= 13;
  // From layout 13 on, the header's own size sits at byte 12; 1008 lies between 24 and the file
  // size.
  if (sized) put(bytes, 12, 1008, 4);
  const std::size_t table = sized ? 24 : 16;
  const std::size_t entry = sized ? 96 : 72;
  // Each pair is a region's offset and its used size; the third runs from 0x1b000 to `end`.
  const std::uint64_t regions[][2] = {{0x1000, 0xb3c0}, {0xd000, 0xd298}, {0x1b000, end - 0x1b000}};
  for (std::size_t i = 0; i < 3; ++i) {
    put(bytes, table + i * entry + 24, regions[i][0], 8);
    put(bytes, table + i * entry + 40, regions[i][1], 8);
  }
  return bytes;
}

TEST(ArchiveHeaderTest, WholeOnlyWithTheMagicAndEveryRegionInTheFile) {
  constexpr std::uint64_t kEnd = 0x1b650;
  constexpr std::uint64_t kSize = 0x1c000;
  std::vector<unsigned char> zeroed(kArchiveHeaderBytes, 0);
  std::vector<unsigned char> shortHeader = header(19, kEnd);
  shortHeader.resize(10);
  std::vector<unsigned char> foreign = header(11, kEnd);
  put(foreign, 0, kStaticArchiveMagic, 4);
  std::vector<unsigned char> unknownLayout = header(12, kEnd);
  std::vector<unsigned char> oversizedHeader = header(19, kEnd);
  put(oversizedHeader, 12, kSize + 1, 4);
  std::vector<unsigned char> wrapping = header(19, kEnd);
  // The first region's file offset becomes the largest 64-bit number, which is greater than any
  // file size.
  put(wrapping, 24 + 24, UINT64_MAX, 8);
  struct Case {
    const char* name;
    std::vector<unsigned char> start;
    std::uint64_t size;
    bool whole;
  };
  // With kEnd 0x1b650, a size of kEnd - 1 leaves the third region (0x1b000 + 0x650) one byte
  // outside the file. At half of 0x1c000, 0xe000, the second region (0xd000 + 0xd298) already
  // spills past the end. The unknown layout 12 has no header-size field and no known table, so
  // only its magic and the one-page minimum are checked.
  const Case kCases[] = {
      {"JDK 17's", header(11, kEnd), kSize, true},
      {"JDK 25's", header(19, kEnd), kSize, true},
      {"ending exactly at the last region", header(19, kEnd), kEnd, true},
      {"JDK 17's cut to half", header(11, kEnd), kSize / 2, false},
      {"JDK 25's cut to half", header(19, kEnd), kSize / 2, false},
      {"one byte short", header(11, kEnd), kEnd - 1, false},
      {"empty", {}, 0, false},
      {"the header only, cut short", shortHeader, 10, false},
      {"zeroed header", zeroed, kSize, false},
      {"a static archive", foreign, kSize, false},
      {"an unknown layout, with the magic", unknownLayout, kSize, true},
      {"an unknown layout, smaller than a page", unknownLayout, 4095, false},
      {"a header larger than the file", oversizedHeader, kSize, false},
      {"a region past the end of numbers", wrapping, kSize, false},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(isWholeArchive(c.start, c.size, kDynamicArchiveMagic), c.whole) << c.name;
  }
  // The same header passes once the magic asked for is the static one it carries.
  EXPECT_TRUE(isWholeArchive(foreign, kSize, kStaticArchiveMagic));
}

}  // namespace
}  // namespace lumora
