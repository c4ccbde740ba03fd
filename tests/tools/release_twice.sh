#!/bin/sh
# Usage: release_twice.sh
# Builds the release of this checkout's commit (HEAD: uncommitted changes are not in it) twice,
# from two clones in different folders, one after the other (so at different times) and with
# different umasks and time zones, then requires the two dist/ folders to be byte for byte the
# same and checks the archives' contents (check_release.sh). Then signing, with a throwaway
# certificate authority and certificates (make_test_signer.sh): a PKCS#12 file that is missing,
# opens with another password, may not sign code or that osslsigncode refuses, and a password file
# that is empty or has two lines, are refused before anything is built; a signing that fails while
# the release is built leaves dist/ as it was too; a release signed with the code-signing
# certificate (its password file ending in CR LF) must verify and, without its signatures, be the
# unsigned one (check_signed.sh). The clones are made in a temporary folder and removed at the end.
set -u
# The defaults are what is checked: the commit's time, the prefix /opt/lumora, no signing.
unset SOURCE_DATE_EPOCH LUMORA_RELEASE_PREFIX LUMORA_SIGN_PKCS12 LUMORA_SIGN_PASSWORD_FILE \
  LUMORA_SIGN_TIMESTAMP_URL
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
first=$work/a
second=$work/second-build-folder

clone_commit() {
  git init -q "$1" && git -C "$1" fetch -q "$root" HEAD && git -C "$1" checkout -q FETCH_HEAD
}

[ -z "$(git -C "$root" status --porcelain)" ] ||
  echo "note: this builds the commit HEAD; the uncommitted changes are not in it"
if ! { clone_commit "$first" && clone_commit "$second"; }; then
  echo "cannot clone the checkout" >&2
  exit 1
fi
echo "== release in $first"
(cd "$first" && umask 022 && TZ=America/Los_Angeles sh tools/release.sh) || exit 1
echo "== release in $second"
(cd "$second" && umask 077 && TZ=Asia/Kolkata sh tools/release.sh) || exit 1

status=0
for file in $(cd "$first/dist" && ls); do
  if cmp "$first/dist/$file" "$second/dist/$file"; then
    echo "$file: the same bytes in both builds"
  else
    echo "FAILED: $file differs between the two builds" >&2
    status=1
  fi
done
[ "$(cd "$first/dist" && ls)" = "$(cd "$second/dist" && ls)" ] ||
  { echo "FAILED: the two builds wrote different files" >&2; status=1; }
sh "$root/tests/tools/check_release.sh" "$first/dist" || status=1

echo "== signing"
signer=$work/signer
sh "$root/tests/tools/make_test_signer.sh" "$signer" || exit 1
printf 'another pass phrase\n' >"$signer/wrong-password"
: >"$signer/empty-password"
printf 'test pass phrase\nanother pass phrase\n' >"$signer/two-passwords"
printf 'test pass phrase\r\n' >"$signer/password-crlf"
# Each refused input (PKCS#12 file|password file|what the one-line message says) is refused
# before anything is built, and the release already in dist/ stays as it was.
while IFS='|' read -r p12 password message; do
  (cd "$second" && LUMORA_SIGN_PKCS12=$p12 LUMORA_SIGN_PASSWORD_FILE=$password \
    sh tools/release.sh >"$work/out" 2>"$work/err")
  code=$?
  if [ $code -eq 0 ] || [ "$(wc -l <"$work/err")" -ne 1 ] || ! grep -q "$message" "$work/err"; then
    echo "FAILED: signing with $p12 and $password: exit code $code, expected one line with" \
      "'$message', got:" >&2
    cat "$work/err" >&2
    status=1
  fi
  ! grep -q "^====" "$work/out" || { echo "FAILED: $p12: the release was built" >&2; status=1; }
  diff -r "$first/dist" "$second/dist" >/dev/null ||
    { echo "FAILED: $p12: dist/ changed" >&2; status=1; }
done <<CASES
$signer/missing.p12|$signer/password|missing.p12 is not a readable file
$signer/signer.p12|$signer/wrong-password|wrong password
$signer/signer.p12|$signer/missing-password|missing-password is not a readable file
$signer/signer.p12|$signer/empty-password|empty-password holds no password
$signer/signer.p12|$signer/two-passwords|two-passwords holds more than one line
$signer/ed25519.p12|$signer/password|osslsigncode cannot sign with
$signer/password|$signer/password|is not a PKCS#12 file
$signer/server.p12|$signer/password|may not sign code
CASES


# A signing that fails while the release is built (no timestamp server answers on the discard
# port) stops the release there, and dist/ stays as it was.
echo "== signing fails while the release is built"
(cd "$second" && LUMORA_SIGN_PKCS12=$signer/signer.p12 LUMORA_SIGN_PASSWORD_FILE=$signer/password \
  LUMORA_SIGN_TIMESTAMP_URL=http://127.0.0.1:9/ sh tools/release.sh >"$work/out" 2>"$work/err")
code=$?
if [ $code -eq 0 ] || ! grep -q "osslsigncode could not sign" "$work/err"; then
  echo "FAILED: signing with an unreachable timestamp server: exit code $code, expected" \
    "'osslsigncode could not sign', got:" >&2
  tail -n 5 "$work/err" >&2
  status=1
fi
diff -r "$first/dist" "$second/dist" >/dev/null ||
  { echo "FAILED: a release that failed while it was built changed dist/" >&2; status=1; }

mv "$first/dist" "$work/unsigned"
echo "== signed release in $first"
(cd "$first" && LUMORA_SIGN_PKCS12="$signer/signer.p12" \
  LUMORA_SIGN_PASSWORD_FILE="$signer/password-crlf" sh tools/release.sh) || exit 1
SOURCE_DATE_EPOCH=$(git -C "$first" log -1 --format=%ct) LUMORA_SIGN_PKCS12="$signer/signer.p12" \
  LUMORA_SIGN_PASSWORD_FILE="$signer/password-crlf" \
  sh "$root/tests/tools/check_signed.sh" "$work/unsigned" "$first/dist" "$signer/ca.pem" || status=1
[ $status -eq 0 ] && echo "The release is reproducible, checked, and signs as expected."
exit $status
