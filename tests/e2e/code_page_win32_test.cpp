// An installation in a folder named in Cyrillic, with jars named in Cyrillic and CJK, started under
// the process's ANSI code page: the JVM gets each text in that code page's bytes, and each path the
// code page cannot spell in its short (8.3) form, so that every path still names its file.
//
// Under Wine a process's code page follows its locale (LC_ALL) and the programs it starts take
// theirs from it, so these tests run once in the ordinary test run and again under other locales
// (tests/e2e/CMakeLists.txt), which LUMORA_E2E_CODE_PAGE names.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "e2e/launcher_test.h"
#include "support/installation.h"
#include "support/launcher_run.h"
#include "testjvm/report.h"

namespace lumora::testing {
namespace {

using Records = std::vector<std::string>;

constexpr char kClassPathPrefix[] = "-Djava.class.path=";
constexpr char kTokenPrefix[] = "-Dkorvex.singleUser.token=";
const std::u16string kCyrillicFolder = u"\u0418\u0432\u0430\u043D";  // Иван
const std::u16string kCjkFolder = u"\u5C71\u7530";                   // 山田

// The code pages these tests know what to expect of.
constexpr UINT kCyrillic = 1251;
constexpr UINT kWestern = 1252;
constexpr UINT kJapanese = 932;

std::wstring wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

// The text as the process's code page reads the bytes.
std::u16string fromAnsi(const std::string& bytes) {
  if (bytes.empty()) return {};
  const int size = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()),
                                       nullptr, 0);
  std::wstring text(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), size);
  return std::u16string(text.begin(), text.end());
}

// The bytes of a text in the process's code page, or nothing when a character has no exact form.
std::optional<std::string> toAnsi(const std::u16string& text) {
  const std::wstring w = wide(text);
  BOOL usedDefault = FALSE;
  const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w.data(),
                                       static_cast<int>(w.size()), nullptr, 0, nullptr,
                                       &usedDefault);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w.data(), static_cast<int>(w.size()),
                      bytes.data(), size, nullptr, &usedDefault);
  if (usedDefault || fromAnsi(bytes) != text) return std::nullopt;
  return bytes;
}

// The long form of an existing path; empty when it names nothing.
std::u16string longPathOf(const std::u16string& path) {
  std::wstring buffer(32768, L'\0');
  const DWORD length = GetLongPathNameW(wide(path).c_str(), buffer.data(),
                                        static_cast<DWORD>(buffer.size()));
  if (length == 0 || length >= buffer.size()) return {};
  return std::u16string(buffer.begin(), buffer.begin() + length);
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  for (std::size_t from = 0;;) {
    const std::size_t end = text.find(separator, from);
    parts.push_back(text.substr(from, end - from));
    if (end == std::string::npos) return parts;
    from = end + 1;
  }
}

std::string shown(const Records& records) {
  std::string text;
  for (const std::string& record : records) text += "  " + record + "\n";
  return text;
}

// The texts recorded after `prefix`, as the bytes they stand for.
std::vector<std::string> recorded(const Records& records, std::string_view prefix) {
  std::vector<std::string> values;
  for (const std::string& record : records) {
    if (record.starts_with(prefix)) {
      values.push_back(testjvm::unescapeBytes(record.substr(prefix.size())).value_or("<bad>"));
    }
  }
  return values;
}

class CodePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(install_.problem(), "");
    codePage_ = GetACP();
    if (const char* wanted = std::getenv("LUMORA_E2E_CODE_PAGE")) {
      if (std::to_string(codePage_) != wanted) {
        GTEST_SKIP() << "code page " << codePage_ << " instead of " << wanted
                     << ": the locale is missing (tools/deps.sh test makes it)";
      }
    }
    if (codePage_ != kCyrillic && codePage_ != kWestern && codePage_ != kJapanese) {
      GTEST_SKIP() << "no expectations for code page " << codePage_;
    }
  }

  ::testing::AssertionResult installJvm(const std::filesystem::path& jre,
                                        std::string_view config = {}) {
    jvmLibrary_ = Installation::jvmLibraryPath(jre, JvmFlavour::kClient);
    ::testing::AssertionResult done =
        Installation::installJvm(testJvmLibrary(), jre, JvmFlavour::kClient);
    if (done && !config.empty()) done = Installation::writeTestJvmConfig(jvmLibrary_, config);
    return done;
  }

  LaunchResult run() const {
    LaunchRequest request;
    request.arguments = {u"-log:run.log"};
    return runLauncher(install_, request);
  }

  Records report() const {
    return testjvm::readReport(jvmLibrary_.parent_path() / testjvm::kReportFileName);
  }

  std::string log() const { return readBytes(install_.root() / "start" / "run.log"); }

  Installation install_{kCyrillicFolder};
  UINT codePage_ = 0;
  std::filesystem::path jvmLibrary_;
};

struct JarCase {
  std::u16string name;
  std::vector<UINT> spelledIn;  // the code pages that spell its whole path as formed
};

