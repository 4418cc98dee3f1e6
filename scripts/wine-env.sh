# Sourced by the wine-* scripts: the environment every Wine run of this project uses.
# WINEPREFIX defaults to a prefix under the build folder; the caller may set its own. The prefix
# is 64-bit and runs 32-bit programs too, through the 32-bit loader (Debian's wine32:i386).
_qv_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="${WINEPREFIX:-$_qv_root/build/wineprefix}"
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml="
# The ANSI code page follows the locale: ja_JP gives code page 932.
export LC_ALL=ja_JP.UTF-8
if [ -x /usr/lib/wine/wine64 ]; then QV_WINE=/usr/lib/wine/wine64; else QV_WINE=$(command -v wine64 || command -v wine); fi
if [ -x /usr/lib/wine/wine ]; then QV_WINE32=/usr/lib/wine/wine; else QV_WINE32=$(command -v wine || true); fi
if [ -x /usr/lib/wine/wineserver64 ]; then QV_WINESERVER=/usr/lib/wine/wineserver64; else QV_WINESERVER=$(command -v wineserver); fi
export QV_WINE QV_WINE32 QV_WINESERVER

# qv_wine_for PROGRAM: the loader for a Windows program, read from its PE header's machine
# field (0x14c: 32-bit x86).
qv_wine_for() {
  local offset machine
  offset=$(od -An -tu4 -j60 -N4 "$1" 2>/dev/null | tr -d ' ')
  machine=$(od -An -tx2 -j$((${offset:-0} + 4)) -N2 "$1" 2>/dev/null | tr -d ' ')
  if [ "$machine" = "014c" ]; then
    [ -n "$QV_WINE32" ] || { echo "wine: 32-bit Wine is missing (wine32:i386; scripts/deps.sh installs it)" >&2; return 1; }
    echo "$QV_WINE32"
  else
    echo "$QV_WINE"
  fi
}
