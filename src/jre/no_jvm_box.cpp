#include "jre/no_jvm_box.h"

namespace lumora {

const os::ReadyMessageBox& noJvmBox() {
  // Never destroyed: a JVM thread may still show it while the process ends.
  static const os::ReadyMessageBox* const box =
      new os::ReadyMessageBox(u"Unable to create JVM.", u"LumoraHost", os::BoxIcon::kError);
  return *box;
}

}  // namespace lumora
