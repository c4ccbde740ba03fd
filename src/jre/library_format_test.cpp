/*
 * Checks header parsing on built byte strings, the wording of each mismatch, the launcher's idea
 * of itself against this test program and a built JVM library, and reading real paths. peHeader
 * and elfHeader build the inputs. Each table of cases is run in a loop, and the case name is
 * attached to any failure.
 */
#include "jre/library_format.h"

#include <gtest/gtest.h>

#include "platform/path.h"
#include "support/library_headers.h"
#include "support/temp_dir.h"
#include "support/test_libraries.h"

namespace lumora {
namespace {

using Format = LibraryArchitecture::Format;
using testing::elfHeader;
using testing::peHeader;

// Written as the launcher builds them; bits stays 0 for PE.
constexpr LibraryArchitecture kPeX86{Format::kPe, 0x014C};
constexpr LibraryArchitecture kPeX64{Format::kPe, 0x8664};
constexpr LibraryArchitecture kElfX64{Format::kElf, 62, 64, false};

// A DOS header whose PE header offset points at `offset`, in a file of 512 bytes.
std::string mzPointingAt(std::uint32_t offset) {
  // Keeps the first 0x3C bytes of a real header, so "MZ" is there, then writes the offset. The
  // 512-byte padding passes the size checks, so only the offset decides.
  std::string bytes = peHeader(0x8664).substr(0, 0x3C);
  testing::appendLittle(bytes, offset, 4);
  bytes.resize(512, '\0');
  return bytes;
}

TEST(LibraryFormatTest, ReadsTheMachineOfPeAndElfHeaders) {
  const struct {
    const char* name;
    std::string head;
    std::optional<LibraryArchitecture> expected;
  } cases[] = {
      {"PE x86", peHeader(0x014C), kPeX86},
      {"PE x64, header far in", peHeader(0x8664, 0x400), kPeX64},
      {"PE cut off inside the machine field", peHeader(0x8664).substr(0, 0x85), std::nullopt},
      {"PE header offset beyond the file", mzPointingAt(0x1000), std::nullopt},
      {"PE header offset near 4 GiB", mzPointingAt(0xFFFFFFFE), std::nullopt},
      {"MZ without PE signature", "MZ" + std::string(510, '\0'), std::nullopt},
      {"ELF 32-bit x86", elfHeader(32, false, 3), LibraryArchitecture{Format::kElf, 3, 32, false}},
      {"ELF 64-bit x86-64", elfHeader(64, false, 62), kElfX64},
      {"ELF big-endian machine", elfHeader(64, true, 21),
       LibraryArchitecture{Format::kElf, 21, 64, true}},
      {"ELF cut off inside the machine field", elfHeader(64, false, 62).substr(0, 19),
       std::nullopt},
      {"ELF of no class", "\x7F" "ELF" + std::string(60, '\0'), std::nullopt},
      {"text", std::string(600, 'x'), std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(readLibraryArchitecture(c.head), c.expected) << c.name;
  }
}

// The launcher is passed in, so every case runs the same on any host.
TEST(LibraryFormatTest, NamesAForeignArchitectureAndTheLaunchers) {
  const LibraryArchitecture kPeArm64{Format::kPe, 0xAA64};
  // Machine 0 mirrors the fallback in launcherArchitecture, which marks no library as foreign.
  const LibraryArchitecture kUnknown{Format::kPe, 0};
  const struct {
    std::string head;
    LibraryArchitecture launcher;
    std::optional<std::u16string> expected;
  } cases[] = {
      {peHeader(0x8664), kPeX86, u"The library is for x64, the launcher for x86."},
      {peHeader(0x014C), kPeX64, u"The library is for x86, the launcher for x64."},
      {peHeader(0xAA64), kPeX64, u"The library is for ARM64, the launcher for x64."},
      {peHeader(0x8664), kPeArm64, u"The library is for x64, the launcher for ARM64."},
      {peHeader(0x01C2), kPeX86, u"The library is for 0x01C2, the launcher for x86."},
      {elfHeader(32, false, 3), kElfX64,
       u"The library is for 32-bit x86, the launcher for 64-bit x64."},
      {elfHeader(64, false, 183), kElfX64,
       u"The library is for 64-bit ARM64, the launcher for 64-bit x64."},
      {elfHeader(64, true, 21), kElfX64,
       u"The library is for 64-bit big-endian 0x0015, the launcher for 64-bit x64."},
      {elfHeader(32, false, 62), kElfX64,  // the x32 ABI: same machine, other class
       u"The library is for 32-bit x64, the launcher for 64-bit x64."},
      // The launcher's own architecture, another format, an unknown launcher, no library at all.
      {peHeader(0x8664), kPeX64, std::nullopt},
      {elfHeader(64, false, 62), kElfX64, std::nullopt},
      {peHeader(0x014C), kElfX64, std::nullopt},
      {peHeader(0x014C), kUnknown, std::nullopt},
      {"not a library at all", kPeX64, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(architectureMismatch(c.head, c.launcher), c.expected);
  }
}

// The launcher's idea of itself agrees with its own files: this test program and the test JVM
// library built with it.
TEST(LibraryFormatTest, TheLaunchersArchitectureIsThatOfItsOwnBuild) {
  const std::optional<std::u16string> executable = os::executablePath();
  ASSERT_TRUE(executable);
  // The whole executable is parsed here, while architectureMismatchOfFile reads only its first 64
  // KiB; both must agree that it is not foreign.
  EXPECT_EQ(readLibraryArchitecture(testing::readBytes(*executable)), launcherArchitecture());
  EXPECT_EQ(architectureMismatchOfFile(*executable), std::nullopt);
  const std::filesystem::path jvm = testing::builtLibrary(testing::TestLibrary::kJvm);
  EXPECT_EQ(readLibraryArchitecture(testing::readBytes(jvm)), launcherArchitecture());
}

TEST(LibraryFormatTest, ReadsTheHeaderOfAFile) {
  testing::TempDir dir;
  const bool windows = testing::onWindows();
  // Supplies bytes of the host's format built for another machine, and the message expected for
  // them.
  const testing::ForeignLibrary foreign = testing::foreignLibrary(windows);
  // Widens each char to a char16_t.
  const std::u16string reason(foreign.reason.begin(), foreign.reason.end());
  EXPECT_EQ(architectureMismatchOfFile(dir.write(u"foreign", foreign.bytes)), reason);
  // An empty file, a missing path and a folder each give no message rather than an error.
  EXPECT_EQ(architectureMismatchOfFile(dir.write(u"empty", "")), std::nullopt);
  EXPECT_EQ(architectureMismatchOfFile(dir.file(u"missing")), std::nullopt);
  EXPECT_EQ(architectureMismatchOfFile(dir.u16()), std::nullopt);  // a folder
}

}  // namespace
}  // namespace lumora
