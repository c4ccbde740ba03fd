#include "log/diagnostic_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "support/temp_dir.h"

namespace lumora {
namespace {

using testing::readBytes;
using testing::TempDir;

class DiagnosticLogTest : public ::testing::Test {
 protected:
  void TearDown() override { DiagnosticLog::close(); }
  TempDir dir_;
};

TEST_F(DiagnosticLogTest, WritesUtf8WithByteOrderMarkAndCrLf) {
  const std::u16string path = dir_.file(u"run.log");
  ASSERT_TRUE(DiagnosticLog::open(path));
  DiagnosticLog::write(u"a\n");
  logLabelledValue(u"Path:\n", u"C:\\100%\\\u00e9\u4e2d\U0001F600");
  DiagnosticLog::write(u"\n");
  DiagnosticLog::close();
  EXPECT_EQ(readBytes(path),
            "\xEF\xBB\xBF"
            "a\r\nPath:\r\nC:\\100%\\\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\r\n\r\n");
}

TEST_F(DiagnosticLogTest, EveryWriteHasReachedTheFileWhenItReturns) {
  const std::u16string path = dir_.file(u"run.log");
  ASSERT_TRUE(DiagnosticLog::open(path));
  EXPECT_EQ(readBytes(path), "\xEF\xBB\xBF");
  DiagnosticLog::write(u"Starting Lumora\n");
  EXPECT_EQ(readBytes(path), "\xEF\xBB\xBFStarting Lumora\r\n");
}

TEST_F(DiagnosticLogTest, ASecondOpenEmptiesTheFile) {
  const std::u16string path = dir_.write(u"run.log", "an earlier run's text, rather long\r\n");
  ASSERT_TRUE(DiagnosticLog::open(path));
  DiagnosticLog::write(u"b\n");
  DiagnosticLog::close();
  EXPECT_EQ(readBytes(path), "\xEF\xBB\xBF" "b\r\n");
}

TEST_F(DiagnosticLogTest, WritesWithoutALogAreDropped) {
  EXPECT_FALSE(DiagnosticLog::isOpen());
  DiagnosticLog::write(u"nothing\n");  // must not crash
  EXPECT_FALSE(DiagnosticLog::open(dir_.file(u"missing-folder/run.log")));
  EXPECT_FALSE(DiagnosticLog::isOpen());
  EXPECT_FALSE(DiagnosticLog::open(dir_.u16()));  // a folder is no log
}

TEST_F(DiagnosticLogTest, ALoneSurrogateIsWrittenAsReplacementCharacter) {
  const std::u16string path = dir_.file(u"run.log");
  ASSERT_TRUE(DiagnosticLog::open(path));
  DiagnosticLog::write(std::u16string(1, char16_t(0xD800)) + u"x");
  DiagnosticLog::close();
  EXPECT_EQ(readBytes(path), "\xEF\xBB\xBF\xEF\xBF\xBDx");
}

// Another thread closes the log while this one writes labelled values: each value stays with its
// label, nothing is written after the close, and the close happens once.
TEST_F(DiagnosticLogTest, AThreadThatClosesTheLogWhileAnotherWritesLeavesItWhole) {
  const std::u16string path = dir_.file(u"run.log");
  ASSERT_TRUE(DiagnosticLog::open(path));
  std::atomic<bool> writing{false};
  std::thread closer([&] {
    while (!writing.load()) std::this_thread::yield();
    // The last words and the close in one hold, as the hooks make them: no other thread's
    // write can come between them.
    DiagnosticLog::Held log;
    log.write(u"Closing:\nnow\n");
    log.close();
  });
  for (int i = 0; i < 2000; ++i) {
    logLabelledValue(u"Label:\n", u"value");
    writing.store(true);
  }
  closer.join();
  DiagnosticLog::close();  // a second close does nothing
  DiagnosticLog::write(u"after the close\n");
  const std::string text = readBytes(path);
  ASSERT_GE(text.size(), 3u);
  const std::string group = "Label:\r\nvalue\r\n";
  std::string expected = "\xEF\xBB\xBF";
  while (text.compare(expected.size(), group.size(), group) == 0) expected += group;
  EXPECT_EQ(text, expected + "Closing:\r\nnow\r\n");
}

// A thread that holds the log for a group of writes keeps every other thread out; one that asks
// with a limit gives up when it cannot have the log in that time, and never waits on itself.
TEST_F(DiagnosticLogTest, AWaitWithALimitGivesUpWhileAnotherThreadHoldsTheLog) {
  const std::u16string path = dir_.file(u"run.log");
  ASSERT_TRUE(DiagnosticLog::open(path));
  {
    DiagnosticLog::Held mine;
    EXPECT_FALSE(DiagnosticLog::Held::within(std::chrono::milliseconds(0)));
    std::thread other([] {
      const auto start = std::chrono::steady_clock::now();
      EXPECT_FALSE(DiagnosticLog::Held::within(std::chrono::milliseconds(50)));
      EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    });
    other.join();
    mine.write(u"mine\n");
  }
  std::thread later([] {
    std::optional<DiagnosticLog::Held> theirs =
        DiagnosticLog::Held::within(std::chrono::milliseconds(50));
    ASSERT_TRUE(theirs);
    theirs->write(u"theirs\n");
  });
  later.join();
  DiagnosticLog::close();
  EXPECT_EQ(readBytes(path), "\xEF\xBB\xBFmine\r\ntheirs\r\n");
}

}  // namespace
}  // namespace lumora
