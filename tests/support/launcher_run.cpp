/*
 * Starts the installation's launcher as a child process, with arguments, working folder and
 * environment built from a LaunchRequest, and waits for it up to the time limit to fill a
 * LaunchResult. When boxes are Windows windows and can be shown, it first starts the box helper.
 * It then runs one prompt helper to its end for each earlier folder choice, and starts a last
 * prompt helper for the final prompt. After the launcher ends, the box helper's standard output is
 * parsed into ShownBox records, and the helpers' reports go into diagnostics. On POSIX an optional
 * wrapper command goes in front of the launcher and stretches the time limit, and tailOf and
 * argumentsOf convert between argument lists and a command-line tail.
 */
#include "support/launcher_run.h"

#include <cstdlib>
#include <sstream>

namespace lumora::testing {
namespace {

// Added to the time limit when waiting for a helper, which watches the launcher and ends only
// after it.
constexpr std::chrono::seconds kHelperGrace{15};  // how long the helper may outlive the launcher
// Passed to the box helper as --count.
constexpr int kMostBoxes = 64;                    // more than any run shows
// Multiplies the time limit when a wrapper is set: the default 60 s becomes 1200 s.
constexpr int kWrappedSlowdown = 20;              // how much longer a wrapped launcher may take

// Only space and tab separate arguments in argumentsOf; a line break stays inside an argument.
bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Names for PrintTo; kNone leaves the switch and gets the same "none" as any value outside the
// enum.
const char* iconName(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::kError:
      return "error";
    case BoxIcon::kInformation:
      return "information";
    case BoxIcon::kNone:
      break;
  }
  return "none";
}

// Undoes the helper's escaping: a backslash before r or n gives CR or LF, and a backslash before
// any other character gives that character, so a doubled backslash gives one.
std::string unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A lone backslash at the very end is kept as it is.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    out += next == 'r' ? '\r' : next == 'n' ? '\n' : next;
  }
  return out;
}

// The helper's lines "box icon=<kind> text=<escaped text>"; other lines ("nobox") are passed over.
std::vector<ShownBox> parseBoxes(const std::string& report) {
  // With the line "box icon=error text=Oops", the icon is the text between the two markers
  // ("error") and the text is all after " text=" ("Oops").
  static constexpr std::string_view kIcon = "box icon=";
  static constexpr std::string_view kText = " text=";
  std::vector<ShownBox> boxes;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with(kIcon)) continue;
    const std::size_t text = line.find(kText);
    if (text == std::string::npos) continue;
    const std::string icon = line.substr(kIcon.size(), text - kIcon.size());
    ShownBox box;
    // An icon name other than the two known ones becomes kNone rather than dropping the box.
    box.icon = icon == "error"         ? BoxIcon::kError
               : icon == "information" ? BoxIcon::kInformation
                                       : BoxIcon::kNone;
    box.text = unescaped(std::string_view(line).substr(text + kText.size()));
    boxes.push_back(std::move(box));
  }
  return boxes;
}

// The words of LUMORA_E2E_LAUNCHER_WRAPPER (POSIX only); empty when it is not set.
std::vector<std::u16string> launcherWrapper() {
  // On Windows there is no wrapper, whatever the variable holds.
  if (messageBoxesAreWindows()) return {};
  const char* value = std::getenv("LUMORA_E2E_LAUNCHER_WRAPPER");
  if (value == nullptr) return {};
  // Split the way argumentsOf splits a tail, so a quoted word may hold blanks; the first word
  // becomes the program.
  return argumentsOf(std::filesystem::path(value).u16string());
}

ProcessOptions launcherOptions(const Installation& installation, const LaunchRequest& request) {
  ProcessOptions options;
  options.program = installation.executable();
  if (messageBoxesAreWindows()) {
    // Windows passes a tail to the process, either the request's verbatim or one joined by tailOf.
    options.commandTail = request.tail ? *request.tail : tailOf(request.arguments);
  } else {
    // POSIX passes separate arguments, so a given tail is split first.
    options.arguments = request.tail ? argumentsOf(*request.tail) : request.arguments;
    if (std::vector<std::u16string> wrapper = launcherWrapper(); !wrapper.empty()) {
      options.arguments.insert(options.arguments.begin(), options.program.u16string());
      // With the wrapper "/usr/bin/valgrind -q" and the arguments {a}, the program becomes
      // /usr/bin/valgrind and the arguments {-q, <launcher path>, a}: the launcher's path goes in
      // first, then the wrapper's words in front of it.
      options.arguments.insert(options.arguments.begin(), wrapper.begin() + 1, wrapper.end());
      options.program = std::filesystem::path(wrapper.front());
    }
  }
  options.identity = request.identity;
  options.workingDirectory = request.workingDirectory.empty() ? installation.makeFolder(u"start")
                                                              : request.workingDirectory;
  options.environment = installation.environment();
  // The request's changes come after the installation's; POSIX's environmentWith applies changes
  // in order, so for a name set by both, the request's value wins there.
  options.environment.insert(options.environment.end(), request.environment.begin(),
                             request.environment.end());
  return options;
}

