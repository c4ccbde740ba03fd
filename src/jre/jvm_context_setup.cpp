/*
 * Prepares a run's JVM context: it is reset and given a token, then a built option list goes to
 * the JRE search, which creates the JVM; DPI awareness is decided only afterwards, from the
 * runtime that was found.
 */
#include "jre/jvm_context_setup.h"

#include <optional>
#include <string>

#include "jre/jre_search.h"
#include "jre/jvm_hooks.h"
#include "jvmconfig/class_path.h"
#include "jvmconfig/display_scaling.h"
#include "jvmconfig/jvm_options.h"
#include "jvmconfig/single_user_token.h"
#include "platform/path.h"

namespace lumora {

void setUpJvmContext(JvmContext& context) {
  // Reset first, so that a step that fails leaves no handles from an earlier setup.
  context = JvmContext{};
  if (!makeSingleUserToken(context)) return;
  // The options live only until the search returns: the JVM copies what it needs at creation.
  JvmOptionList options;
  if (!buildJvmOptions(context, options)) return;
  searchForJre(context, options);
  context.declareDpiAwareness =
      context.vm != nullptr && wantsPerMonitorDpiAwareness(context.jre, options.options());
}

bool buildJvmOptions(const JvmContext& context, JvmOptionList& list) {
  if (!appendClassPathOption(list) || !appendTokenOption(context, list)) return false;
  std::optional<std::u16string> optionsFile = executableRelativePath(u"jvmoptions.cfg");
  // Without a path beside the executable there is no options file, and no JVM search is made.
  if (!optionsFile) return false;
  appendOptionsFile(*optionsFile, list);
  appendUserOptionsFile(list);
  return appendJvmHooks(list);
}

}  // namespace lumora
