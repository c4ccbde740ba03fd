// The hooks the JVM is given among its options ("vfprintf", "exit" and "abort"), so that a JVM that
// ends the process, or cannot start, is always seen and logged:
// - what the JVM prints while it is being created also goes to the diagnostic log, in whole lines,
//   each thread's and each stream's apart (after the creation it is only passed on, so that the
//   launcher's own lines stay intact);
// - when it ends the process, the log says so and is closed; when that happens during the
//   creation, the user is shown "Unable to create JVM." before the JVM ends the process. The
//   abort hook allocates nothing and never waits for good: it may run after a failure inside the
//   allocator.
#pragma once

#include "jvmconfig/jvm_option_list.h"

namespace lumora {

// Appends the three hook options, after every other option; false when memory runs out.
bool appendJvmHooks(JvmOptionList& list);

// While one lives, the JVM is being created. What each JVM thread prints on each stream is kept
// apart until its line ends; when the creation ends (or the JVM ends the process), each unfinished
// piece is logged as a line of its own, in the order the pieces began.
class JvmCreation {
 public:
  JvmCreation();
  ~JvmCreation();
  JvmCreation(const JvmCreation&) = delete;
  JvmCreation& operator=(const JvmCreation&) = delete;
};

}  // namespace lumora
