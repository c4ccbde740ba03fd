// The JVM's options that the configuration gives: the token property, the lines of jvmoptions.cfg
// beside the executable and those of the user's own lumorajvmoptions.cfg (the order of every
// option: jre/jvm_context_setup.h).
#pragma once

#include <optional>
#include <string>

#include "jvmconfig/jvm_context.h"
#include "jvmconfig/jvm_option_list.h"

namespace lumora {

inline constexpr std::string_view kTokenOptionPrefix = "-Dkorvex.singleUser.token=";

// Appends "-Dkorvex.singleUser.token=" and the token.
bool appendTokenOption(const JvmContext& context, JvmOptionList& list);

// Appends one option for each line of the options file at `path`, read in pieces of at most 8191
// code units (a longer line gives several options); a piece's final line feed is removed and
// nothing else is trimmed. A missing or unreadable file contributes nothing. A line that cannot be
// converted for the JVM (or holds bytes that are not UTF-8) is skipped, and the reading goes on.
// True when the file was opened (a read error part-way ends it there); false when it could not be.
bool appendOptionsFile(const std::u16string& path, JvmOptionList& list);

// The location of the user's own options file, lumorajvmoptions.cfg, beside lumorajrepath.cfg in
// the user's application-data folder; nothing when it cannot be formed.
std::optional<std::u16string> userOptionsFile();

// appendOptionsFile on the user's own options file; when it was opened, the log names it.
void appendUserOptionsFile(JvmOptionList& list);

}  // namespace lumora
