#!/bin/sh
# Builds every target (Linux, Linux with AddressSanitizer and UndefinedBehaviorSanitizer, Linux
# with ThreadSanitizer, Windows x86_64 and i686) and runs every test of each, then builds the
# release archives twice in two clones, compares them, checks their contents and hardening and
# signs them with a throwaway certificate (tests/tools/release_twice.sh), then runs each fuzzer
# for a bounded time (LUMORA_FUZZ_SECONDS, default 45). Tests that need a tool this machine
# cannot run are reported as skipped. Exits non-zero when any build, test or fuzzer fails.
set -u
cd "$(dirname "$0")/.."
sh tools/deps.sh test || exit 1

jobs=$(nproc)
failed=""
for preset in linux linux-asan linux-tsan win64 win32; do
  echo "==== $preset"
  runner=""
  # ThreadSanitizer cannot run beside the address randomisation of some kernels ("unexpected
  # memory mapping"): its tests, and the launchers they start, run without it where possible.
  if [ "$preset" = linux-tsan ] && setarch -R true 2>/dev/null; then runner="setarch -R"; fi
  # Each Windows target's tests load the other target's test JVM (a library of the other bitness).
  case "$preset" in
    win64) sibling=win32 ;;
    win32) sibling=win64 ;;
    *) sibling="" ;;
  esac
  if [ -n "$sibling" ] && cmake --preset "$sibling" >/dev/null; then
    cmake --build --preset "$sibling" -j "$jobs" --target lumora_testjvm >/dev/null
  fi
  if cmake --preset "$preset" >/dev/null &&
      cmake --build --preset "$preset" -j "$jobs" &&
      $runner ctest --preset "$preset" -j "$jobs" --timeout 600; then
    echo "==== $preset: passed"
  else
    echo "==== $preset: FAILED"
    failed="$failed $preset"
  fi
done

echo "==== release"
if sh tests/tools/release_twice.sh; then
  echo "==== release: passed"
else
  echo "==== release: FAILED"
  failed="$failed release"
fi

echo "==== fuzz"
if sh tools/fuzz.sh "${LUMORA_FUZZ_SECONDS:-45}"; then
  echo "==== fuzz: passed"
else
  echo "==== fuzz: FAILED"
  failed="$failed fuzz"
fi

if [ -n "$failed" ]; then
  echo "FAILED:$failed"
  exit 1
fi
echo "All builds and tests passed."
