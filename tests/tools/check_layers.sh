#!/usr/bin/env bash
# Lists every include of a header from a layer above the including file's own (tests, which may
# reach across, left out) and fails when there is one:
#   tests/tools/check_layers.sh [REPO]
# The layers, top to bottom, are the folders of src/ (docs/architecture.md).
set -euo pipefail
repo=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
layers=(shell launch jre jvmconfig log xml text platform)

rank() {
  local i
  for i in "${!layers[@]}"; do
    [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }
  done
  echo -1
}

status=0
for folder in "$repo"/src/*/; do
  layer=$(basename "$folder")
  own=$(rank "$layer")
  if [ "$own" -lt 0 ]; then
    echo "src/$layer: not a layer"
    status=1
    continue
  fi
  while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    header=$(sed -E 's/^[^"]*"([^"]+)".*/\1/' <<< "${rest#*:}")
    other=$(rank "${header%%/*}")
    if [ "${header%%/*}" != "$header" ] && [ "$other" -ge 0 ] && [ "$other" -lt "$own" ]; then
      echo "${file#"$repo"/}:$line: $layer includes $header"
      status=1
    fi
  done < <(grep -rnE '^\s*#\s*include\s+"' "$folder" --include='*.h' --include='*.cpp' \
             | grep -vE '_test\.cpp:' || true)
done
exit $status
