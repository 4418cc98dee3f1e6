#!/usr/bin/env bash
# Windows part of the tests: builds the plug-in for both targets from the same sources, checks
# the shipping 32-bit DLL statically, and runs the Wine tests of both builds (the shipping
# 32-bit DLL, host and tools, then the 64-bit twin) on a virtual X display with code page 932.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

for tool in x86_64-w64-mingw32-g++-posix i686-w64-mingw32-g++-posix i686-w64-mingw32-objdump xvfb-run; do
  command -v "$tool" >/dev/null || { echo "test-windows: $tool is missing (scripts/deps.sh installs it)"; exit 1; }
done
[ -x /usr/lib/wine/wine ] || { echo "test-windows: 32-bit Wine is missing (scripts/deps.sh installs wine32:i386)"; exit 1; }

echo "== win32: the shipping plug-in DLL, the tools, the release package and the Wine tests"
cmake --preset win32 >/dev/null
cmake --build build/win32 -j"$jobs"
(cd build/win32 && cpack -G ZIP >/dev/null)
package=$(ls build/win32/package/qvexport-*-win32.zip)
echo "release package: $package"
unzip -l "$package"
echo "== win64: the same sources as a 64-bit twin"
cmake --preset win64 >/dev/null
cmake --build build/win64 -j"$jobs"

echo "== static check of the 32-bit DLL and programs"
tests/wine/check_win32_dll.sh build/win32/src/plugin/qvexport.dll build/win32/tools/awkstr/awkstr.exe \
  build/win32/tools/qvgrep/qvgrep.exe

echo "== Wine tests (fresh prefix)"
export WINEPREFIX="$PWD/build/wineprefix"
source scripts/wine-env.sh
stop_wine() { "$QV_WINESERVER" -k 2>/dev/null || true; }
trap stop_wine EXIT
scripts/wine-prefix.sh
# One program at a time: the dialog tests rely on the windows they open being the only ones.
for build in win32 win64; do
  echo "== Wine tests: $build"
  xvfb-run -a -s "-screen 0 1024x768x24" \
    ctest --test-dir "build/$build" -R '^wine\.' --output-on-failure --timeout 300
done
echo "test-windows: static check passed, Wine tests of win32 and win64 passed"
