#!/bin/sh
# Builds the release of LumoraHost from this checkout into dist/:
#   LumoraHost-<version>-windows-x86.zip      32-bit Windows launcher (for a 32-bit JRE)
#   LumoraHost-<version>-windows-x64.zip      64-bit Windows launcher (for a 64-bit JRE)
#   LumoraHost-<version>-linux-x86_64.tar.gz  Linux launcher, desktop entry and icons
#   SHA256SUMS                                the archives' SHA-256 sums (sha256sum -c SHA256SUMS)
# Each is the release configuration without tests, installed with stripped executables. The same
# commit gives the same bytes in any folder at any time: the archives' times are the commit's
# (or SOURCE_DATE_EPOCH's when set), their members are in name order with fixed owners and modes.
# The Linux archive is laid out for the prefix /opt/lumora (LUMORA_RELEASE_PREFIX), which its
# desktop entry names. The archives are the commit's: a work tree with uncommitted changes is
# refused, and every preset is built afresh in its own folder under build/release-stage.
# With LUMORA_SIGN_PKCS12 the Windows launchers are signed before they are packed
# (tools/release_signing.sh). Everything is built in the stage; the new dist/ takes the place of
# the old one at the very end, so that a release that fails at any step leaves dist/ as it was.
set -eu
cd "$(dirname "$0")/.."
. tools/release_signing.sh
sh tools/deps.sh release
if [ -n "$(git status --porcelain 2>/dev/null)" ]; then
  echo "the work tree has uncommitted changes: commit them first, the archives must be the commit's" >&2
  exit 1
fi
# The signing password's copy lives here, readable by this user only, until the script ends.
private=$(mktemp -d)
trap 'rm -rf "$private"' EXIT
trap 'exit 1' HUP INT TERM
signing_check "$private"

version=$(sed -n 's/^project(LumoraHost VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  if ! SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) || [ -z "$SOURCE_DATE_EPOCH" ]; then
    echo "no commit to take the archives' time from: run this in a clone, or set SOURCE_DATE_EPOCH" >&2
    exit 1
  fi
fi
prefix=${LUMORA_RELEASE_PREFIX:-/opt/lumora}
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C
umask 022
jobs=$(nproc)
stage=$PWD/build/release-stage
rm -rf "$stage"
mkdir -p "$stage/dist"

# Installs one target into the stage as the folder $name, with fixed modes and times.
stage_target() {
  preset=$1 name=$2
  echo "==== $name ($preset)"
  cmake --preset "$preset" -B "$stage/build-$preset" >/dev/null
  cmake --build "$stage/build-$preset" -j "$jobs" --target LumoraHost
  DESTDIR="$stage/root-$preset" cmake --install "$stage/build-$preset" --strip --prefix "$prefix" \
    >/dev/null
  mv "$stage/root-$preset$prefix" "$stage/$name"
  if [ -f "$stage/$name/LumoraHost.exe" ]; then
    # Signed or not, the launcher ends at an 8-byte boundary: then removing a signature gives
    # back exactly these bytes.
    python3 tools/pe_align.py "$stage/$name/LumoraHost.exe"
    if signing_enabled; then
      sign_launcher "$stage/$name/LumoraHost.exe"
    fi
  fi
  find "$stage/$name" -type d -exec chmod 755 {} +
  find "$stage/$name" -type f -exec chmod 644 {} +
  chmod 755 "$stage/$name"/LumoraHost*
  find "$stage/$name" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# zip stores each member's time in local time (TZ is UTC here); -X leaves out owners and extra
# times, -D the folder entries.
make_zip() {
  (cd "$stage" && find "$1" -type f | sort | zip -q -X -D -9 "dist/$1.zip" -@)
}

make_tar_gz() {
  (cd "$stage" && tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner \
    --mtime="@$SOURCE_DATE_EPOCH" -cf - "$1" | gzip -9 -n >"dist/$1.tar.gz")
}

windows_x86=LumoraHost-$version-windows-x86
windows_x64=LumoraHost-$version-windows-x64
linux=LumoraHost-$version-linux-x86_64
stage_target release-win32 "$windows_x86"
stage_target release-win64 "$windows_x64"
stage_target release-linux "$linux"
make_zip "$windows_x86"
make_zip "$windows_x64"
make_tar_gz "$linux"
(cd "$stage/dist" && sha256sum "$windows_x86.zip" "$windows_x64.zip" "$linux.tar.gz" >SHA256SUMS)
# The previous release leaves only now that the new one is whole.
if [ -e dist ]; then
  mv dist "$stage/dist.previous"
fi
mv "$stage/dist" dist
rm -rf "$stage/dist.previous"
signed="unsigned"
signing_enabled && signed="Windows launchers signed"
echo "==== dist/ (commit time $SOURCE_DATE_EPOCH, $signed):"
cat dist/SHA256SUMS
