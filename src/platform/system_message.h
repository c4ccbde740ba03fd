// A system's message made fit for the log, where each entry is one line. Both backends give their
// reasons for a library that does not load in this form.
#pragma once

#include <string>
#include <string_view>

namespace lumora {

// A system's message as one line of the log: line ends and blanks at its end dropped, each line
// break inside it a blank.
std::u16string asOneLine(std::u16string_view message);

}  // namespace lumora