// Widens each byte as it is, which is right only for ASCII text such as the digits of
// std::to_string.
std::u16string ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// A helper program beside this one that watches the launcher's windows, with the arguments every
// helper takes.
ProcessOptions helperOptions(std::u16string_view name, const Process& launcher,
                             std::chrono::seconds limit) {
  ProcessOptions options;
  // Helper programs are looked for in the folder of the running test executable.
  options.program = ownExecutableFolder() / executableFileName(name);
  options.arguments = {u"--pid", ascii(std::to_string(launcher.id())), u"--timeout",
                       ascii(std::to_string(limit.count()))};
  return options;
}

// Starts lumora_boxhelper on the launcher's boxes; it ends soon after the launcher does.
std::optional<Process> startBoxHelper(const Process& launcher, std::chrono::seconds limit,
                                      std::string* error) {
  ProcessOptions options = helperOptions(u"lumora_boxhelper", launcher, limit);
  options.arguments.insert(options.arguments.end(),
                           {u"--count", ascii(std::to_string(kMostBoxes))});
  return Process::start(options, error);
}

// Starts lumora_prompthelper to answer the launcher's JRE folder prompt, if it comes, with
// `choice` (nothing cancels).
std::optional<Process> startPromptHelper(const Process& launcher, std::chrono::seconds limit,
                                         const std::optional<std::filesystem::path>& choice,
                                         std::string* error) {
  ProcessOptions options = helperOptions(u"lumora_prompthelper", launcher, limit);
  // A chosen folder is passed with --choose; without one the helper is told to --cancel.
  if (choice) {
    options.arguments.insert(options.arguments.end(), {u"--choose", choice->u16string()});
  } else {
    options.arguments.push_back(u"--cancel");
  }
  return Process::start(options, error);
}

// Answers the prompts before the last one, one helper after the other: each helper ends once its
// dialog has closed, and the next one then waits for the dialog that comes back. False when one
// of them found no dialog or could not answer it.
bool answerEarlierPrompts(const Process& launcher, const LaunchRequest& request,
                          LaunchResult& result) {
  // Sequential on purpose: each helper is waited for before the next starts, so two helpers never
  // wait on the same dialog.
  for (const std::filesystem::path& choice : request.earlierFolderPromptChoices) {
    std::optional<Process> helper =
        startPromptHelper(launcher, request.timeLimit, choice, &result.diagnostics);
    if (!helper) return false;
    const ProcessOutcome outcome = helper->wait(request.timeLimit + kHelperGrace);
    result.diagnostics += "folder prompt: " + outcome.standardOutput + outcome.standardError;
    // Any failure ends the sequence; runLauncher then returns at once with the launcher still
    // running.
    if (!outcome.exited || outcome.exitCode != 0) return false;
  }
  return true;
}

// The prompt helper has done its part once the launcher has ended: it answered the prompt, or
// no prompt came and it is still waiting.
void stopPromptHelper(Process& helper, LaunchResult& result) {
  // A zero limit gives the helper no more time; only what it has written so far is collected.
  const ProcessOutcome outcome = helper.wait(std::chrono::milliseconds(0));
  if (!outcome.standardOutput.empty()) {
    result.diagnostics += "folder prompt: " + outcome.standardOutput;
  }
  result.diagnostics += outcome.standardError;
}

void readBoxes(Process& helper, std::chrono::seconds limit, LaunchResult& result) {
  // The box helper ends soon after the launcher, so this waits for it with the grace period added.
  const ProcessOutcome outcome = helper.wait(limit + kHelperGrace);
  result.boxes = parseBoxes(outcome.standardOutput);
  result.diagnostics += outcome.standardError;
  if (!outcome.exited) {
    result.diagnostics += "the box helper did not end\n";
  } else if (outcome.exitCode != 0 && outcome.exitCode != 3) {
    result.diagnostics +=
        "the box helper failed with exit code " + std::to_string(outcome.exitCode) + "\n";
  }
}

}  // namespace

