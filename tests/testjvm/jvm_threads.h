// The test JVM's own threads, for the launcher's hooks as a real JVM's threads call them.
#pragma once

#include <cstdint>

namespace lumora::testjvm {

// Two threads print during the creation, their pieces alternating as HotSpot's threads' do:
// "alpha beta gamma" and "one two three", each ending in a line end. Returns when both are done.
void printFromTwoThreads();

// An application thread that, after `delayMs`, calls System.exit(code): the exit hook, then the
// process ends, while the launcher's thread goes on with whatever it does.
void startExitThread(std::int32_t code, std::uint32_t delayMs);

}  // namespace lumora::testjvm
