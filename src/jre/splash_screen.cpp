#include "jre/splash_screen.h"

#include <cstddef>
#include <utility>
#include <vector>

#include "log/diagnostic_log.h"
#include "platform/path.h"

namespace lumora {
namespace {

constexpr std::u16string_view kShownLabel = u"Splash image:\n";
constexpr std::u16string_view kUnableLabel = u"Unable to show splash image:\n";

// The splash-screen library's C functions (the same on every JRE since Java 9, and on both
// systems; plain C calls, cdecl on 32-bit Windows).
struct SplashFunctions {
  void (*init)();
  int (*loadFile)(const char* path);
  void (*setFileJarName)(const char* file, const char* jar);
  void (*setScaleFactor)(float scale);
  // The name of the image made for the display's scale, beside the image (image@2x.png,
  // image@150pct.png), into `out`, and that scale; false when there is none.
  bool (*getScaledImageName)(const char* jar, const char* file, float* scale, char* out,
                             std::size_t outLength);
  // The room that getScaledImageName needs for `file`'s scaled name, its terminator included.
  int (*scaledNameLength)(const char* file);
  void (*close)();
};

template <typename Fn>
bool resolve(const os::Library& library, const char* name, Fn& function) {
  function = reinterpret_cast<Fn>(library.symbol(name));
  return function != nullptr;
}

std::optional<SplashFunctions> resolveAll(const os::Library& library) {
  SplashFunctions f{};
  const bool all = resolve(library, "SplashInit", f.init) &&
                   resolve(library, "SplashLoadFile", f.loadFile) &&
                   resolve(library, "SplashSetFileJarName", f.setFileJarName) &&
                   resolve(library, "SplashSetScaleFactor", f.setScaleFactor) &&
                   resolve(library, "SplashGetScaledImageName", f.getScaledImageName) &&
                   resolve(library, "SplashGetScaledImgNameMaxPstfixLen", f.scaledNameLength) &&
                   resolve(library, "SplashClose", f.close);
  if (!all) return std::nullopt;
  return f;
}

// The first of the JRE's splash-library places that holds a file.
std::optional<os::Library> loadSplashLibrary(std::u16string_view jreFolder) {
  for (std::u16string_view relative : os::kSplashLibraries) {
    std::u16string path(jreFolder);
    if (pathAppend(path, relative) && os::isRegularFile(path)) {
      return os::Library::loadFromRuntime(path);
    }
  }
  return std::nullopt;
}

// Loads the image as `java -splash:` does: the image made for the display's scale when the
// library finds one beside it (the scale set first), else the image itself; then names the image
// as asked for, which is what java.awt.SplashScreen reports as its URL. True when it shows.
bool loadImage(const SplashFunctions& f, const std::string& image) {
  bool loaded = false;
  const int scaledLength = f.scaledNameLength(image.c_str());
  float scale = 1.0f;
  std::vector<char> scaled(scaledLength > 0 ? static_cast<std::size_t>(scaledLength) : 0, '\0');
  if (!scaled.empty() &&
      f.getScaledImageName(nullptr, image.c_str(), &scale, scaled.data(), scaled.size())) {
    scaled.back() = '\0';
    f.setScaleFactor(scale);
    loaded = f.loadFile(scaled.data()) != 0;
  } else {
    loaded = f.loadFile(image.c_str()) != 0;
  }
  f.setFileJarName(image.c_str(), nullptr);
  return loaded;
}

SplashScreen unable(const std::u16string& image) {
  logLabelledValue(kUnableLabel, image);
  return SplashScreen();
}

}  // namespace

SplashScreen::SplashScreen(SplashScreen&& other) noexcept
    : library_(std::exchange(other.library_, std::nullopt)),
      close_(std::exchange(other.close_, nullptr)) {}

SplashScreen& SplashScreen::operator=(SplashScreen&& other) noexcept {
  if (this != &other) {
    SplashScreen gone(std::move(*this));
    library_ = std::exchange(other.library_, std::nullopt);
    close_ = std::exchange(other.close_, nullptr);
  }
  return *this;
}

SplashScreen::~SplashScreen() {
  if (!library_) return;
  close_();
  // The library's own thread may still be taking its window down: it is never unloaded.
  library_->keepLoaded();
}

SplashScreen SplashScreen::show(std::u16string_view jreFolder, const std::u16string& image,
                                bool scaledWindows) {
  // The JVM gets paths in the system's code page (in their short form where it cannot spell
  // them); the library reads this one the same way.
  const std::optional<std::string> narrow =
      image.size() < os::kMaxPath ? os::toNarrowPath(image) : std::nullopt;
  if (!narrow) return unable(image);
  std::optional<os::Library> library = loadSplashLibrary(jreFolder);
  if (!library) return unable(image);
  const std::optional<SplashFunctions> functions = resolveAll(*library);
  if (!functions) return unable(image);  // unloaded on the way out: nothing of it ran

  if (scaledWindows) os::declarePerMonitorDpiAwareness();
  functions->init();
  // From here on the library is closed, not unloaded, whatever happens.
  SplashScreen splash(std::move(*library), functions->close);
  if (!loadImage(*functions, *narrow)) return unable(image);  // `splash` closes it
  logLabelledValue(kShownLabel, image);
  return splash;
}

void SplashScreen::handOver() {
  if (!library_) return;
  library_->keepLoaded();
  library_.reset();
  close_ = nullptr;
}

}  // namespace lumora
