#include "jvmconfig/archive_header.h"

#include <optional>

namespace lumora {
namespace {

// Where a layout version keeps its region table. Seen in the files that JDK 17.0.15 (version 11)
// and JDK 25.0.3 (version 19) write; in both, a region's offset in the file and its size in use
// are 64-bit numbers 24 and 40 bytes into its entry.
struct RegionTable {
  std::uint32_t version;
  std::size_t offset;
  std::size_t entryBytes;
  std::size_t entries;
};
constexpr RegionTable kRegionTables[] = {
    {11, 16, 72, 7},
    {19, 24, 96, 5},
};
constexpr std::size_t kFileOffsetField = 24;
constexpr std::size_t kUsedField = 40;

// From version 13 on (JDK 19) every header starts with the magic number, a checksum, the version
// and the header's own size, each 32 bits.
constexpr std::uint32_t kFirstSizedHeader = 13;
constexpr std::size_t kVersionField = 8;
constexpr std::size_t kHeaderSizeField = 12;
constexpr std::size_t kSizedHeaderBytes = 24;
// A smaller file holds no region: HotSpot puts the first region one page in.
constexpr std::uint64_t kSmallestArchive = 4096;

std::optional<std::uint64_t> readLittleEndian(std::span<const unsigned char> bytes,
                                              std::size_t offset, std::size_t size) {
  if (offset > bytes.size() || bytes.size() - offset < size) return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t i = size; i-- > 0;) value = (value << 8) | bytes[offset + i];
  return value;
}

bool regionsFit(std::span<const unsigned char> start, std::uint64_t fileSize,
                const RegionTable& table) {
  for (std::size_t i = 0; i < table.entries; ++i) {
    const std::size_t entry = table.offset + i * table.entryBytes;
    const std::optional<std::uint64_t> offset =
        readLittleEndian(start, entry + kFileOffsetField, 8);
    const std::optional<std::uint64_t> used = readLittleEndian(start, entry + kUsedField, 8);
    if (!offset || !used || *offset > fileSize || fileSize - *offset < *used) return false;
  }
  return true;
}

}  // namespace

bool isWholeArchive(std::span<const unsigned char> start, std::uint64_t fileSize,
                    std::uint32_t magic) {
  if (fileSize < kSmallestArchive || readLittleEndian(start, 0, 4) != magic) return false;
  const std::optional<std::uint64_t> version = readLittleEndian(start, kVersionField, 4);
  if (!version) return false;
  if (*version >= kFirstSizedHeader) {
    const std::optional<std::uint64_t> headerSize = readLittleEndian(start, kHeaderSizeField, 4);
    if (!headerSize || *headerSize < kSizedHeaderBytes || *headerSize > fileSize) return false;
  }
  for (const RegionTable& table : kRegionTables) {
    if (table.version == *version) return regionsFit(start, fileSize, table);
  }
  return true;
}

}  // namespace lumora
