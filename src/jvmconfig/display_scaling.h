// Whether the launcher declares the process per-monitor DPI aware before main, so that Windows
// does not stretch the application's windows on a scaled display.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "jvmconfig/jre_release.h"

namespace lumora {

// The JVM option, a line of jvmoptions.cfg, that keeps the process as it is.
inline constexpr std::string_view kDpiAwareOptOut = "-Dsun.java2d.dpiaware=false";

// True when the runtime's toolkit scales its windows itself (Java 9 and later; an older or
// unknown one draws at 96 DPI and would come out small) and no option is exactly kDpiAwareOptOut.
bool wantsPerMonitorDpiAwareness(const JreRelease& jre, const std::vector<std::string>& options);

}  // namespace lumora