// CR and LF are printed as backslash escapes, so a box stays on one line in a test failure
// message.
void PrintTo(const ShownBox& box, std::ostream* out) {
  *out << "{icon=" << iconName(box.icon) << " text=\"";
  for (char c : box.text) {
    *out << (c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c));
  }
  *out << "\"}";
}

void PrintTo(const LaunchResult& result, std::ostream* out) {
  *out << (result.finished ? "finished" : "did not finish") << ", exit code " << result.exitCode
       << ", boxes";
  for (const ShownBox& box : result.boxes) {
    *out << " ";
    PrintTo(box, out);
  }
  if (!result.standardOutput.empty()) {
    *out << ", standard output \"" << result.standardOutput << "\"";
  }
  *out << ", standard error \"" << result.standardError << "\"";
  if (!result.diagnostics.empty()) *out << ", " << result.diagnostics;
}

LaunchResult runLauncher(const Installation& installation, const LaunchRequest& request) {
  LaunchResult result;
  // An installation with a problem is never run; the result keeps finished false and exit code -1.
  if (!installation.problem().empty()) {
    result.diagnostics = installation.problem();
    return result;
  }
  result.boxSource = !messageBoxesAreWindows() ? BoxSource::kStandardError
                     : windowsCanBeShown()     ? BoxSource::kWindows
                                               : BoxSource::kUnreadable;
  // The copy differs from the request only in its time limit, which the launcher and box helper
  // get; the prompt helpers get request.timeLimit.
  LaunchRequest limited = request;
  if (!launcherWrapper().empty()) limited.timeLimit *= kWrappedSlowdown;
  std::optional<Process> launcher =
      Process::start(launcherOptions(installation, limited), &result.diagnostics);
  // Process::start has already written why into result.diagnostics.
  if (!launcher) return result;

  std::optional<Process> boxHelper;
  std::optional<Process> promptHelper;
  if (result.boxSource == BoxSource::kWindows) {
    // Either helper missing would leave the launcher waiting on a window until the time limit.
    boxHelper = startBoxHelper(*launcher, limited.timeLimit, &result.diagnostics);
    // The earlier prompts are answered before the final prompt helper starts, so it only meets the
    // last prompt.
    if (!boxHelper || !answerEarlierPrompts(*launcher, request, result)) return result;
    promptHelper = startPromptHelper(*launcher, request.timeLimit, request.folderPromptChoice,
                                     &result.diagnostics);
    if (!promptHelper) return result;  // the launcher, destroyed, is killed
  }

  // The boxes are read only after this, since the box helper reports them once the launcher has
  // ended.
  const ProcessOutcome outcome = launcher->wait(limited.timeLimit);
  result.finished = outcome.exited;
  result.exitCode = outcome.exitCode;
  result.standardOutput = outcome.standardOutput;
  result.standardError = outcome.standardError;
  if (outcome.timedOut) result.diagnostics += "the launcher was killed after the time limit\n";
  if (boxHelper) readBoxes(*boxHelper, limited.timeLimit, result);
  if (promptHelper) stopPromptHelper(*promptHelper, result);
  return result;
}

// The argument -jre:C:\My JRE becomes -jre:"C:\My JRE", while x y becomes "x y".
std::u16string tailOf(const std::vector<std::u16string>& arguments) {
  std::u16string tail;
  for (const std::u16string& argument : arguments) {
    if (!tail.empty()) tail += u' ';
    if (argument.find_first_of(u" \t") == std::u16string::npos) {
      tail += argument;
      continue;
    }
    std::size_t value = 0;
    // Only an option (leading '-') with a colon keeps everything up to and including its first
    // colon outside the quotes; anything else is quoted whole.
    if (argument.starts_with(u'-')) {
      const std::size_t colon = argument.find(u':');
      value = colon == std::u16string::npos ? 0 : colon + 1;
    }
    tail += argument.substr(0, value) + u'"' + argument.substr(value) + u'"';
  }
  return tail;
}

// The optional tells no argument from an empty one: the tail "" gives one empty argument. The tail
// a "b c" d"e f" gives {a, b c, de f}, and an unclosed quote runs to the end.
std::vector<std::u16string> argumentsOf(std::u16string_view tail) {
  std::vector<std::u16string> arguments;
  std::optional<std::u16string> current;
  bool quoted = false;
  for (char16_t c : tail) {
    if (c == u'"') {
      quoted = !quoted;
      if (!current) current.emplace();
    } else if (isBlank(c) && !quoted) {
      if (current) arguments.push_back(std::move(*current));
      current.reset();
    } else {
      if (!current) current.emplace();
      *current += c;
    }
  }
  if (current) arguments.push_back(std::move(*current));
  return arguments;
}

}  // namespace lumora::testing
