// The box that tells the user no JVM could be created: shown by the launch driver when the search
// found none, and by the JVM's exit hooks when a JVM ends the process while it is being created.
#pragma once

#include "platform/os.h"

namespace lumora {

// The error box "Unable to create JVM." (caption "LumoraHost", OK), made once, on the first call,
// and kept: show() returns when it is closed. The JVM's hooks ask for it before the JVM is
// created, so that an abort can show it without allocating.
const os::ReadyMessageBox& noJvmBox();

}  // namespace lumora
