// The first bytes of library files made by hand: enough of a PE or ELF header to name a machine,
// so that a test can put a library of another architecture where the launcher looks.
#pragma once

#include <cstdint>
#include <string>

namespace lumora::testing {

inline void appendLittle(std::string& bytes, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes += static_cast<char>(value >> (8 * i) & 0xFF);
}

// MZ, the PE header's offset at 0x3C, "PE\0\0" there, the machine, then zeros up to `size` bytes.
inline std::string peHeader(std::uint16_t machine, std::uint32_t offset = 0x80,
                            std::size_t size = 512) {
  std::string bytes = "MZ";
  bytes.resize(0x3C, '\0');
  appendLittle(bytes, offset, 4);
  bytes.resize(offset, '\0');
  bytes += std::string("PE\0\0", 4);
  appendLittle(bytes, machine, 2);
  if (bytes.size() < size) bytes.resize(size, '\0');
  return bytes;
}

// The ELF identification (class 32 or 64, byte order), a shared object's type and the machine,
// then zeros up to `size` bytes.
inline std::string elfHeader(int bits, bool bigEndian, std::uint16_t machine,
                             std::size_t size = 512) {
  std::string bytes = "\x7F" "ELF";
  bytes += static_cast<char>(bits == 32 ? 1 : 2);
  bytes += static_cast<char>(bigEndian ? 2 : 1);
  bytes += '\1';  // EI_VERSION
  bytes.resize(16, '\0');
  const auto append16 = [&](std::uint16_t value) {
    bytes += static_cast<char>(bigEndian ? value >> 8 : value & 0xFF);
    bytes += static_cast<char>(bigEndian ? value & 0xFF : value >> 8);
  };
  append16(3);  // ET_DYN
  append16(machine);
  if (bytes.size() < size) bytes.resize(size, '\0');
  return bytes;
}

// A library of the other bitness for this build, and the reason the launcher gives for it: on
// 64-bit Windows a 32-bit DLL, on 32-bit Windows a 64-bit one, on Linux a 32-bit x86 library.
struct ForeignLibrary {
  std::string bytes;
  std::string reason;
};

inline ForeignLibrary foreignLibrary(bool windows) {
  if (!windows) {
    return {elfHeader(32, false, 3), "The library is for 32-bit x86, the launcher for 64-bit x64."};
  }
  if (sizeof(void*) == 8) return {peHeader(0x014C), "The library is for x86, the launcher for x64."};
  return {peHeader(0x8664), "The library is for x64, the launcher for x86."};
}

}  // namespace lumora::testing
