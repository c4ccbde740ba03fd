#!/bin/sh
# Usage: check_release.sh <dist-folder>
# Checks what tools/release.sh wrote: the sums in SHA256SUMS, and in each archive exactly the
# expected members, owned by root with fixed modes, holding stripped executables of the right
# kind and architecture. The Windows launchers must keep their version block, icon groups and
# manifest, import only system DLLs and be hardened (ASLR, DEP, stack protector, no writable code);
# the Linux launcher must pass hardening-check; the Linux archive must carry a valid desktop entry
# that hands the file to open to the launcher, and the icons decoded from the Windows icon group.
# Prints every failure and exits non-zero when there is one.
set -u
if [ $# -ne 1 ]; then
  echo "usage: $0 <dist-folder>" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/../.." && pwd)
dist=$(cd "$1" && pwd)
version=$(sed -n 's/^project(LumoraHost VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

fail() {
  echo "FAILED: $*" >&2
  status=1
}

# expect <what> <text> <pattern>...: each grep pattern must match a line of the text.
expect() {
  what=$1 text=$2
  shift 2
  for pattern in "$@"; do
    printf '%s\n' "$text" | grep -q -e "$pattern" || fail "$what: no line matches '$pattern'"
  done
}

# same_lines <what> <actual> <expected>
same_lines() {
  [ "$2" = "$3" ] || fail "$1: got
$2
expected
$3"
}

(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the archives"
same_lines "SHA256SUMS names" "$(sed 's/^[0-9a-f]*  //' "$dist/SHA256SUMS")" \
"LumoraHost-$version-windows-x86.zip
LumoraHost-$version-windows-x64.zip
LumoraHost-$version-linux-x86_64.tar.gz"

# check_windows <arch> <mingw triple> <PE format> <PE magic> <DllCharacteristics flag>...
check_windows() {
  name=LumoraHost-$version-windows-$1
  archive=$dist/$name.zip
  objdump=$2-objdump
  echo "== $name.zip"
  same_lines "$name.zip members" "$(unzip -Z1 "$archive")" "$name/LumoraHost.exe"
  expect "$name.zip modes" "$(unzip -Z -s "$archive")" "^-rwxr-xr-x .* $name/LumoraHost.exe\$"
  if ! { mkdir -p "$work/$1" && unzip -q -d "$work/$1" "$archive"; }; then
    fail "$archive: cannot unpack"
    return
  fi
  exe=$work/$1/$name/LumoraHost.exe
  expect "$name: headers" "$("$objdump" -p "$exe" 2>&1)" "file format $3\$" "^Magic[[:space:]]*$4" \
    "^Subsystem[[:space:]]*00000002"
  expect "$name: symbols" "$("$objdump" -t "$exe" 2>&1)" "^no symbols\$"
  sh "$root/tests/tools/check_imports.sh" "$objdump" "$exe" >/dev/null || fail "$name imports"
  resources=$("$2-windres" -J coff -i "$exe" -O rc 2>&1)
  expect "$name: resources" "$resources" \
    '^ FILEVERSION 1, 0, 0, 1$' '^ PRODUCTVERSION 1, 0, 0, 1$' \
    'VALUE "FileDescription", "Lumora Controller"' 'VALUE "FileVersion", "1.0.0.1"' \
    'VALUE "InternalName", "LumoraHost.exe"' 'VALUE "OriginalFilename", "LumoraHost.exe"' \
    'VALUE "ProductName", "Lumora"' 'VALUE "ProductVersion", "1.0.0.1"' \
    '^  103, "LumoraHost"$' '^  109, "LUMORAHOST"$' \
    '^109 14 /\* RT_GROUP_ICON' '^129 14 /\* RT_GROUP_ICON' '^131 14 /\* RT_GROUP_ICON' \
    '^132 14 /\* RT_GROUP_ICON' '^1 24 /\* RT_MANIFEST' 'requestedExecutionLevel level=""asInvoker""'
  headers=$("$objdump" -p "$exe" 2>&1)
  shift 4
  for flag in "$@"; do
    expect "$name: DllCharacteristics" "$headers" "^[[:space:]]*$flag\$"
  done
  python3 "$root/tests/tools/pe_stack_protector.py" "$objdump" "$exe" >/dev/null ||
    fail "$name: no stack protector"
  # objdump -h prints each section's flags on the line after its name; code must be READONLY.
  writable_code=$("$objdump" -h "$exe" | awk '/^ *[0-9]+ / { section = $2; next }
    /CODE/ && !/READONLY/ { print section }')
  [ -z "$writable_code" ] || fail "$name: writable code sections:" $writable_code
}

check_windows x86 i686-w64-mingw32 pei-i386 010b DYNAMIC_BASE NX_COMPAT
check_windows x64 x86_64-w64-mingw32 pei-x86-64 020b DYNAMIC_BASE NX_COMPAT HIGH_ENTROPY_VA

name=LumoraHost-$version-linux-x86_64
archive=$dist/$name.tar.gz
echo "== $name.tar.gz"
icons="16x16 32x32 48x48"
expected="$name/ drwxr-xr-x
$name/LumoraHost -rwxr-xr-x
$name/share/ drwxr-xr-x
$name/share/applications/ drwxr-xr-x
$name/share/applications/lumorahost.desktop -rw-r--r--
$name/share/icons/ drwxr-xr-x
$name/share/icons/hicolor/ drwxr-xr-x"
for size in $icons; do
  expected="$expected
$name/share/icons/hicolor/$size/ drwxr-xr-x
$name/share/icons/hicolor/$size/apps/ drwxr-xr-x
$name/share/icons/hicolor/$size/apps/lumorahost.png -rw-r--r--"
done
listing=$(tar -tvzf "$archive" --numeric-owner) || fail "$archive: cannot list"
same_lines "$name.tar.gz members" "$(printf '%s\n' "$listing" | awk '{print $6, $1}')" "$expected"
[ -z "$(printf '%s\n' "$listing" | awk '$2 != "0/0"')" ] || fail "$name.tar.gz: members not owned by 0/0"
{ mkdir -p "$work/linux" && tar -xzf "$archive" -C "$work/linux"; } || fail "$archive: cannot unpack"
installed=$work/linux/$name
expect "$name: launcher" "$(file -b "$installed/LumoraHost")" "^ELF 64-bit LSB .*x86-64.*, stripped\$"
! objdump -h "$installed/LumoraHost" | grep -q '\.debug' || fail "$name: debug sections left"
# Stack clash protection leaves no mark that hardening-check can find in every program.
expect "$name: hardening-check" "$(hardening-check "$installed/LumoraHost" 2>&1)" \
  '^ Position Independent Executable: yes' '^ Stack protected: yes' \
  '^ Fortify Source functions: yes' '^ Read-only relocations: yes' '^ Immediate binding: yes' \
  '^ Control flow integrity: yes'
entry=$installed/share/applications/lumorahost.desktop
desktop-file-validate "$entry" || fail "$name: the desktop entry is not valid"
expect "$name: desktop entry" "$(cat "$entry")" '^Exec=/opt/lumora/LumoraHost -openfile:%f$' \
  '^Icon=lumorahost$'
# The icons are the pixels of the Windows icon group 109, as res/tools/make_icons.py decodes them.
python3 "$root/res/tools/make_icons.py" --hicolor "$work/hicolor" || fail "make_icons.py --hicolor"
for size in $icons; do
  png=share/icons/hicolor/$size/apps/lumorahost.png
  cmp -s "$installed/$png" "$work/hicolor/$size/apps/lumorahost.png" ||
    fail "$name: $png is not the $size image of res/lumorahost.ico"
  expect "$name: $png" "$(file -b "$installed/$png")" "^PNG image data, ${size%x*} x ${size%x*},"
done
# The launcher runs on this machine: the usage text goes to standard error, exit code 0.
usage=$(env DISPLAY= WAYLAND_DISPLAY= "$installed/LumoraHost" -? 2>&1) || fail "$name: -? failed"
expect "$name: -?" "$usage" "-openfile:"

# Under Wine each Windows launcher runs as far as its usage box: without a display the box returns
# at once, and the exit code tells -? (0) from an unknown option (2).
if [ -x /usr/lib/wine/wine64 ]; then
  export LUMORA_WINE_SESSION="$work/wine-session" LUMORA_WINE_NO_DISPLAY=1
  if sh "$root/tests/wine/session.sh" start >/dev/null; then
    for arch in x86 x64; do
      exe=$work/$arch/LumoraHost-$version-windows-$arch/LumoraHost.exe
      for case in "-? 0" "-unknown 2"; do
        sh "$root/tests/wine/run.sh" "$exe" "${case% *}" >/dev/null 2>"$work/wine-errors"
        code=$?
        if [ $code -eq 77 ]; then
          echo "windows-$arch under Wine: skipped, $(cat "$work/wine-errors")"
        elif [ $code -ne "${case#* }" ]; then
          fail "windows-$arch under Wine: ${case% *} exited with $code, expected ${case#* }"
        fi
      done
    done
  else
    fail "no Wine session for the Windows launchers"
  fi
  sh "$root/tests/wine/session.sh" stop
fi

[ $status -eq 0 ] && echo "The release archives in $dist are as expected."
exit $status
