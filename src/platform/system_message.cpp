/*
 * Trims blanks and line ends from the tail of a system message, then turns each line break left
 * inside it into one blank.
 */
#include "platform/system_message.h"

namespace lumora {

std::u16string asOneLine(std::u16string_view message) {
  while (!message.empty() && (message.back() == u'\r' || message.back() == u'\n' ||
                              message.back() == u' ' || message.back() == u'\t')) {
    message.remove_suffix(1);
  }
  std::u16string line;
  for (std::size_t i = 0; i < message.size(); ++i) {
    const char16_t unit = message[i];
    // The CR of a CR LF pair is dropped, so the pair gives one blank from its LF rather than two.
    if (unit == u'\r' && i + 1 < message.size() && message[i + 1] == u'\n') continue;
    line += unit == u'\r' || unit == u'\n' ? u' ' : unit;
  }
  return line;
}

}  // namespace lumora
