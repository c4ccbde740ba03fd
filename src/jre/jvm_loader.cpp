#include "jre/jvm_loader.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jre/class_data_archive.h"
#include "jre/jvm_hooks.h"
#include "jre/library_format.h"
#include "jre/splash_screen.h"
#include "jvmconfig/class_data.h"
#include "jvmconfig/display_scaling.h"
#include "jvmconfig/jre_release.h"
#include "log/diagnostic_log.h"
#include "platform/os.h"
#include "platform/path.h"

namespace lumora {
namespace {

// The library path as logged, and whether it could be formed at all: a folder too long for the
// library's path to fit the path limit gives no loadable path.
struct LibraryPath {
  std::u16string text;
  bool formed;
};

LibraryPath libraryPath(std::u16string_view jreFolder, std::u16string_view library) {
  LibraryPath path{std::u16string(jreFolder.substr(0, os::kMaxPath - 1)), false};
  path.formed = pathAppend(path.text, library);
  return path;
}

// The JVM library files in which a creation failed in this process. A JVM library is not
// asked to create a JVM a second time: the same options would fail the same way, and a real
// JVM does not survive a second creation (the system does not truly unload it in between).
std::vector<os::FileIdentity>& failedLibraries() {
  static std::vector<os::FileIdentity> failed;
  return failed;
}

bool creationFailedBefore(const std::optional<os::FileIdentity>& library) {
  const std::vector<os::FileIdentity>& failed = failedLibraries();
  return library && std::find(failed.begin(), failed.end(), *library) != failed.end();
}

void noteFailedCreation(const std::optional<os::FileIdentity>& library) {
  if (!library || creationFailedBefore(library)) return;
  try {
    failedLibraries().push_back(*library);
  } catch (const std::bad_alloc&) {
    // Not noted: a later candidate with this library then asks it again.
  }
}

// A splash asked for shows while the JVM starts (as early as a loaded JVM library allows); a JVM
// that is not created takes it away again.
SplashScreen showSplash(std::u16string_view jreFolder, const JvmOptionList& options,
                        const JreRelease& release) {
  if (!options.splashImage()) return SplashScreen();
  return SplashScreen::show(jreFolder, *options.splashImage(),
                            wantsPerMonitorDpiAwareness(release, options.options()));
}

jni::jint createJvm(jni::CreateJavaVMFn create, JvmContext& context, JvmOptionList& options,
                    std::string_view leftOut) {
  JvmCreation creation;
  return create(&context.vm, reinterpret_cast<void**>(&context.env), options.initArgs(leftOut));
}

std::optional<os::Library> loadLibrary(const LibraryPath& path) {
  logLabelledValue(u"Attempting to load jvm.dll.\n", path.text);
  if (!path.formed) return std::nullopt;
  std::u16string whyNot;
  std::optional<os::Library> library = os::Library::loadJvm(path.text, &whyNot);
  // An absent file says nothing more (most runtimes have only one of the two libraries); a file
  // that is there and still does not load is a broken or foreign runtime, and the reason shows it:
  // a library built for another architecture is named as such, whatever the system said.
  if (library || whyNot.empty()) return library;
  if (std::optional<std::u16string> mismatch = architectureMismatchOfFile(path.text)) {
    whyNot = *mismatch;
  }
  logLabelledValue(u"Unable to load jvm.dll.\n", whyNot);
  return library;
}

}  // namespace

bool createJvmFromJre(std::u16string_view jreFolder, JvmContext& context, JvmOptionList& options) {
  const LibraryPath client = libraryPath(jreFolder, os::kClientJvmLibrary);
  const LibraryPath server = libraryPath(jreFolder, os::kServerJvmLibrary);

  std::optional<os::Library> library = loadLibrary(client);
  const LibraryPath* loaded = &client;
  if (!library) {
    library = loadLibrary(server);
    loaded = &server;
  }
  if (!library) return false;
  DiagnosticLog::write(u"Successfully loaded library. Attempting to create JVM.\n");

  auto create = reinterpret_cast<jni::CreateJavaVMFn>(library->symbol(jni::kCreateJavaVMName));
  if (create == nullptr) {  // not a JVM library: unloaded on the way out
    DiagnosticLog::write(u"Library does not export JNI_CreateJavaVM. Unloading library.\n");
    return false;
  }

  const JreRelease release = readJreRelease(jreFolder);
  const std::optional<os::FileIdentity> identity = os::fileIdentity(loaded->text);
  const bool refused = creationFailedBefore(identity);
  SplashScreen splash = refused ? SplashScreen() : showSplash(jreFolder, options, release);
  // The class-data options depend on the runtime, so they are made for each candidate.
  JvmOptionList withClassData;
  const ClassDataOptions classData =
      refused ? ClassDataOptions::kNotAsked
              : withClassDataOptions(options, loaded->text, release, withClassData);
  // Without memory for the class-data options the run goes without class data, and so without
  // the request line, which no JVM takes alone.
  const std::string_view leftOut =
      classData == ClassDataOptions::kOutOfMemory ? kAutoArchiveLine : std::string_view();
  const jni::jint result =
      refused ? jni::jint{-1}
              : createJvm(create, context,
                          classData == ClassDataOptions::kMade ? withClassData : options, leftOut);
  if (result < 0) {
    forgetClassDataWriter();
    noteFailedCreation(identity);
    DiagnosticLog::write(u"Unable to create JVM. Unloading library.\n");
    // A failed creation may not leave the handles behind, or the run would use a JVM that isn't.
    context.vm = nullptr;
    context.env = nullptr;
    return false;
  }
  DiagnosticLog::write(u"JVM Created successfully.\n");
  DiagnosticLog::write(u"Hooray!!!\n");
  library->keepLoaded();
  splash.handOver();
  context.jre = release;
  return true;
}

}  // namespace lumora
