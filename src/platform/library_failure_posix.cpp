// Why dlopen refused a JVM library that is there.
#include <sys/stat.h>

#include "platform/os_posix_util.h"
#include "platform/system_message.h"
#include "platform/unicode.h"

namespace lumora::os::posix {

std::u16string libraryLoadFailure(const std::string& native, const char* systemMessage) {
  struct stat info {};
  if (stat(native.c_str(), &info) != 0) return {};  // nothing there: an absence is no fault
  const std::u16string message =
      asOneLine(utf8ToUtf16(systemMessage != nullptr ? systemMessage : ""));
  return message.empty() ? u"The system gave no reason." : message;
}

}  // namespace lumora::os::posix
