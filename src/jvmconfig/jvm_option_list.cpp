/*
 * Keeps option texts and their extraInfo pointers in two parallel vectors, and builds the JNI
 * start-up record from them on request, pointing into the stored strings.
 */
#include "jvmconfig/jvm_option_list.h"

#include <new>

namespace lumora {

bool JvmOptionList::append(std::string option, void* extraInfo) noexcept {
  try {
    // Room in both first (growing as push_back would), so that the two stay the same length.
    if (options_.size() == options_.capacity()) options_.reserve(2 * options_.size() + 4);
    if (extraInfos_.size() == extraInfos_.capacity()) {
      extraInfos_.reserve(2 * extraInfos_.size() + 4);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  // With capacity reserved in both vectors, these push_backs do not reallocate, so the pair cannot
  // end up at different lengths.
  options_.push_back(std::move(option));
  extraInfos_.push_back(extraInfo);
  return true;
}

jni::JavaVMInitArgs* JvmOptionList::initArgs(std::string_view leftOut) {
  records_.clear();
  records_.reserve(options_.size());
  for (std::size_t i = 0; i < options_.size(); ++i) {
    // Only exact matches are left out, and every option equal to leftOut is skipped.
    if (!leftOut.empty() && options_[i] == leftOut) continue;
    records_.push_back({options_[i].data(), extraInfos_[i]});
  }
  args_.version = jni::kVersion_1_6;
  args_.nOptions = static_cast<jni::jint>(records_.size());
  args_.options = records_.empty() ? nullptr : records_.data();
  args_.ignoreUnrecognized = jni::kTrue;
  return &args_;
}

}  // namespace lumora
