// printf-style formatting into a text of our own, for what the JVM hands its print hook.
#pragma once

#include <cstdarg>
#include <optional>
#include <string>

namespace lumora {

// The text that `format` and `arguments` make (the arguments are read through a copy, so the
// caller's list stays usable); nothing when the format is refused or memory runs out. Throws
// nothing: it runs inside calls from the JVM.
std::optional<std::string> formatText(const char* format, std::va_list arguments) noexcept;

}  // namespace lumora
