#!/usr/bin/env bash
# Build files list their sources by name: a source file that no CMakeLists.txt names is
# silently left out of the build (a test that never runs, a unit never compiled), so it fails.
set -euo pipefail
cd "$(dirname "$0")/.."
lists=$(find src tools tests bench fuzz -name CMakeLists.txt)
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
