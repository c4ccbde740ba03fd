// The `-splash:<image>` line of the JVM options file, the spelling of the JDK's own `java`
// launcher: it asks the launcher to show the image at once, before the JVM starts. The line is a
// request to the launcher, not a JVM option: it is taken out of the options, and the last such
// line wins (as with `java`).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "jvmconfig/jvm_option_list.h"

namespace lumora {

inline constexpr std::u16string_view kSplashOptionPrefix = u"-splash:";

// When the line made of `pieces` (a line of the options file as it was read, its line feed still
// there) starts with kSplashOptionPrefix, records its image in `list` and returns true; the line
// is then not an option. The image path ends at a NUL or the line feed; a relative one is made
// absolute against the installation folder (the executable's). Otherwise returns false and leaves
// `list` as it was.
bool takeSplashLine(const std::vector<std::u16string>& pieces, JvmOptionList& list);

// The image path of a `-splash:` value: `image` itself when absolute, else joined to `folder`
// with one separator. The join is not bounded here: a path too long for the path limit is refused
// when the splash is shown, so that the log names what was asked for.
std::u16string splashImagePath(std::u16string_view folder, std::u16string_view image);

}  // namespace lumora
