// The JVM's start-up options, in the form that JNI_CreateJavaVM takes (JavaVMInitArgs of version
// 1.6, unrecognised options ignored). The list owns its option texts. An option's extraInfo is
// null but for the JVM's hooks, whose records carry the hook function.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/jni.h"

namespace lumora {

class JvmOptionList {
 public:
  JvmOptionList() = default;
  JvmOptionList(const JvmOptionList&) = delete;
  JvmOptionList& operator=(const JvmOptionList&) = delete;

  // Appends one option; false, with the list unchanged, when memory runs out.
  bool append(std::string option, void* extraInfo = nullptr) noexcept;

  const std::vector<std::string>& options() const { return options_; }
  // The extraInfo of each option, by the same index.
  const std::vector<void*>& extraInfos() const { return extraInfos_; }

  // The record to hand to JNI_CreateJavaVM, without the options whose text is `leftOut` (when it
  // is not empty). It points into the list, so it stays valid while the list lives and is not
  // changed; the JVM does not keep it after the call.
  jni::JavaVMInitArgs* initArgs(std::string_view leftOut = {});

 private:
  std::vector<std::string> options_;
  std::vector<void*> extraInfos_;
  std::vector<jni::JavaVMOption> records_;
  jni::JavaVMInitArgs args_{};
};

}  // namespace lumora
