#include "jvmconfig/jre_release.h"

#include <string>

#include "platform/os.h"
#include "platform/path.h"
#include "text/text_reader.h"

namespace lumora {
namespace {

// Real files are a few kilobytes with lines of about a thousand units; anything much larger is
// not a runtime's file and is not read to its end.
constexpr std::size_t kLineLimit = 4096;
constexpr std::size_t kFileLimit = 64 * 1024;

std::u16string_view unquoted(std::u16string_view value) {
  if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"') {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

// A run of digits at the start of `text` as a number (at most four digits), removed from `text`.
std::optional<int> takeNumber(std::u16string_view& text) {
  int number = 0;
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= u'0' && text[digits] <= u'9') {
    if (++digits > 4) return std::nullopt;
    number = number * 10 + (text[digits - 1] - u'0');
  }
  if (digits == 0) return std::nullopt;
  text.remove_prefix(digits);
  return number;
}

bool equalsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Takes one line of a `release` file (line feed removed) into `release`.
void readReleaseLine(std::u16string_view line, JreRelease& release) {
  if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
  constexpr std::u16string_view kVersion = u"JAVA_VERSION=";
  constexpr std::u16string_view kVariant = u"JVM_VARIANT=";
  if (line.starts_with(kVersion)) {
    release.featureVersion = parseFeatureVersion(line.substr(kVersion.size()));
  } else if (line.starts_with(kVariant)) {
    release.openJ9 = equalsIgnoringAsciiCase(unquoted(line.substr(kVariant.size())), u"openj9");
  }
}

// What a folder's `release` gave.
enum class ReleaseFile {
  kAbsent,    // nothing of that name: the parent's file may stand in for it
  kRead,      // read; what it says is taken
  kUnusable,  // there, but a folder, a file that cannot be opened, too large or with a line too
              // long: not a runtime's file, and the version stays unknown
};

// Reads `path` line by line into `release`, which changes only when the file is read.
ReleaseFile readReleaseFile(const std::u16string& path, JreRelease& release) {
  std::optional<TextReader> reader = TextReader::open(path);
  if (!reader) return os::fileIdentity(path) ? ReleaseFile::kUnusable : ReleaseFile::kAbsent;
  JreRelease read;
  std::u16string line;
  std::size_t total = 0;
  for (;;) {
    const TextReader::Piece kind = reader->readPiece(line, kLineLimit);
    if (kind == TextReader::Piece::kEnd) break;
    total += line.size();
    if (total > kFileLimit) return ReleaseFile::kUnusable;
    if (line.back() == u'\n') {
      line.pop_back();
    } else if (line.size() == kLineLimit) {
      return ReleaseFile::kUnusable;
    }
    // A line with bytes that are not UTF-8 says nothing trustworthy; the others still count.
    if (kind == TextReader::Piece::kText) readReleaseLine(line, read);
  }
  release = read;
  return ReleaseFile::kRead;
}

}  // namespace

std::optional<int> parseFeatureVersion(std::u16string_view value) {
  value = unquoted(value);
  std::optional<int> first = takeNumber(value);
  // Up to Java 8 the version starts with "1.": the feature is the number after it.
  if (first == 1 && value.starts_with(u'.')) {
    value.remove_prefix(1);
    first = takeNumber(value);
  }
  if (!first || *first == 0) return std::nullopt;
  // What follows the number is another part (".0.9", "_402", "+7", "-ea") or nothing.
  if (!value.empty() && value.front() != u'.' && value.front() != u'_' && value.front() != u'+' &&
      value.front() != u'-') {
    return std::nullopt;
  }
  return first;
}

JreRelease readJreRelease(std::u16string_view jreFolder) {
  JreRelease release;
  std::u16string folder(jreFolder);
  // A folder given with a separator at its end names the same folder as without it.
  while (folder.size() > 1 && (folder.back() == u'/' || folder.back() == os::kPathSeparator)) {
    folder.pop_back();
  }
  std::u16string path = folder;
  if (pathAppend(path, u"release") && readReleaseFile(path, release) != ReleaseFile::kAbsent) {
    return release;
  }
  if (!pathRemoveFileSpec(folder)) return release;
  path = folder;
  if (pathAppend(path, u"release")) readReleaseFile(path, release);
  return release;
}

}  // namespace lumora
