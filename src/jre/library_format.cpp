/*
 * Reads the machine a library file is built for from the first bytes of a PE or ELF file, puts it
 * into words, and compares it with the architecture the launcher was compiled for.
 * readLibraryArchitecture tries the PE layout first, then ELF. architectureMismatch speaks only
 * when the library parses into the launcher's own format and differs from it in some field.
 * architectureMismatchOfFile feeds it up to kHeadBytes of a file on disk. Every failure along the
 * way (a file that cannot be opened or read, an unrecognised header, an unknown launcher machine)
 * gives no message rather than an error.
 */
#include "jre/library_format.h"

#include <vector>

#include "platform/os.h"

namespace lumora {
namespace {

constexpr std::uint16_t kPeI386 = 0x014C;
constexpr std::uint16_t kPeAmd64 = 0x8664;
constexpr std::uint16_t kPeArm = 0x01C4;
constexpr std::uint16_t kPeArm64 = 0xAA64;

constexpr std::uint16_t kElf386 = 3;
constexpr std::uint16_t kElfArm = 40;
constexpr std::uint16_t kElfX86_64 = 62;
constexpr std::uint16_t kElfAarch64 = 183;

// Caps what is read from a file; a PE header whose offset lies beyond the bytes read is treated as
// no library at all.
constexpr std::size_t kHeadBytes = 64 * 1024;

unsigned byteAt(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]);
}

std::uint16_t readLittle16(std::string_view bytes, std::size_t at) {
  // Callers check the size before reading, so at + 1 is in range; bytes 0x64, 0x86 give 0x8664.
  return static_cast<std::uint16_t>(byteAt(bytes, at) | byteAt(bytes, at + 1) << 8);
}

std::uint32_t readLittle32(std::string_view bytes, std::size_t at) {
  return readLittle16(bytes, at) | static_cast<std::uint32_t>(readLittle16(bytes, at + 2)) << 16;
}

// MZ, the offset of the PE header at 0x3C, "PE\0\0" there and the machine after it.
std::optional<LibraryArchitecture> readPe(std::string_view head) {
  // 0x40 bytes guarantee the four bytes of the header offset at 0x3C..0x3F exist.
  if (head.size() < 0x40 || !head.starts_with("MZ")) return std::nullopt;
  const std::uint32_t offset = readLittle32(head, 0x3C);
  // Comparing before subtracting keeps size - offset from wrapping: offset 0xFFFFFFFE on a
  // 512-byte head fails the first test. The 6 bytes cover the four-byte signature and the two-byte
  // machine after it.
  if (offset > head.size() || head.size() - offset < 6) return std::nullopt;
  if (head.substr(offset, 4) != std::string_view("PE\0\0", 4)) return std::nullopt;
  return LibraryArchitecture{LibraryArchitecture::Format::kPe, readLittle16(head, offset + 4)};
}

// The identification bytes (magic, class, byte order), then e_machine at 18 in either class.
std::optional<LibraryArchitecture> readElf(std::string_view head) {
  // 20 bytes reach the end of the two-byte machine field at 18 and 19.
  if (head.size() < 20 || !head.starts_with("\x7F" "ELF")) return std::nullopt;
  const unsigned elfClass = byteAt(head, 4);
  const unsigned byteOrder = byteAt(head, 5);
  // Class 1 is 32-bit and 2 is 64-bit; byte order 1 is little-endian and 2 is big-endian. Any
  // other value means no ELF file.
  if ((elfClass != 1 && elfClass != 2) || (byteOrder != 1 && byteOrder != 2)) return std::nullopt;
  const bool bigEndian = byteOrder == 2;
  const std::uint16_t machine =
      bigEndian ? static_cast<std::uint16_t>(byteAt(head, 18) << 8 | byteAt(head, 19))
                : readLittle16(head, 18);
  return LibraryArchitecture{LibraryArchitecture::Format::kElf, machine,
                             elfClass == 1 ? 32 : 64, bigEndian};
}

std::u16string hexMachine(std::uint16_t machine) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string text = u"0x";
  // Shifts 12, 8, 4 and 0 always give four digits, so machine 21 becomes "0x0015".
  for (int shift = 12; shift >= 0; shift -= 4) text += kDigits[(machine >> shift) & 0xF];
  return text;
}