TEST_F(CodePageTest, EachClassPathEntryNamesItsJar) {
  const JarCase jars[] = {
      {u"plain.jar", {kCyrillic, kJapanese}},
      {u"\u0434\u0430\u043D\u043D\u044B\u0435.jar", {kCyrillic, kJapanese}},  // данные
      {kCjkFolder + u".jar", {kJapanese}},
  };
  std::vector<std::u16string> names;
  for (const JarCase& jar : jars) names.push_back(jar.name);
  ASSERT_TRUE(install_.addJars(names));
  ASSERT_TRUE(installJvm(install_.privateJre()));

  const LaunchResult result = run();
  ASSERT_TRUE(result.finished) << ::testing::PrintToString(result);
  EXPECT_EQ(result.exitCode, kExitSuccess);
  const Records records = report();
  const std::vector<std::string> options = recorded(records, "option ");
  ASSERT_FALSE(options.empty()) << shown(records);
  ASSERT_TRUE(options[0].starts_with(kClassPathPrefix)) << options[0];
  const std::vector<std::string> entries =
      split(options[0].substr(sizeof kClassPathPrefix - 1), ';');
  ASSERT_EQ(entries.size(), std::size(jars)) << options[0];

  const std::u16string lib = longPathOf((install_.folder() / "lib").u16string());
  ASSERT_FALSE(lib.empty());
  for (const JarCase& jar : jars) {
    SCOPED_TRACE(utf8(std::filesystem::path(jar.name)));
    const std::u16string path = lib + u"\\" + jar.name;
    // The entry that names this jar, read back in the code page.
    const auto entry = std::find_if(entries.begin(), entries.end(), [&](const std::string& e) {
      return longPathOf(fromAnsi(e)) == path;
    });
    ASSERT_NE(entry, entries.end()) << "no entry names the jar: " << options[0];
    const bool spelled = std::count(jar.spelledIn.begin(), jar.spelledIn.end(), codePage_) > 0;
    if (spelled) {
      EXPECT_EQ(*entry, toAnsi(path).value_or("<not in the code page>"));
    } else {
      EXPECT_FALSE(toAnsi(path));
      EXPECT_NE(fromAnsi(*entry), path) << "not a short form: " << *entry;
    }
  }
}

TEST_F(CodePageTest, OptionLinesArriveInTheCodePageAndUnspellableOnesAreSkipped) {
  ASSERT_TRUE(installJvm(install_.privateJre()));
  ASSERT_TRUE(install_.writeJvmOptions(
      "-Dname=\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\n"  // Иван
      "-Dcity=\xE5\xB1\xB1\xE7\x94\xB0\n"          // 山田
      "-Dcafe=caf\xC3\xA9\n"                       // café
      "-Dlast=1\n"));

  struct Expected {
    UINT codePage;
    std::vector<std::string> options;
  };
  const Expected expectations[] = {
      {kCyrillic, {"-Dname=\xC8\xE2\xE0\xED", "-Dlast=1"}},
      {kWestern, {"-Dcafe=caf\xE9", "-Dlast=1"}},
      {kJapanese, {"-Dname=\x84\x49\x84\x72\x84\x70\x84\x7E", "-Dcity=\x8E\x52\x93\x63",
                   "-Dlast=1"}},
  };
  const auto expected = std::find_if(std::begin(expectations), std::end(expectations),
                                     [&](const Expected& e) { return e.codePage == codePage_; });
  ASSERT_NE(expected, std::end(expectations));

  const LaunchResult result = run();
  ASSERT_TRUE(result.finished) << ::testing::PrintToString(result);
  EXPECT_EQ(result.exitCode, kExitSuccess);
  const Records records = report();
  const std::vector<std::string> options = recorded(records, "option ");
  // The class path and the token come first; the file's lines follow them.
  ASSERT_GE(options.size(), 2 + expected->options.size()) << shown(records);
  ASSERT_TRUE(options[1].starts_with(kTokenPrefix)) << shown(records);
  EXPECT_EQ(std::vector<std::string>(options.begin() + 2,
                                     options.begin() + 2 + expected->options.size()),
            expected->options);
}

TEST_F(CodePageTest, AJreInACjkFolderLoadsUnderANameItsJvmCanRead) {
  const std::filesystem::path jre = install_.makeFolder(kCjkFolder + u"\\jre");
  ASSERT_TRUE(installJvm(jre, "modulename=record\n"));
  ASSERT_TRUE(install_.writeJrePath(utf8(jre) + "\r\n"));

  const LaunchResult result = run();
  ASSERT_TRUE(result.finished) << ::testing::PrintToString(result);
  EXPECT_EQ(result.exitCode, kExitSuccess);
  const Records records = report();
  const std::vector<std::string> names = recorded(records, "module-name ");
  ASSERT_EQ(names.size(), 1u) << shown(records);
  // The module's file name, as the JVM reads it with the code-page functions, names the library.
  const std::u16string library = longPathOf(jvmLibrary_.u16string());
  ASSERT_FALSE(library.empty());
  EXPECT_EQ(longPathOf(fromAnsi(names[0])), library) << names[0];
  // The log shows the path as formed.
  EXPECT_NE(log().find("Attempting to load jvm.dll.\r\n" + utf8(jvmLibrary_) + "\r\n"),
            std::string::npos)
      << log();
}

}  // namespace
}  // namespace lumora::testing
