// A stand-in for a Java runtime's splash-screen library (bin\splashscreen.dll, lib/libsplashscreen.so)
// with its C functions. It records each call in the report beside itself, and keeps the calls
// made so far for the test JVM, which records them when it is asked for a JVM: so the report of
// the JVM shows what the launcher did with the splash before the creation. An image "loads" when
// its file is there (opened as the real library opens it: by the narrow path, in the system's
// code page on Windows); a scaled image is offered when "<name>@2x<extension>" is there.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "escape.h"
#include "module_io.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace lumora::testjvm {
namespace {

std::string& calls() {
  static std::string made;
  return made;
}

void note(const std::string& call) {
  record(call);
  if (!calls().empty()) calls() += ';';
  calls() += call;
}

std::string text(const char* value) { return value ? escapeBytes(value) : "null"; }

bool narrowFileExists(const char* path) {
#if defined(_WIN32)
  return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
#else
  return access(path, F_OK) == 0;
#endif
}

// "<name>@2x<extension>" for "<name><extension>".
std::string doubleScaleName(const std::string& file) {
  const std::size_t slash = file.find_last_of("\\/");
  const std::size_t dot = file.rfind('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::size_t at = hasExtension ? dot : file.size();
  return file.substr(0, at) + "@2x" + file.substr(at);
}

}  // namespace
}  // namespace lumora::testjvm

using lumora::testjvm::note;
using lumora::testjvm::text;

LUMORA_TESTJVM_EXPORT void SplashInit() {
#if defined(_WIN32)
  // Whether the library would see the display's true scale.
  lumora::testjvm::record(std::string("dpi-aware ") + (IsProcessDPIAware() ? "yes" : "no"));
#endif
  note("SplashInit");
}

LUMORA_TESTJVM_EXPORT int SplashLoadFile(const char* path) {
  note("SplashLoadFile " + text(path));
  return path && lumora::testjvm::narrowFileExists(path) ? 1 : 0;
}

LUMORA_TESTJVM_EXPORT int SplashLoadMemory(void*, int) {
  note("SplashLoadMemory");
  return 0;
}

LUMORA_TESTJVM_EXPORT void SplashSetFileJarName(const char* file, const char* jar) {
  note("SplashSetFileJarName " + text(file) + " " + text(jar));
}

LUMORA_TESTJVM_EXPORT void SplashSetScaleFactor(float scale) {
  note("SplashSetScaleFactor " + std::to_string(static_cast<int>(scale * 100)) + "%");
}

LUMORA_TESTJVM_EXPORT int SplashGetScaledImgNameMaxPstfixLen(const char* file) {
  note("SplashGetScaledImgNameMaxPstfixLen " + text(file));
  // The name, the longest postfix ("@150pct") and the terminator, as the real library counts.
  return file ? static_cast<int>(std::strlen(file)) + 8 : 0;
}

LUMORA_TESTJVM_EXPORT bool SplashGetScaledImageName(const char* jar, const char* file,
                                                     float* scale, char* out,
                                                     std::size_t outLength) {
  note("SplashGetScaledImageName " + text(jar) + " " + text(file) + " " +
       std::to_string(outLength));
  if (!file || !scale || !out) return false;
  const std::string scaled = lumora::testjvm::doubleScaleName(file);
  if (!lumora::testjvm::narrowFileExists(scaled.c_str()) || scaled.size() >= outLength) {
    return false;
  }
  std::memcpy(out, scaled.c_str(), scaled.size() + 1);
  *scale = 2.0f;
  return true;
}

LUMORA_TESTJVM_EXPORT void SplashClose() { note("SplashClose"); }

// For the test JVM: the calls made so far, separated by ';'.
LUMORA_TESTJVM_EXPORT const char* lumora_splash_calls() {
  return lumora::testjvm::calls().c_str();
}
