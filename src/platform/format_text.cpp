/*
 * Formats into a stack buffer first, and formats a second time into a string of the measured size
 * only when the text does not fit.
 */
#include "platform/format_text.h"

#include <cstdio>
#include <new>

namespace lumora {

std::optional<std::string> formatText(const char* format, std::va_list arguments) noexcept {
  if (format == nullptr) return std::nullopt;
  char small[1024];
  std::va_list measure;
  va_copy(measure, arguments);
  const int length = std::vsnprintf(small, sizeof small, format, measure);
  va_end(measure);
  if (length < 0) return std::nullopt;
  const auto size = static_cast<std::size_t>(length);
  try {
    if (size < sizeof small) return std::string(small, size);
    // One unit past the text leaves vsnprintf room for its terminator, which pop_back drops:
    // length 1500 gives 1501 units, then 1500.
    std::string text(size + 1, '\0');
    std::va_list again;
    va_copy(again, arguments);
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    text.pop_back();
    return text;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace lumora
