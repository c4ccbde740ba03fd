#!/bin/sh
# Usage: check_signed.sh <unsigned-dist> <signed-dist> <CA certificate>
# Checks a release that tools/release.sh signed against the unsigned release of the same commit:
# SHA256SUMS holds the signed archives' sums; each Windows launcher's signature verifies against
# the authority, and with it removed the launcher is byte for byte the unsigned one; the Linux
# archive is untouched. Signing the unsigned launcher again with the same key gives the same bytes.
# tools/pe_align.py refuses a signed launcher.
# Needs LUMORA_SIGN_PKCS12 (and LUMORA_SIGN_PASSWORD_FILE) and SOURCE_DATE_EPOCH as for the release.
set -u
if [ $# -ne 3 ]; then
  echo "usage: $0 <unsigned-dist> <signed-dist> <CA certificate>" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/../.." && pwd)
unsigned=$(cd "$1" && pwd)
signed=$(cd "$2" && pwd)
ca=$3
version=$(sed -n 's/^project(LumoraHost VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() {
  echo "FAILED: $*" >&2
  status=1
}
# shellcheck source=../../tools/release_signing.sh
. "$root/tools/release_signing.sh"
# The launchers are signed again with the password read as the release reads it.
if [ -n "${LUMORA_SIGN_PASSWORD_FILE:-}" ]; then
  signing_password=$work/password
  signing_copy_password "$signing_password"
fi

(cd "$signed" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the signed archives"
linux=LumoraHost-$version-linux-x86_64.tar.gz
cmp -s "$unsigned/$linux" "$signed/$linux" || fail "$linux differs between the unsigned and signed release"
for arch in x86 x64; do
  name=LumoraHost-$version-windows-$arch
  for kind in unsigned signed; do
    eval "dist=\$$kind"
    mkdir -p "$work/$kind" && unzip -q -o -d "$work/$kind" "$dist/$name.zip" ||
      fail "$dist/$name.zip: cannot unpack"
  done
  exe=$work/signed/$name/LumoraHost.exe
  plain=$work/unsigned/$name/LumoraHost.exe
  echo "== $name: signed launcher"
  verification=$(osslsigncode verify -CAfile "$ca" -in "$exe" 2>&1) ||
    fail "$name: the signature does not verify against $ca:
$verification"
  printf '%s\n' "$verification" | grep -q "^Signature verification: ok" ||
    fail "$name: osslsigncode verify does not report the signature ok"
  signing_time=$(date -u -d "@$SOURCE_DATE_EPOCH" '+%b %e %H:%M:%S %Y GMT')
  for line in "Message digest algorithm *: SHA256" "Text description: Lumora" \
      "Signing time: $signing_time"; do
    printf '%s\n' "$verification" | grep -q "^[[:space:]]*$line\$" ||
      fail "$name: osslsigncode verify shows no line '$line'"
  done
  # Padding a signed launcher would break its signature: tools/pe_align.py refuses it in one line
  # and leaves it as it is.
  cp "$exe" "$work/$arch-aligned.exe"
  if python3 "$root/tools/pe_align.py" "$work/$arch-aligned.exe" 2>"$work/align-errors" ||
      [ "$(wc -l <"$work/align-errors")" -ne 1 ] ||
      ! grep -q "is signed" "$work/align-errors" || ! cmp -s "$work/$arch-aligned.exe" "$exe"; then
    fail "$name: tools/pe_align.py did not refuse the signed launcher in one line:
$(cat "$work/align-errors")"
  fi
  osslsigncode remove-signature -in "$exe" -out "$work/$arch-removed.exe" >/dev/null ||
    fail "$name: osslsigncode remove-signature failed"
  cmp -s "$work/$arch-removed.exe" "$plain" ||
    fail "$name: without its signature the launcher is not the unsigned release's"
  cp "$plain" "$work/$arch-again.exe"
  (sign_launcher "$work/$arch-again.exe") && cmp -s "$work/$arch-again.exe" "$exe" ||
    fail "$name: signing the unsigned launcher again gives other bytes"
done
[ $status -eq 0 ] && echo "The signed release in $signed is as expected."
exit $status
