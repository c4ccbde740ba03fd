// The one JVM a loaded test JVM library can hold, as JNI allows one per process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "config.h"
#include "heap.h"
#include "platform/jni.h"

namespace lumora::testjvm {

// The hooks the launcher handed over among its options; null when it gave none.
struct Hooks {
  jni::VfprintfHook print = nullptr;
  jni::ExitHook exit = nullptr;
  jni::AbortHook abort = nullptr;
};

struct JvmState {
  bool live = false;         // created and not yet destroyed
  bool everCreated = false;  // a JVM cannot be created again, not even after DestroyJavaVM
  std::uint64_t creatorThread = 0;
  Config config;  // read when the JVM was created
  Hooks hooks;    // from the options of the last creation
  Heap heap;
  std::optional<std::u16string> pendingException;  // toString() of the pending throwable
  std::string aotConfiguration;  // the file to record as the JVM ends, or empty
};

JvmState& jvm();

// The environment handed out by JNI_CreateJavaVM, whose table holds the functions below.
jni::JNIEnv* environment();

// Function tables whose every slot records "unexpected-slot <index>" (the JavaVM table:
// "unexpected-vm-slot <index>") and ends the process; the slots we serve are then filled in.
jni::NativeInterface unexpectedEnvTable();
jni::InvokeInterface unexpectedVmTable();

// Prints as a JVM prints its own messages: through the launcher's print hook with the JVM's
// standard output, or to it straight when there is no hook.
void jvmPrint(const char* format, ...);

// Ends the process as a JVM does after System.exit(code): the exit hook first.
[[noreturn]] void jvmExit(std::int32_t code);

// Prints as HotSpot's warning() does: "OpenJDK 64-Bit Server VM warning: " through the print hook
// with the JVM's standard error, then `text` and a line end straight to standard error.
void jvmWarn(const std::string& text);

// Ends the process as a JVM does after a fatal error: the abort hook first, then `exitCode` when
// given (an error met while the JVM was being created), else an abnormal end (no handlers, no
// message box). With `holdAllocator`, another thread holds the allocator for good before the
// hook (see holdAllocatorForGood), and the process then ends at once.
[[noreturn]] void jvmAbort(std::optional<std::int32_t> exitCode, bool holdAllocator);

}  // namespace lumora::testjvm
