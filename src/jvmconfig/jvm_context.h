// The JVM context of a run: the token handed to the Java application, and the JVM once created.
#pragma once

#include <optional>
#include <string>

#include "jvmconfig/jre_release.h"
#include "platform/jni.h"

namespace lumora {

struct JvmContext {
  jni::JNIEnv* env = nullptr;  // the main thread's JNI environment, once a JVM exists
  jni::JavaVM* vm = nullptr;   // non-null exactly when a JVM exists
  std::optional<std::string> token;  // the single-user token, narrow
  JreRelease jre;                    // what the runtime of the created JVM says of itself
  // The process is to be declared per-monitor DPI aware before main (see display_scaling.h).
  bool declareDpiAwareness = false;
};

}  // namespace lumora
