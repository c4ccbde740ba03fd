// The hooks the JVM is given among its options ("vfprintf", "exit" and "abort"), so that a JVM that
// ends the process, or cannot start, is always seen and logged:
// - what the JVM prints while it is being created also goes to the diagnostic log, in whole lines,
//   each thread's apart (after the creation it is only passed on, so that the launcher's own
//   lines stay intact);
// - when it ends the process, the log says so and is closed; when that happens during the
//   creation, the user is shown "Unable to create JVM." before the JVM ends the process.
#pragma once

#include "jvmconfig/jvm_option_list.h"

namespace lumora {

// Appends the three hook options, after every other option; false when memory runs out.
bool appendJvmHooks(JvmOptionList& list);

// While one lives, the JVM is being created. What each JVM thread prints is kept apart until its
// line ends; when the creation ends (or the JVM ends the process), each thread's unfinished piece
// is logged as a line of its own.
class JvmCreation {
 public:
  JvmCreation();
  ~JvmCreation();
  JvmCreation(const JvmCreation&) = delete;
  JvmCreation& operator=(const JvmCreation&) = delete;
};

}  // namespace lumora
