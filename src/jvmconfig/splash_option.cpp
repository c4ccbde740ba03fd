#include "jvmconfig/splash_option.h"

#include "platform/os.h"
#include "platform/path.h"

namespace lumora {

std::u16string splashImagePath(std::u16string_view folder, std::u16string_view image) {
  if (!pathIsRelative(image)) return std::u16string(image);
  std::u16string path(folder);
  if (!path.empty() && path.back() != os::kPathSeparator) path += os::kPathSeparator;
  path += image;
  return path;
}

bool takeSplashLine(const std::vector<std::u16string>& pieces, JvmOptionList& list) {
  if (pieces.empty() || !pieces.front().starts_with(kSplashOptionPrefix)) return false;
  std::u16string line;
  for (const std::u16string& piece : pieces) line += piece;
  std::u16string_view image(line);
  image.remove_prefix(kSplashOptionPrefix.size());
  image = image.substr(0, image.find(u'\0'));
  if (image.ends_with(u'\n')) image.remove_suffix(1);
  // Without the installation folder a relative image names nothing; it then stays relative and
  // fails where it is shown, as a missing image does.
  list.requestSplash(splashImagePath(executableFolder().value_or(u""), image));
  return true;
}

}  // namespace lumora
