// Message boxes on POSIX: the text always goes to standard error, so that a launch from a terminal
// or a script shows it; with a display and zenity installed, a dialog of the same kind is shown too.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fault_injection.h"
#include "platform/os.h"
#include "platform/os_posix_util.h"
#include "platform/unicode.h"

extern char** environ;

namespace lumora::os {

// Everything show() needs, made when the box is made.
struct ReadyMessageBox::Parts {
  std::string line;  // for standard error: the text with CR LF as LF, and a line feed
  // zenity's path and arguments, and the argument vector that points into them; empty without a
  // display or without zenity.
  std::vector<std::string> zenity;
  std::vector<char*> argv;
};

ReadyMessageBox::ReadyMessageBox(std::u16string_view text, std::u16string_view caption,
                                 BoxIcon icon)
    : parts_(std::make_unique<Parts>()) {
  const std::string message = utf16ToUtf8(text);
  std::string plain;  // the box's CR LF line breaks, as a terminal wants them
  for (std::size_t i = 0; i < message.size(); ++i) {
    if (message[i] == '\r' && i + 1 < message.size() && message[i + 1] == '\n') continue;
    plain += message[i];
  }
  parts_->line = plain + "\n";

  if (!posix::hasDisplay()) return;
  std::optional<std::string> zenity = posix::findOnPath("zenity");
  if (!zenity) return;
  parts_->zenity = {*zenity, icon == BoxIcon::kError ? "--error" : "--info", "--no-markup",
                    "--title=" + utf16ToUtf8(caption), "--text=" + plain};
  for (std::string& argument : parts_->zenity) parts_->argv.push_back(argument.data());
  parts_->argv.push_back(nullptr);
}

ReadyMessageBox::~ReadyMessageBox() = default;

// posix_spawn makes its child without the allocator (glibc clones with a stack of its own), and
// the parent then only waits.
void ReadyMessageBox::show() const {
  LUMORA_FAULT_POINT("showMessageBox");
  [[maybe_unused]] ssize_t written = write(STDERR_FILENO, parts_->line.data(), parts_->line.size());
  if (parts_->argv.empty()) return;
  pid_t child = 0;
  if (posix_spawn(&child, parts_->argv[0], nullptr, nullptr, parts_->argv.data(), environ) != 0) {
    return;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

void showMessageBox(std::u16string_view text, std::u16string_view caption, BoxIcon icon) {
  ReadyMessageBox(text, caption, icon).show();
}

}  // namespace lumora::os
