#!/bin/sh
# Installs the Debian 12 packages that a job needs and that are missing.
#   tools/deps.sh main   what building and running the launcher with the demo needs
#   tools/deps.sh release  what building the release archives needs (tools/release.sh)
#   tools/deps.sh test   what building every target and running every test needs
# Run as root (or with sudo available); nothing is installed when everything is there already.
set -eu

main_packages="cmake g++ make pkg-config libxml2-dev default-jdk-headless"
mingw_packages="g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-i686
  binutils-mingw-w64-x86-64"
release_packages="cmake g++ make pkg-config libxml2-dev git zip python3 osslsigncode openssl
  $mingw_packages"
test_packages="$main_packages googletest $mingw_packages wine wine64 wine32:i386 xvfb xauth
  clang libclang-rt-14-dev valgrind git zip unzip file python3 desktop-file-utils locales
  osslsigncode openssl devscripts libx11-dev"
# The locales the Windows tests run under: Wine takes a process's ANSI code page from its locale
# (ru_RU gives 1251, ja_JP 932, en_US 1252) and needs it to map non-ASCII file names.
test_locales="ru_RU ja_JP en_US"

case "${1:-}" in
  main) packages=$main_packages; locales="" ;;
  release) packages=$release_packages; locales="" ;;
  test) packages=$test_packages; locales=$test_locales ;;
  *) echo "usage: $0 main|release|test" >&2; exit 2 ;;
esac

missing=""
for package in $packages; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing="$missing $package"
done
missing_locales=""
for locale in $locales; do
  # `locale -a` spells UTF-8 as utf8.
  locale -a 2>/dev/null | grep -qx "$locale.utf8" || missing_locales="$missing_locales $locale"
done
[ -n "$missing$missing_locales" ] || exit 0

if [ "$(id -u)" -eq 0 ]; then
  run_as_root=""
elif command -v sudo >/dev/null 2>&1; then
  run_as_root="sudo"
else
  echo "missing packages or locales:$missing$missing_locales; run this as root to install them" >&2
  exit 1
fi

make_locales() {
  for locale in $missing_locales; do
    echo "making the locale $locale.UTF-8"
    $run_as_root localedef -i "$locale" -f UTF-8 "$locale.UTF-8"
  done
}
if [ -z "$missing" ]; then
  make_locales
  exit 0
fi

echo "installing:$missing"
case "$missing" in
  *:i386*)
    # Wine's 32-bit part comes from the i386 architecture.
    dpkg --print-foreign-architectures | grep -qx i386 || $run_as_root dpkg --add-architecture i386
    ;;
esac
export DEBIAN_FRONTEND=noninteractive
$run_as_root apt-get update -q
# shellcheck disable=SC2086
$run_as_root apt-get install -y -q --no-install-recommends $missing
make_locales
