#!/usr/bin/env bash
# Build files (CMakeLists.txt and the .cmake files they include) list their sources by name: a
# source file that none of them names is silently left out of the build (a test that never
# runs, a unit never compiled), so it fails.
set -euo pipefail
cd "$(dirname "$0")/.."
lists=$(find src tools tests bench fuzz cmake packaging \( -name CMakeLists.txt -o -name '*.cmake' \))
missing=0
while IFS= read -r file; do
  stem=$(basename "$file" .cpp)
  if ! grep -qw -- "$stem" $lists; then
    echo "$file: named by no CMakeLists.txt"
    missing=1
  fi
done < <(find src tools tests bench fuzz -name '*.cpp' | sort)
[ "$missing" = 0 ] && echo "every source file is named by a build file"
exit "$missing"
