/*
 * Decides per-monitor DPI awareness from the runtime's feature version and an exact match of the
 * opt-out option line.
 */
#include "jvmconfig/display_scaling.h"

#include <algorithm>

namespace lumora {

bool wantsPerMonitorDpiAwareness(const JreRelease& jre, const std::vector<std::string>& options) {
  constexpr int kScalingToolkitFeature = 9;
  return jre.atLeast(kScalingToolkitFeature) &&
         std::find(options.begin(), options.end(), kDpiAwareOptOut) == options.end();
}

}  // namespace lumora
