#!/bin/sh
# Usage: release_twice.sh
# Builds the release twice from copies of this checkout in two different folders, one after the
# other (so at different times) and with different umasks and time zones, then requires the two
# dist/ folders to be byte for byte the same and checks the archives' contents
# (check_release.sh). The copies are made in a temporary folder and removed at the end.
set -u
# The defaults are what is checked: the commit's time and the prefix /opt/lumora.
unset SOURCE_DATE_EPOCH LUMORA_RELEASE_PREFIX
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
first=$work/a
second=$work/second-build-folder

copy_checkout() {
  mkdir -p "$1" &&
    (cd "$root" && tar --exclude=./build --exclude=./dist -cf - .) | (cd "$1" && tar -xf -)
}

if ! { copy_checkout "$first" && copy_checkout "$second"; }; then
  echo "cannot copy the checkout" >&2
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
exit $status
