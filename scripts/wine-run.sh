#!/usr/bin/env bash
# Runs a Windows program under Wine with the project's environment (used by CTest as the
# emulator of the win64 and win32 builds): 32-bit programs through the 32-bit loader. The
# prefix must exist (scripts/wine-prefix.sh).
set -euo pipefail
source "$(dirname "$0")/wine-env.sh"
loader=$(qv_wine_for "$1")
exec "$loader" "$@"
