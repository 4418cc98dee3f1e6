#!/usr/bin/env bash
# Windows part of the tests: builds the plug-in for both targets from the same sources, checks
# the shipping 32-bit DLL statically, and runs the Wine tests of both builds (the shipping
# 32-bit DLL, host and tools, then the 64-bit twin) on a virtual X display with code page 932.
# 32-bit Wine runs under qemu-i386 where the kernel refuses 32-bit programs (scripts/i386-env.sh),
# with longer time limits; where nothing can run them, the win32 Wine tests are skipped and say why.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
source scripts/i386-env.sh

for tool in x86_64-w64-mingw32-g++-posix i686-w64-mingw32-g++-posix i686-w64-mingw32-objdump xvfb-run; do
  command -v "$tool" >/dev/null || { echo "test-windows: $tool is missing (scripts/deps.sh installs it)"; exit 1; }
done
[ -x /usr/lib/wine/wine ] || { echo "test-windows: 32-bit Wine is missing (scripts/deps.sh installs wine32:i386)"; exit 1; }

# Each line of the summary goes to the caller's summary file (scripts/test.sh) or is printed
# at the end.
summary() { echo "$1" >>"${QV_SUMMARY_FILE:-/dev/null}"; lines+=("$1"); }
lines=()
own_summary=""
[ -z "${QV_SUMMARY_FILE:-}" ] && own_summary=1
stop_wine() { [ -n "${QV_WINESERVER:-}" ] && "$QV_WINESERVER" -k 2>/dev/null; }
finish() {
  local status=$?
  stop_wine || true
  qv_i386_cleanup
  if [ -n "$own_summary" ]; then
    echo "== test-windows summary"
    [ ${#lines[@]} -gt 0 ] && printf '  %s\n' "${lines[@]}"
    [ "$status" -ne 0 ] && echo "  FAILED (exit $status)"
  fi
  exit "$status"
}
trap finish EXIT
[ -n "${QV_I386:-}" ] || qv_i386_setup

# 32-bit Wine under emulation: qemu must leave Wine the whole 32-bit address space, and every
# test takes several times as long.
slowdown=1
if [ "$QV_I386" = emulated ]; then
  export QEMU_RESERVED_VA=0xffff0000 QV_WINE_EMULATED=1 QV_WINE_SLOWDOWN=3
  slowdown=$QV_WINE_SLOWDOWN
fi

t=$SECONDS
echo "== win32: the shipping plug-in DLL, the tools, the release package"
cmake --preset win32 -DQV_WINE_SLOWDOWN=$slowdown >/dev/null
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
summary "ran: win32 and win64 builds, the win32 release zip, the static check of the 32-bit files ($((SECONDS - t)) s)"

echo "== Wine tests (fresh prefix)"
export WINEPREFIX="$PWD/build/wineprefix"
source scripts/wine-env.sh
scripts/wine-prefix.sh
# One program at a time: the dialog tests rely on the windows they open being the only ones.
wine_tests() {
  local build=$1 t=$SECONDS
  shift
  echo "== Wine tests: $build"
  xvfb-run -a -s "-screen 0 1024x768x24" \
    ctest --test-dir "build/$build" -R '^wine\.' --output-on-failure --timeout $((300 * slowdown)) "$@"
  summary "ran: Wine tests of $build ($((SECONDS - t)) s)"
}
case "$QV_I386" in
native) wine_tests win32 ;;
emulated)
  # Each 32-bit Wine program takes over a minute to start under qemu-i386: the second prefix
  # and layout run at 120 dpi and the 4 GB file (three runs over 4 GB) are left to win64 and
  # native32-qemu, and wine.tools runs two of its cases.
  # qemu-user itself now and then crashes or stalls a many-threaded Wine process: a test that
  # fails is run once more, and fails only when it fails twice.
  wine_tests win32 -E '^wine\.(qvgrep\.lines_past_4gb|prefix\.120dpi(\.stop)?|wine_forms_test\.120dpi)$' \
    --repeat until-pass:2
  summary "skipped: win32 Wine tests wine.qvgrep.lines_past_4gb and the 120-dpi layout run, and all but 2 cases of wine.tools: 32-bit Wine is emulated here, about a minute per program (they run for win64; the 4 GB file for native32-qemu)"
  ;;
*) summary "skipped: Wine tests of win32, as 32-bit Wine cannot start here: $QV_I386_REASON" ;;
esac
wine_tests win64
