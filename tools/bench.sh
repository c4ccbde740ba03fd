#!/bin/sh
# Builds LumoraHost for Linux and runs its benchmarks, printing a Markdown table; with
# --update-readme the table also replaces the one in README.md.
#   tools/bench.sh [--update-readme] [runs, default 21]
set -eu
cd "$(dirname "$0")/.."
update=""
if [ "${1:-}" = "--update-readme" ]; then update=1; shift; fi
runs="${1:-21}"
sh tools/deps.sh main
# The launcher as it ships: the main preset has no tests, and so no fault switch.
cmake --preset main >/dev/null
cmake --build --preset main -j "$(nproc)" --target LumoraHost lumora_testjvm lumora_demo lumora_bench
java_home=$(cat build/main/java-home.txt)
java25_home=${LUMORA_JAVA25_HOME:-/usr/lib/jvm/temurin-25-jdk-amd64}
java_version() { "$1/bin/java" -version 2>&1 | head -1 | cut -d'"' -f2; }

# The Swing-sized start-up under Xvfb: LumoraHost with the class-data line (after a first run)
# and without it, against `java -cp` on the same jar; 10 interleaved runs each.
swing_startup() {
  if ! command -v xvfb-run >/dev/null; then
    printf '\nThe Swing start-up needs xvfb-run (package xvfb): not measured.\n'
    return
  fi
  cmake --build --preset main -j "$(nproc)" --target lumora_swing_bench lumora_swingbench >&2
  echo
  xvfb-run -a build/main/lumora_swing_bench build/main/LumoraHost \
    build/main/bench/lumora-swingbench.jar "$java_home" 10 "JDK $(java_version "$java_home")"
  # JDK 25 and later: the same line gives an AOT cache, assembled in the background after a
  # first run.
  if [ -x "$java25_home/bin/java" ]; then
    echo
    xvfb-run -a build/main/lumora_swing_bench build/main/LumoraHost \
      build/main/bench/lumora-swingbench.jar "$java25_home" 10 "JDK $(java_version "$java25_home")"
  else
    printf '\nNo JDK 25 at %s: its Swing start-up is not measured.\n' "$java25_home"
  fi
}
# The time until the splash shows, under Xvfb: LumoraHost with a `-splash:` line against
# `java -splash:` on the same image and jar.
splash_startup() {
  if ! command -v xvfb-run >/dev/null; then
    printf '\nThe splash start-up needs xvfb-run (package xvfb): not measured.\n'
    return
  fi
  if ! cmake --build --preset main -j "$(nproc)" --target lumora_splash_bench lumora_swingbench >&2; then
    printf '\nThe splash start-up needs the X11 headers (package libx11-dev): not measured.\n'
    return
  fi
  echo
  xvfb-run -a build/main/lumora_splash_bench build/main/LumoraHost \
    build/main/bench/lumora-swingbench.jar "$java_home" 15
}
table=$(mktemp)
trap 'rm -f "$table"' EXIT
{
  echo "Measured on $(date -u +%Y-%m-%d) on $(nproc) cores ($(sed -n 's/^model name[^:]*: //p' /proc/cpuinfo | head -1)), $(uname -sr), JDK $("$java_home/bin/java" -version 2>&1 | head -1 | cut -d'"' -f2)."
  echo
  build/main/lumora_bench build/main/LumoraHost build/main/libtestjvm.so \
    build/main/demo/lumora-demo.jar "$java_home" "$runs"
  swing_startup
  splash_startup
} >"$table"
cat "$table"
if [ -n "$update" ]; then
  # The table stands between the two marker lines of the README's benchmark section.
  awk -v table="$table" '
    /<!-- bench:begin -->/ { print; while ((getline line < table) > 0) print line; skip = 1; next }
    /<!-- bench:end -->/ { skip = 0 }
    !skip { print }' README.md >README.md.new && mv README.md.new README.md
fi
