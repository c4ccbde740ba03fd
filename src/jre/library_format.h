// The machine a library file is built for, read from its header (a PE file's machine field; an
// ELF file's class, byte order and machine), so that a library the launcher cannot load can be
// told apart from one built for another architecture.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumora {

struct LibraryArchitecture {
  enum class Format { kPe, kElf };
  Format format;
  std::uint16_t machine;  // IMAGE_FILE_MACHINE_* or EM_*
  int bits = 0;           // ELF: 32 or 64 (its class); PE: 0, the machine says it
  bool bigEndian = false;  // ELF: its byte order

  bool operator==(const LibraryArchitecture&) const = default;
};

// The architecture named by a file's first bytes, or nothing when they are not the start of a PE
// or ELF file (or are cut off before the field).
std::optional<LibraryArchitecture> readLibraryArchitecture(std::string_view head);

// The architecture in words: "x86", "x64", "ARM64" for PE files, with the class (and a big-endian
// byte order) before it for ELF files ("32-bit x86"); other machines by their hex value
// ("0x01C4").
std::u16string describeArchitecture(const LibraryArchitecture& architecture);

// The architecture of the launcher itself, as it was built.
LibraryArchitecture launcherArchitecture();

// "The library is for x64, the launcher for x86." when `head` starts a library file of the
// launcher's format built for another architecture; nothing otherwise.
std::optional<std::u16string> architectureMismatch(std::string_view head,
                                                   const LibraryArchitecture& launcher);

// The same for the file at `path`, read up to the first 64 KiB; nothing also when it cannot be
// read.
std::optional<std::u16string> architectureMismatchOfFile(const std::u16string& path);

}  // namespace lumora
