// The command line a Windows program is started with: one text that the program's C runtime
// (CommandLineToArgvW's rules) splits back into the arguments it was made from.
#pragma once

#include <string>
#include <vector>

namespace lumora::os {

// `program` in double quotes (a path holds no quote), then each argument after a blank, quoted
// when it is empty or holds a blank, a tab or a double quote: inside the quotes a double quote
// becomes \" and the backslashes before a double quote or the closing quote are doubled.
std::u16string windowsCommandLine(const std::u16string& program,
                                  const std::vector<std::u16string>& arguments);

}  // namespace lumora::os
