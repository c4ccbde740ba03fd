// The splash screen: the image that a `-splash:` line asks for, shown through the candidate JRE's
// own splash-screen library before its JVM is created, as the JDK's `java -splash:` shows it. The
// JVM's toolkit then takes it over (java.awt.SplashScreen) and closes it when the application's
// first window shows. A splash that cannot be shown never stops the run: the log says so and the
// JVM starts without it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/os.h"

namespace lumora {

class SplashScreen {
 public:
  SplashScreen() = default;  // no splash
  SplashScreen(SplashScreen&& other) noexcept;
  SplashScreen& operator=(SplashScreen&& other) noexcept;
  SplashScreen(const SplashScreen&) = delete;
  SplashScreen& operator=(const SplashScreen&) = delete;
  // Closes a splash that no JVM took over (its creation failed), so that the next candidate
  // starts from none.
  ~SplashScreen();

  // Shows the image at `image` through the splash-screen library of the JRE at `jreFolder`,
  // whose JVM library must already be loaded (the splash library needs it). With `scaledWindows`
  // the process is first declared DPI aware, so that the library sees the display's true scale
  // and picks the image made for it (the JVM will declare the same before main). The log gets
  // "Splash image:" or "Unable to show splash image:" with the path. A splash that could not be
  // shown gives an object that holds none.
  static SplashScreen show(std::u16string_view jreFolder, const std::u16string& image,
                           bool scaledWindows);

  // The JVM was created and owns the splash now: its library stays loaded for the rest of the
  // process, since the JVM's toolkit uses the splash through it.
  void handOver();

  bool shown() const { return library_.has_value(); }

 private:
  using CloseFn = void (*)();
  SplashScreen(os::Library library, CloseFn close) : library_(std::move(library)), close_(close) {}

  std::optional<os::Library> library_;
  CloseFn close_ = nullptr;
};

}  // namespace lumora
