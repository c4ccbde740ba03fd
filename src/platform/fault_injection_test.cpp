// Failures chosen in-process: only the chosen call fails, only its Nth call when a count is given,
// and a call that leaves partial results when it fails part-way leaves them here too.
#include "platform/fault_injection.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/os.h"
#include "support/temp_dir.h"

namespace lumora {
namespace {

std::optional<os::File> openAnyhow(const std::u16string& path) {
  return os::File::openForReading(path, os::File::Sharing::kReadersAndWriters);
}

using os::fault::ScopedFailure;

TEST(FaultInjectionTest, OnlyTheChosenWriteFailsAndLaterOnesGoOn) {
  testing::TempDir dir;
  const std::u16string path = dir.file(u"out.txt");
  std::vector<bool> results;
  {
    std::optional<os::File> file = os::File::createExclusive(path);
    ASSERT_TRUE(file.has_value());
    const ScopedFailure failure("File::write", 2);
    EXPECT_TRUE(openAnyhow(path).has_value()) << "another call failed";
    for (const char* text : {"one ", "two ", "three"}) {
      results.push_back(file->write(text, std::char_traits<char>::length(text)));
    }
  }
  EXPECT_EQ(results, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(testing::readBytes(dir.path() / "out.txt"), "one three");

  // Without a count every call fails; once the failure is gone, none does.
  {
    const ScopedFailure failure("File::openForReading");
    EXPECT_FALSE(openAnyhow(path).has_value());
    EXPECT_FALSE(openAnyhow(path).has_value());
  }
  EXPECT_TRUE(openAnyhow(path).has_value());
}

TEST(FaultInjectionTest, ADirectorySearchFailingPartWayKeepsWhatItFound) {
  testing::TempDir dir;
  for (const char16_t* name : {u"a.jar", u"b.jar", u"c.jar"}) dir.write(name, "");
  const std::u16string pattern = dir.u16() + os::kPathSeparator + u"*.jar";
  ASSERT_EQ(os::findEntries(pattern).size(), 3u);

  struct Case {
    os::fault::Call call;
    std::size_t nth;
    std::size_t found;
  };
  for (const Case& c : {Case{"findEntries", 0, 0}, Case{"findEntries.next", 1, 1},
                        Case{"findEntries.next", 2, 2}, Case{"findEntries.next", 3, 3}}) {
    SCOPED_TRACE(std::string(c.call.name()) + "@" + std::to_string(c.nth));
    const ScopedFailure failure(c.call, c.nth);
    const std::vector<std::u16string> names = os::findEntries(pattern);
    EXPECT_EQ(names.size(), c.found);
    for (const std::u16string& name : names) {
      EXPECT_TRUE(name == u"a.jar" || name == u"b.jar" || name == u"c.jar");
    }
  }
}

}  // namespace
}  // namespace lumora
