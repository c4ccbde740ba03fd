#include "jre/jvm_hooks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "log/diagnostic_log.h"
#include "platform/os.h"
#include "support/temp_dir.h"
#include "text/text_writer.h"

namespace lumora {
namespace {

using testing::TempDir;

const bool kOnWindows = os::kPathSeparator == u'\\';

struct Hooks {
  jni::VfprintfHook print;
  jni::ExitHook exit;
  jni::AbortHook abort;
};

// Prints as a JVM does: through the hook, with a format and its arguments.
jni::jint print(jni::VfprintfHook hook, std::FILE* stream, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  const jni::jint count = hook(stream, format, arguments);
  va_end(arguments);
  return count;
}

// The stream the JVM prints to: a temporary file on POSIX, where the hook prints to it. On Windows
// the stream belongs to the JVM's own C runtime and the hook never touches it: `windowsStream`
// stands for it.
class JvmStream {
 public:
  explicit JvmStream(std::FILE* windowsStream = stdout)
      : file_(kOnWindows ? nullptr : std::tmpfile()), windowsStream_(windowsStream) {}
  ~JvmStream() {
    if (file_) std::fclose(file_);
  }
  JvmStream(const JvmStream&) = delete;
  JvmStream& operator=(const JvmStream&) = delete;
  std::FILE* get() const { return kOnWindows ? windowsStream_ : file_; }
  std::string printed() const {
    std::string text(4096, '\0');
    std::rewind(file_);
    text.resize(std::fread(text.data(), 1, text.size(), file_));
    return text;
  }

 private:
  std::FILE* file_;
  std::FILE* windowsStream_;
};

class JvmHooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(appendJvmHooks(list_));
    ASSERT_EQ(list_.options(), (std::vector<std::string>{"vfprintf", "exit", "abort"}));
    const std::vector<void*>& functions = list_.extraInfos();
    hooks_ = {reinterpret_cast<jni::VfprintfHook>(functions[0]),
              reinterpret_cast<jni::ExitHook>(functions[1]),
              reinterpret_cast<jni::AbortHook>(functions[2])};
    openLog();
  }
  void TearDown() override { DiagnosticLog::close(); }

  // A fresh, empty log.
  void openLog() {
    DiagnosticLog::close();
    ASSERT_TRUE(DiagnosticLog::open(dir_.file(u"run.log")));
  }

  // The log's text after its byte-order mark.
  std::string logSoFar() const {
    return testing::readBytes(dir_.path() / "run.log").substr(kUtf8ByteOrderMark.size());
  }
  std::string log() {
    DiagnosticLog::close();
    return logSoFar();
  }

  TempDir dir_;
  JvmOptionList list_;
  Hooks hooks_{};
};

TEST_F(JvmHooksTest, WhatTheJvmPrintsWhileItIsCreatedIsLoggedInWholeLines) {
  const JvmStream jvmStream;
  std::FILE* stream = jvmStream.get();
  ASSERT_NE(stream, nullptr);
  {
    JvmCreation creation;
    EXPECT_EQ(print(hooks_.print, stream, "Error occurred during %s of VM\n", "initialization"),
              43);
    print(hooks_.print, stream, "Could not reserve enough space for %d KB object heap", 1024);
    // Only whole lines reach the log, so that its own lines stay intact.
    EXPECT_EQ(logSoFar(), "Error occurred during initialization of VM\r\n");
    print(hooks_.print, stream, "\n");
    print(hooks_.print, stream, "%s", "first\nsecond\n\nunfinished");
  }
  // After the creation the JVM's words are only passed on.
  print(hooks_.print, stream, "Exception in thread \"main\" ");
  EXPECT_EQ(log(),
            "Error occurred during initialization of VM\r\n"
            "Could not reserve enough space for 1024 KB object heap\r\n"
            "first\r\nsecond\r\n\r\nunfinished\r\n");

  // Everything still reached the JVM's own stream, where it would have gone without the hook.
  // (On Windows the stream belongs to the JVM's C runtime: the text goes to standard error.)
  if (!kOnWindows) {
    EXPECT_EQ(jvmStream.printed(),
              "Error occurred during initialization of VM\n"
              "Could not reserve enough space for 1024 KB object heap\n"
              "first\nsecond\n\nunfinished"
              "Exception in thread \"main\" ");
  }
}

TEST_F(JvmHooksTest, WhenTheJvmEndsTheProcessTheLogSaysWhyAndIsClosed) {
  const struct {
    const char* name;
    bool duringCreation;
    std::function<void(const Hooks&)> end;
    std::string logged;
  } cases[] = {
      {"exit", false, [](const Hooks& h) { h.exit(7); },
       "The JVM ended the process. Exit code:\r\n7\r\n"},
      {"abort", false, [](const Hooks& h) { h.abort(); },
       "The JVM ended the process after a fatal error.\r\n"},
      // During the creation an unfinished piece is logged first. (The box that the abort shows
      // then returns at once: unit tests run without a display.)
      {"abort during creation", true, [](const Hooks& h) { h.abort(); },
       "half a line\r\nThe JVM ended the process while it was being created.\r\n"},
      {"exit during creation", true, [](const Hooks& h) { h.exit(-1); },
       "half a line\r\nThe JVM ended the process. Exit code:\r\n-1\r\n"},
  };
  const JvmStream jvmStream;
  std::FILE* stream = jvmStream.get();
  ASSERT_NE(stream, nullptr);
  for (const auto& c : cases) {
    openLog();
    {
      std::optional<JvmCreation> creation;
      if (c.duringCreation) creation.emplace();
      print(hooks_.print, stream, "half a line");
      c.end(hooks_);
      EXPECT_FALSE(DiagnosticLog::isOpen()) << c.name;
    }
    EXPECT_EQ(log(), c.logged) << c.name;
  }
}

