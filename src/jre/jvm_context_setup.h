// The set-up of a run's JVM context: the token, the JVM's options and the JRE search, which
// creates the JVM.
#pragma once

#include "jvmconfig/jvm_context.h"
#include "jvmconfig/jvm_option_list.h"

namespace lumora {

// Makes the token, assembles the JVM's options and has the JRE search create the JVM. Afterwards
// `vm` is set exactly when a JVM was created, and with it `jre` and `declareDpiAwareness`. Shows
// nothing of its own; of its own steps only the user's options file is logged, when it was read.
void setUpJvmContext(JvmContext& context);

// Appends every option, always in this order: the class path, the token property, one option for
// each line of jvmoptions.cfg beside the executable, one for each line of the user's own
// lumorajvmoptions.cfg, then the JVM's hooks ("vfprintf", "exit", "abort"). The class-data
// options, which depend on the candidate JRE, are put before the hooks for each candidate
// (jre/class_data_archive.h). The JVM takes the last of repeated options, so a user's line wins
// over the installation's. False when the class path, the token option or
// the hooks cannot be made (no JVM may then be started).
bool buildJvmOptions(const JvmContext& context, JvmOptionList& list);

}  // namespace lumora