std::u16string machineName(const LibraryArchitecture& architecture) {
  struct Name {
    std::uint16_t pe, elf;
    const char16_t* name;
  };
  static constexpr Name kNames[] = {{kPeI386, kElf386, u"x86"},
                                    {kPeAmd64, kElfX86_64, u"x64"},
                                    {kPeArm, kElfArm, u"ARM"},
                                    {kPeArm64, kElfAarch64, u"ARM64"}};
  const bool pe = architecture.format == LibraryArchitecture::Format::kPe;
  for (const Name& name : kNames) {
    // One table serves both formats and the format picks the column, so ELF machine 3 and PE
    // machine 0x014C both read "x86".
    if (architecture.machine == (pe ? name.pe : name.elf)) return name.name;
  }
  return hexMachine(architecture.machine);
}

}  // namespace

std::optional<LibraryArchitecture> readLibraryArchitecture(std::string_view head) {
  if (std::optional<LibraryArchitecture> pe = readPe(head)) return pe;
  return readElf(head);
}

std::u16string describeArchitecture(const LibraryArchitecture& architecture) {
  if (architecture.format == LibraryArchitecture::Format::kPe) return machineName(architecture);
  // PE files get no prefix because their bits stay 0; ELF {62, 64, little-endian} reads "64-bit
  // x64".
  std::u16string text = architecture.bits == 32 ? u"32-bit " : u"64-bit ";
  if (architecture.bigEndian) text += u"big-endian ";
  return text + machineName(architecture);
}

LibraryArchitecture launcherArchitecture() {
#if defined(_WIN32)
#if defined(__aarch64__) || defined(_M_ARM64)
  return {LibraryArchitecture::Format::kPe, kPeArm64};
#elif defined(__x86_64__) || defined(_M_X64)
  return {LibraryArchitecture::Format::kPe, kPeAmd64};
#elif defined(__i386__) || defined(_M_IX86)
  return {LibraryArchitecture::Format::kPe, kPeI386};
#elif defined(__arm__) || defined(_M_ARM)
  return {LibraryArchitecture::Format::kPe, kPeArm};
#else
  return {LibraryArchitecture::Format::kPe, 0};  // unknown: no library is called foreign
#endif
#else
  // Any target other than Windows is taken to load ELF files; the class comes from the pointer
  // size.
  constexpr int kBits = sizeof(void*) == 8 ? 64 : 32;
  constexpr bool kBigEndian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
#if defined(__x86_64__)
  constexpr std::uint16_t kMachine = kElfX86_64;
#elif defined(__i386__)
  constexpr std::uint16_t kMachine = kElf386;
#elif defined(__aarch64__)
  constexpr std::uint16_t kMachine = kElfAarch64;
#elif defined(__arm__)
  constexpr std::uint16_t kMachine = kElfArm;
#else
  constexpr std::uint16_t kMachine = 0;  // unknown: no library is called foreign
#endif
  return {LibraryArchitecture::Format::kElf, kMachine, kBits, kBigEndian};
#endif
}

std::optional<std::u16string> architectureMismatch(std::string_view head,
                                                   const LibraryArchitecture& launcher) {
  const std::optional<LibraryArchitecture> library = readLibraryArchitecture(head);
  // Whole-struct equality, so an ELF library with the launcher's machine but another class (32-bit
  // x64 against 64-bit x64) still counts as foreign. A library of the other format gets no
  // message.
  if (!library || launcher.machine == 0 || library->format != launcher.format ||
      *library == launcher) {
    return std::nullopt;
  }
  return u"The library is for " + describeArchitecture(*library) + u", the launcher for " +
         describeArchitecture(launcher) + u".";
}

std::optional<std::u16string> architectureMismatchOfFile(const std::u16string& path) {
  std::optional<os::File> file =
      os::File::openForReading(path, os::File::Sharing::kReadersAndWriters);
  if (!file) return std::nullopt;
  std::vector<char> head(kHeadBytes);
  std::size_t size = 0;
  // read may return fewer bytes than asked, so the loop goes on until the buffer is full or a read
  // returns 0. A shorter file gives a shorter view through size.
  while (size < head.size()) {
    const std::optional<std::size_t> read = file->read(head.data() + size, head.size() - size);
    // A failed read gives no message, even after some bytes have arrived.
    if (!read) return std::nullopt;
    if (*read == 0) break;
    size += *read;
  }
  return architectureMismatch(std::string_view(head.data(), size), launcherArchitecture());
}

}  // namespace lumora
