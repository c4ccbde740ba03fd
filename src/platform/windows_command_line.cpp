/*
 * Joins a program and its arguments into one command line: the program always goes in double
 * quotes, and each argument follows a blank, either as it stands or, when needsQuotes finds it
 * empty or holding a blank, tab or quote, quoted and escaped by appendQuoted.
 */
#include "platform/windows_command_line.h"

namespace lumora::os {
namespace {

bool needsQuotes(const std::u16string& argument) {
  return argument.empty() || argument.find_first_of(u" \t\"") != std::u16string::npos;
}

void appendQuoted(std::u16string& line, const std::u16string& argument) {
  line += u'"';
  std::size_t backslashes = 0;
  for (const char16_t c : argument) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count double only before a quote; a quote of the text is escaped.
    line.append(c == u'"' ? 2 * backslashes + 1 : backslashes, u'\\');
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, u'\\');
  line += u'"';
}

}  // namespace

std::u16string windowsCommandLine(const std::u16string& program,
                                  const std::vector<std::u16string>& arguments) {
  std::u16string line = u"\"" + program + u"\"";
  for (const std::u16string& argument : arguments) {
    line += u' ';
    if (needsQuotes(argument)) {
      appendQuoted(line, argument);
    } else {
      line += argument;
    }
  }
  return line;
}

}  // namespace lumora::os