// Two JVM threads print during the creation, their pieces alternating: each thread's line
// reaches the log whole, and an unfinished piece of each is logged when the creation ends.
TEST_F(JvmHooksTest, PiecesOfDifferentThreadsNeverMakeOneLine) {
  const JvmStream jvmStream;
  std::FILE* stream = jvmStream.get();
  ASSERT_NE(stream, nullptr);
  const std::vector<std::vector<const char*>> said = {
      {"alpha ", "beta ", "gamma\n", "left"}, {"one ", "two ", "three\n", "over"}};
  std::mutex lock;
  std::condition_variable turnTaken;
  std::size_t turn = 0;  // whose piece is next: turn % 2, the piece turn / 2
  {
    JvmCreation creation;
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < said.size(); ++t) {
      threads.emplace_back([&, t] {
        for (const char* piece : said[t]) {
          std::unique_lock<std::mutex> held(lock);
          turnTaken.wait(held, [&] { return turn % 2 == t; });
          print(hooks_.print, stream, "%s", piece);
          ++turn;
          turnTaken.notify_all();
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(logSoFar(), "alpha beta gamma\r\none two three\r\n");
  }
  EXPECT_EQ(log(), "alpha beta gamma\r\none two three\r\nleft\r\nover\r\n");
}

// HotSpot's warnings send only their prefix through the hook, on standard error, and write their
// text there past it; the same thread's next line on standard output is no part of the warning.
// The prefix stays a piece of its own, and is logged as a line of its own when the creation ends.
TEST_F(JvmHooksTest, PiecesOfOneThreadsTwoStreamsNeverMakeOneLine) {
  const JvmStream standardError(stderr);
  const JvmStream standardOutput(stdout);
  ASSERT_NE(standardError.get(), nullptr);
  ASSERT_NE(standardOutput.get(), nullptr);
  {
    JvmCreation creation;
    print(hooks_.print, standardError.get(), "%s", "OpenJDK 64-Bit Server VM warning: ");
    print(hooks_.print, standardOutput.get(), "[0.101s][warning][cds] ");
    print(hooks_.print, standardOutput.get(), "Unable to use shared archive file.\n");
    EXPECT_EQ(logSoFar(), "[0.101s][warning][cds] Unable to use shared archive file.\r\n");
  }
  EXPECT_EQ(log(),
            "[0.101s][warning][cds] Unable to use shared archive file.\r\n"
            "OpenJDK 64-Bit Server VM warning: \r\n");
}

// The abort hook never waits for ever: while another thread holds the log (a JVM thread that
// failed while writing it), the abort skips the log after a short wait and returns; on a thread
// that holds the log itself (it failed while writing), it skips the log at once.
TEST_F(JvmHooksTest, TheAbortHookSkipsALogThatIsHeld) {
  std::mutex lock;
  std::condition_variable changed;
  bool holding = false;
  bool released = false;
  std::thread holder([&] {
    DiagnosticLog::Held log;
    std::unique_lock<std::mutex> held(lock);
    holding = true;
    changed.notify_all();
    changed.wait(held, [&] { return released; });
  });
  {
    std::unique_lock<std::mutex> held(lock);
    changed.wait(held, [&] { return holding; });
  }
  {
    JvmCreation creation;
    const auto start = std::chrono::steady_clock::now();
    hooks_.abort();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    {
      std::lock_guard<std::mutex> held(lock);
      released = true;
    }
    changed.notify_all();
    holder.join();
  }
  {
    DiagnosticLog::Held mine;
    hooks_.abort();
  }
  EXPECT_TRUE(DiagnosticLog::isOpen());  // the aborts left it alone
  EXPECT_EQ(log(), "");
}

// An application thread ends the process while the launcher's main thread is still logging (the
// report of main's exception): the exit lines come whole, after whole groups of the main
// thread's, and nothing is written after them.
TEST_F(JvmHooksTest, AnExitFromAnotherThreadLeavesTheLogWhole) {
  std::atomic<bool> started{false};
  std::thread application([&] {
    while (!started.load()) std::this_thread::yield();
    hooks_.exit(7);
  });
  for (int i = 0; i < 500; ++i) {
    logLabelledValue(u"Java main() ended with an exception.\n", u"java.lang.Error");
    started.store(true);
  }
  application.join();
  EXPECT_FALSE(DiagnosticLog::isOpen());
  const std::string logged = log();
  const std::string group = "Java main() ended with an exception.\r\njava.lang.Error\r\n";
  std::size_t at = 0;
  while (logged.compare(at, group.size(), group) == 0) at += group.size();
  EXPECT_GT(at, 0u);
  EXPECT_EQ(logged.substr(at), "The JVM ended the process. Exit code:\r\n7\r\n");
}

}  // namespace
}  // namespace lumora
