// The class path option: every entry of the `lib` folder beside the executable whose name matches
// *.jar, as absolute paths.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "jvmconfig/jvm_option_list.h"

namespace lumora {

// "-Djava.class.path=" followed by the entries of `installFolder`'s lib folder, joined by the
// platform's class path separator, in the order the directory search gives them. A missing or
// empty lib folder gives no entry, whatever its name. An entry is its path as formed when the
// narrow conversion can take it, else its short form (Windows) when the conversion can take
// that. Nothing when a path cannot be formed (too long) or an entry has no such form: no JVM may
// then be started.
std::optional<std::string> buildClassPathOption(const std::u16string& installFolder);

// The full paths of the class path's entries for `installFolder`, in the class path's order;
// empty when there are none or the paths cannot be formed.
std::vector<std::u16string> classPathEntries(const std::u16string& installFolder);

// Appends the class path option for the executable's folder; false when it cannot be built.
bool appendClassPathOption(JvmOptionList& list);

}  // namespace lumora
