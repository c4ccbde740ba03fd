// Who may use a file while the launcher reads it, and what the launcher's reads do with a file
// that somebody else holds open for writing. The holder is a second open of the same file, which
// both systems treat as another party: Windows checks sharing per handle, flock per open file.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "jre/properties_reader.h"
#include "platform/os.h"
#include "support/temp_dir.h"
#include "text/text_reader.h"

namespace lumora {
namespace {

using testing::TempDir;
using Sharing = os::File::Sharing;

// Holds `path` as a writer that lets others read: emptied, then `content` written.
std::optional<os::File> holdForWriting(const std::u16string& path, std::string_view content) {
  std::optional<os::File> file = os::File::createExclusive(path);
  if (file && !file->write(content.data(), content.size())) return std::nullopt;
  return file;
}

TEST(FileSharingTest, AFileHeldForWritingOpensOnlyForReadersThatShareWriting) {
  TempDir dir;
  const std::u16string path = dir.write(u"held.txt", "");
  std::optional<os::File> holder = holdForWriting(path, "a=b\n");
  ASSERT_TRUE(holder);
  EXPECT_FALSE(os::File::openForReading(path, Sharing::kReadersOnly));
  EXPECT_TRUE(os::File::openForReading(path, Sharing::kReadersAndWriters));
  holder.reset();
  EXPECT_TRUE(os::File::openForReading(path, Sharing::kReadersOnly));
}

TEST(FileSharingTest, WhileReadForReadersOnlyOthersMayReadButNotWrite) {
  TempDir dir;
  const std::u16string path = dir.write(u"read.txt", "kept\n");
  std::optional<os::File> reader = os::File::openForReading(path, Sharing::kReadersOnly);
  ASSERT_TRUE(reader);
  EXPECT_TRUE(os::File::openForReading(path, Sharing::kReadersOnly));
  EXPECT_TRUE(os::File::openForReading(path, Sharing::kReadersAndWriters));
  EXPECT_FALSE(os::File::createExclusive(path));
  EXPECT_EQ(testing::readBytes(path), "kept\n");
  reader.reset();
  EXPECT_TRUE(os::File::createExclusive(path));
}

// The deployment tool's preferences are not read while it may still be writing them; the line
// files (jvmoptions.cfg, the path files) are read as the runtime's streams read them, shared.
TEST(FileSharingTest, ThePreferencesWaitForTheirWriterAndTheLineFilesDoNot) {
  TempDir dir;
  const std::u16string preferences = dir.write(u"vsmpreferences.txt", "");
  std::optional<os::File> preferencesHolder = holdForWriting(preferences, "VeltraHome=x\n");
  ASSERT_TRUE(preferencesHolder);
  const PropertyMap before{{u"kept", u"1"}};
  PropertyMap map = before;
  EXPECT_FALSE(PropertiesReader::read(preferences, map));
  EXPECT_EQ(map, before);

  const std::u16string options = dir.write(u"jvmoptions.cfg", "");
  std::optional<os::File> optionsHolder = holdForWriting(options, "-Dheld=1\n");
  ASSERT_TRUE(optionsHolder);
  std::optional<TextReader> reader = TextReader::open(options);
  ASSERT_TRUE(reader);
  std::u16string piece;
  EXPECT_EQ(reader->readPiece(piece, 100), TextReader::Piece::kText);
  EXPECT_EQ(piece, u"-Dheld=1\n");
}

}  // namespace
}  // namespace lumora
